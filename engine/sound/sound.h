// Sound and music through SDL_mixer: samples registered into two slot lists
// (game sounds played by number, map sounds played by world sound
// entities), mixing channels with distance fall-off and stereo panning, and
// one music track.
#ifndef KORVEX_SOUND_H
#define KORVEX_SOUND_H

#include "cube.h"

// Game sound numbers the engine plays itself.
enum { S_JUMP = 0, S_LAND, S_SPLASH1, S_SPLASH2, S_BURN, S_MENUCLICK, S_UW };

extern bool nosound;   // no audio device: every playing call does nothing
extern int &soundvol, &musicvol, &soundchans, &soundfreq, &soundbufferlen, &uwambient,
           &stereo, &maxsoundradius, &maxsoundsatonce, &dbgsound;

void initsound();
void resetsound();
void clear_sound();

// Registering and finding sounds.
int preload_sound(const char *name, int vol);
// Pushes the slot index (or -1) to the calling script.
void registersound(const char *name, int *vol);
int getsoundid(const char *name, int vol);
// Whether a game or map sound of that name was registered, at any volume:
// names from the network play only then, as they name files to load.
bool registeredsound(const char *name);

// Playing and stopping. loc null: no position. Returns the channel or -1.
int playsound(int n, const vec *loc = nullptr, extentity *ent = nullptr, int loops = 0, int fade = 0,
              int chanid = -1, int radius = 0, int expire = -1, int vol = 0);
int playsoundname(const char *name, const vec *loc = nullptr, int vol = 0, int loops = 0, int fade = 0,
                  int chanid = -1, int radius = 0, int expire = -1);
void playmapsound(const char *name, extentity *ent, int vol, int loops);
bool stopsound(int n, int chanid, int fade = 0);
void stopsoundbyid(int chanid);
void stopgamesound(int n);
void stopsounds();
void stopchannels();
void stopmapsound(extentity *ent);
void clearmapsounds();
void resetchannels();

// The mixer volume (0..128) and pan (0..255, 127 centred) of a sound of
// slot volume slotvol heard from the camera: at loc (null for none), owned by
// the map sound entity ent or played with the caller's radius (0 for the
// default).
void soundmix(const vec *loc, const extentity *ent, int radius, int slotvol, int &volume, int &pan);

// Once per frame: the positional-audio link, map sounds, channel volumes and
// pans, and the end of the music track.
void updatesounds();

// Music. startmusic pushes true or false to the calling script when it
// tried to load a track.
void startmusic(const char *name, const char *cmd);
void stopmusic();
// What the sound reset and the frame update need of the music.
bool suspendmusic();        // halts and frees the track for a device reset; true when one played
void resumemusic();         // loads the suspended track again and restarts it
void updatemusic();
void setmusicvolume();

#endif
