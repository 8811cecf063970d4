// The one music track: loaded from a mounted archive or from disk, looping
// or played once with a script command to run when it ends.
#include "cube.h"
#include "kx_lua.h"
#include "safename.h"
#include "sound.h"

#include "SDL.h"
#include "SDL_mixer.h"

static Mix_Music *music = nullptr;
static char *musicfile = nullptr;     // normalised path of the track
static char *musicdonecmd = nullptr;  // runs when a track played once ends
// The track plays through an adapter over its stream (a mounted archive's
// entry or a file on disk); both live as long as the track.
static stream *musicstream = nullptr;
static SDL_RWops *musicrw = nullptr;

void setmusicvolume()
{
    if(nosound) return;
    Mix_VolumeMusic(soundvol ? musicvol * MIX_MAX_VOLUME / 255 : 0);
}

static void freetrack()
{
    if(music)
    {
        Mix_HaltMusic();
        Mix_FreeMusic(music);
        music = nullptr;
    }
    if(musicrw)
    {
        SDL_FreeRW(musicrw);
        musicrw = nullptr;
    }
}

void stopmusic()
{
    DELETEA(musicfile);
    DELETEA(musicdonecmd);
    freetrack();
    DELETEP(musicstream);
}

// A suspended track's stream is kept, rewound, for the reload.
static Mix_Music *loadtrack(const char *file)
{
    if(!musicstream) musicstream = openfile(file, "rb");
    if(!musicstream) return nullptr;
    musicrw = musicstream->rwops();
    Mix_Music *m = musicrw ? Mix_LoadMUS_RW(musicrw) : nullptr;
    if(m) return m;
    freetrack();
    DELETEP(musicstream);
    return nullptr;
}

static void playtrack()
{
    Mix_PlayMusic(music, musicdonecmd ? 0 : -1);
    setmusicvolume();
}

void startmusic(const char *name, const char *cmd)
{
    if(nosound) return;
    stopmusic();
    if(!soundvol || !musicvol || !name || !name[0]) return;
    string file;
    formatstring(file)("data/%s", name);
    path(file);
    // Map scripts name tracks: they stay inside the data tree.
    music = saferelativename(name) ? loadtrack(file) : nullptr;
    if(!music)
    {
        conoutf(CON_ERROR, "could not play music: %s", file);
        lua::engine.push(false);
        return;
    }
    musicfile = newstring(file);
    if(cmd && cmd[0]) musicdonecmd = newstring(cmd);
    playtrack();
    lua::engine.push(true);
}

bool suspendmusic()
{
    if(!music) return false;
    freetrack();
    if(musicstream) musicstream->seek(0, SEEK_SET);
    return true;
}

void resumemusic()
{
    if(!musicfile) return;
    music = loadtrack(musicfile);
    if(!music)
    {
        stopmusic();
        return;
    }
    playtrack();
}

// The command of a finished track runs once, after the track is released, so
// that it may start the next one. It calls into the library's sound table,
// which a map may have changed: it runs as a hook does.
void updatemusic()
{
    if(!music) return;
    if(Mix_PlayingMusic())
    {
        if(Mix_PausedMusic()) Mix_ResumeMusic();
        return;
    }
    char *cmd = musicdonecmd;
    musicdonecmd = nullptr;
    stopmusic();
    if(!cmd) return;
    lua::engine.exec_discard(cmd, true, lua::onbehalf::map);
    delete[] cmd;
}
