// Sound samples, their slots and the mixing channels that play them.
//
// SDL_mixer's audio thread reports finished channels through freechannel(),
// which clears the channel's in-use flag and its entity's playing mark. Both
// flags are read and written atomically; the channel list itself only grows
// under the audio lock, so the audio thread never sees it move.
#include "sound.h"
#include "cube.h"
#include "entities.h"
#include "kx_lua.h"
#include "localplayer.h"
#include "logicentity.h"
#include "mumble.h"
#include "octa.h"
#include "safename.h"
#include "startup.h"
#include "ui.h"
#include "video.h"

#include "SDL.h"
#include "SDL_mixer.h"

bool nosound = true;

static void soundconfigchanged()
{
    initwarning("sound configuration", INIT_RESET, CHANGE_SOUND);
}

static void soundvolchanged()
{
    if(!soundvol) stopchannels();
    setmusicvolume();
}

VARFP(soundvol, 0, 255, 255, soundvolchanged());
VARFP(musicvol, 0, 128, 255, setmusicvolume());
VARF(soundchans, 1, 32, 128, soundconfigchanged());
VARF(soundfreq, 0, 22050, 44100, soundconfigchanged());
VARF(soundbufferlen, 128, 1024, 4096, soundconfigchanged());
VARR(uwambient, 0, 0, 1);
VAR(stereo, 0, 1, 1);
VARP(maxsoundradius, 0, 340, 10000);
VARP(maxsoundsatonce, 0, 5, 100);
VAR(dbgsound, 0, 0, 1);

// ---------------------------------------------------------------------------
// Samples and slots

struct soundsample
{
    char *name;        // as registered: no "data/sounds/", no extension
    Mix_Chunk *chunk;  // null until first needed
};

struct soundslot
{
    soundsample *sample;
    int volume;        // 1..255
    int maxuses;       // channels that may play it at once, 0 for any number
};

// Sound names also arrive from other players; each distinct name and volume
// makes a slot, so the lists are bounded.
enum { MAXSOUNDSLOTS = 1024 };

static hashtable<const char *, soundsample> samples(1024);
static vector<soundslot> gamesounds, mapsounds;

struct soundchannel
{
    int id;
    bool inuse;
    vec loc;            // all -1e16 without a position
    soundslot *slot;
    extentity *ent;     // the map sound entity that owns it
    int radius, volume, pan;
    bool dirty;

    bool hasloc() const { return loc.x >= -1e15f; }
    void clearloc() { loc = vec(-1e16f, -1e16f, -1e16f); }
    void reset()
    {
        clearloc();
        slot = nullptr;
        ent = nullptr;
        radius = 0;
        volume = pan = -1;
        dirty = false;
    }
};

static vector<soundchannel> channels;
static int maxchannels = 0;

static bool inuse(const soundchannel &c) { return __atomic_load_n(&c.inuse, __ATOMIC_ACQUIRE); }
static void setinuse(soundchannel &c, bool on) { __atomic_store_n(&c.inuse, on, __ATOMIC_RELEASE); }
static bool playingfor(const extentity &e) { return __atomic_load_n(&e.visible, __ATOMIC_ACQUIRE) != 0; }
static void markplaying(extentity &e, bool on) { __atomic_store_n(&e.visible, uchar(on ? 1 : 0), __ATOMIC_RELEASE); }

// A sample name stays a relative path below data/sounds/ that fits a path
// buffer with its extension.
static bool validsoundname(const char *name)
{
    return saferelativename(name) && strlen(name) + strlen("data/sounds/.ogg") < MAXSTRLEN;
}

// Volumes arrive from scripts, map entities and peers. A slot holds 1..255;
// 0 (and anything below) asks for the default, or for any when finding.
static int slotvolume(int vol)
{
    return clamp(vol, 0, 255);
}

static soundsample *findsample(const char *name)
{
    soundsample *s = samples.access(name);
    if(s) return s;
    char *key = newstring(name);
    s = &samples[(const char *)key];
    s->name = key;
    s->chunk = nullptr;
    return s;
}

static void clearsamples()
{
    enumerate(samples, soundsample, s,
    {
        if(s.chunk) Mix_FreeChunk(s.chunk);
        delete[] s.name;
    });
    samples.clear();
}

static int findsound(const char *name, int vol, const vector<soundslot> &sounds)
{
    if(!name) return -1;
    vol = slotvolume(vol);
    loopv(sounds) if(!strcmp(sounds[i].sample->name, name) && (!vol || sounds[i].volume == vol)) return i;
    return -1;
}

bool registeredsound(const char *name)
{
    return findsound(name, 0, gamesounds) >= 0 || findsound(name, 0, mapsounds) >= 0;
}

// Channels point at their slot; when the list's storage moves they follow.
static void addslot(vector<soundslot> &sounds, const soundslot &slot)
{
    const soundslot *old = sounds.getbuf();
    int oldlen = sounds.length();
    bool moves = oldlen == sounds.capacity();
    vector<int> moved;
    if(moves) loopv(channels) if(inuse(channels[i]) && channels[i].slot >= old && channels[i].slot < old + oldlen)
    {
        moved.add(i);
        moved.add(int(channels[i].slot - old));
    }
    sounds.add(slot);
    for(int i = 0; i < moved.length(); i += 2) channels[moved[i]].slot = &sounds[moved[i + 1]];
}

static int addsound(const char *name, int vol, int maxuses, vector<soundslot> &sounds)
{
    if(!validsoundname(name))
    {
        conoutf(CON_ERROR, "invalid sound name: %s", name ? name : "");
        return -1;
    }
    if(sounds.length() >= MAXSOUNDSLOTS)
    {
        conoutf(CON_ERROR, "too many sounds, not registering: %s", name);
        return -1;
    }
    soundslot slot;
    slot.sample = findsample(name);
    vol = slotvolume(vol);
    slot.volume = vol ? vol : 100;
    slot.maxuses = maxuses;
    addslot(sounds, slot);
    return sounds.length() - 1;
}

// Tries the name as it is, then with ".wav", then with ".ogg"; a mounted
// archive is looked in before the disk.
static bool loadsample(soundsample &s, string &tried)
{
    if(s.chunk) return true;
    static const char *const exts[] = { "", ".wav", ".ogg" };
    for(const char *ext : exts)
    {
        formatstring(tried)("data/sounds/%s%s", s.name, ext);
        path(tried);
        stream *f = openfile(tried, "rb");
        if(!f) continue;
        SDL_RWops *rw = f->rwops();
        if(rw)
        {
            s.chunk = Mix_LoadWAV_RW(rw, 0);
            SDL_FreeRW(rw);
        }
        delete f;
        if(s.chunk) return true;
    }
    return false;
}

int preload_sound(const char *name, int vol)
{
    if(!name || !name[0]) return -1;
    int id = findsound(name, vol, gamesounds);
    if(id < 0) id = addsound(name, vol, 0, gamesounds);
    if(id < 0)
    {
        conoutf(CON_WARN, "cannot preload sound: %s", name);
        return -1;
    }
    // Without a device the slot still keeps its number; it loads on reset.
    if(nosound) return id;
    string tried;
    if(!loadsample(*gamesounds[id].sample, tried))
    {
        conoutf(CON_ERROR, "failed to load sample: %s", tried);
        return -1;
    }
    return id;
}

void registersound(const char *name, int *vol)
{
    lua::engine.push(preload_sound(name, *vol));
}

int getsoundid(const char *name, int vol)
{
    return findsound(name, vol ? vol : 100, gamesounds);
}

// ---------------------------------------------------------------------------
// Channels

// Called on the audio thread when a channel finishes, and after halting one.
static void freechannel(int n)
{
    if(!channels.inrange(n) || !inuse(channels[n])) return;
    soundchannel &chan = channels[n];
    setinuse(chan, false);
    if(chan.ent) markplaying(*chan.ent, false);
}

static void haltchannel(int n)
{
    Mix_HaltChannel(n);
    freechannel(n);
}

// Under the audio lock: the list may grow here.
static soundchannel &newchannel(int n, soundslot *slot, const vec *loc, extentity *ent, int radius)
{
    if(ent)
    {
        loc = &ent->o;
        markplaying(*ent, true);
    }
    while(!channels.inrange(n))
    {
        soundchannel &c = channels.add();
        c.id = channels.length() - 1;
        c.inuse = false;
        c.reset();
    }
    soundchannel &chan = channels[n];
    chan.reset();
    setinuse(chan, true);
    if(loc) chan.loc = *loc;
    chan.slot = slot;
    chan.ent = ent;
    chan.radius = radius;
    return chan;
}

void resetchannels()
{
    loopv(channels) if(inuse(channels[i])) freechannel(i);
    channels.shrink(0);
}

void soundmix(const vec *loc, const extentity *ent, int radius, int slotvol, int &volume, int &pan)
{
    int vol = soundvol;
    pan = 127;
    if(loc && camera1)
    {
        vec v = vec(*loc).sub(camera1->o);
        float dist = v.magnitude();
        int rad = maxsoundradius;
        if(ent)
        {
            // The core of size attr3 plays at full volume.
            rad = ent->attr2;
            if(ent->attr3)
            {
                rad -= ent->attr3;
                dist -= ent->attr3;
            }
        }
        else if(radius > 0 && (!maxsoundradius || radius <= maxsoundradius)) rad = radius;
        if(rad > 0) vol -= int(clamp(dist / rad, 0.0f, 1.0f) * soundvol);
        if(stereo && (v.x != 0 || v.y != 0) && dist > 0)
        {
            v.rotate_around_z(-camera1->yaw * RAD);
            pan = int(255.9f * (0.5f - 0.5f * v.x / v.magnitude2()));
        }
    }
    volume = min(slotvol * MIX_MAX_VOLUME * vol / (255 * 255), MIX_MAX_VOLUME);
}

static bool updatechannel(soundchannel &chan)
{
    if(!chan.slot) return false;
    int vol, pan;
    soundmix(chan.hasloc() ? &chan.loc : nullptr, chan.ent, chan.radius, chan.slot->volume, vol, pan);
    if(vol == chan.volume && pan == chan.pan) return false;
    chan.volume = vol;
    chan.pan = pan;
    chan.dirty = true;
    return true;
}

static void syncchannel(soundchannel &chan)
{
    if(!chan.dirty) return;
    if(Mix_FadingChannel(chan.id) != MIX_FADING_IN) Mix_Volume(chan.id, chan.volume);
    Mix_SetPanning(chan.id, 255 - chan.pan, chan.pan);
    chan.dirty = false;
}

// ---------------------------------------------------------------------------
// Playing

static bool holds(int chanid, const soundslot &slot)
{
    return channels.inrange(chanid) && inuse(channels[chanid]) && channels[chanid].slot == &slot;
}

static int uses(const soundslot &slot)
{
    int n = 0;
    loopv(channels) if(inuse(channels[i]) && channels[i].slot == &slot) n++;
    return n;
}

// Farther than 1.5 audible radii: not worth a channel.
static bool outofrange(const vec &loc, int radius)
{
    int limit = maxsoundradius;
    if(!limit || (radius > 0 && radius < limit)) limit = radius;
    if(limit < 1 || !camera1) return false;
    return camera1->o.dist(loc) > 1.5f * limit;
}

// Too many new sounds within one millisecond tick.
static bool burstlimited()
{
    static int burstmillis = -1, started = 0;
    if(totalmillis == burstmillis) started++;
    else
    {
        burstmillis = totalmillis;
        started = 1;
    }
    return maxsoundsatonce && started > maxsoundsatonce;
}

static int choosechannel()
{
    loopv(channels) if(!inuse(channels[i])) return i;
    if(channels.length() < maxchannels) return channels.length();
    loopv(channels) if(!channels[i].volume) return i;
    return -1;
}

static int startchannel(int chanid, soundslot &slot, const vec *loc, extentity *ent, int loops, int fade, int radius, int expire)
{
    SDL_LockAudio();
    if(channels.inrange(chanid) && inuse(channels[chanid])) haltchannel(chanid);
    soundchannel &chan = newchannel(chanid, &slot, loc, ent, radius);
    updatechannel(chan);
    int playing;
    if(fade)
    {
        Mix_Volume(chanid, chan.volume);
        playing = Mix_FadeInChannelTimed(chanid, slot.sample->chunk, loops, fade, expire);
    }
    else playing = Mix_PlayChannelTimed(chanid, slot.sample->chunk, loops, expire);
    if(playing >= 0) syncchannel(chan);
    else freechannel(chanid);
    SDL_UnlockAudio();
    return playing;
}

int playsound(int n, const vec *loc, extentity *ent, int loops, int fade, int chanid, int radius, int expire, int vol)
{
    if(nosound || !soundvol) return -1;
    vector<soundslot> &sounds = ent ? mapsounds : gamesounds;
    if(!sounds.inrange(n))
    {
        conoutf(CON_WARN, "unregistered sound: %d", n);
        return -1;
    }
    soundslot &slot = sounds[n];
    vol = slotvolume(vol);
    if(vol) slot.volume = vol;

    if(loc && outofrange(*loc, radius))
    {
        if(holds(chanid, slot)) haltchannel(chanid);
        return -1;
    }
    if(chanid < 0)
    {
        if(slot.maxuses && uses(slot) >= slot.maxuses) return -1;
        if(burstlimited()) return -1;
    }

    string tried;
    if(!slot.sample->name[0]) return -1;
    if(!loadsample(*slot.sample, tried))
    {
        conoutf(CON_ERROR, "failed to load sample: %s", tried);
        return -1;
    }

    if(holds(chanid, slot))
    {
        if(loc) channels[chanid].loc = *loc;
        else channels[chanid].clearloc();
        return chanid;
    }
    if(fade < 0) return -1;

    if(dbgsound) conoutf("sound: %s", slot.sample->name);
    chanid = choosechannel();
    if(chanid < 0) return -1;
    return startchannel(chanid, slot, loc, ent, loops, fade, radius, expire);
}

int playsoundname(const char *name, const vec *loc, int vol, int loops, int fade, int chanid, int radius, int expire)
{
    if(!vol) vol = 100;
    int id = findsound(name, vol, gamesounds);
    if(id < 0) id = addsound(name, vol, 0, gamesounds);
    return id < 0 ? -1 : playsound(id, loc, nullptr, loops, fade, chanid, radius, expire);
}

void playmapsound(const char *name, extentity *ent, int vol, int loops)
{
    if(!vol) vol = 100;
    int id = findsound(name, vol, mapsounds);
    if(id < 0) id = addsound(name, vol, 0, mapsounds);
    if(id >= 0) playsound(id, nullptr, ent, loops, 0, -1, 0, -1, vol);
}

// ---------------------------------------------------------------------------
// Stopping

bool stopsound(int n, int chanid, int fade)
{
    if(!gamesounds.inrange(n) || !holds(chanid, gamesounds[n])) return false;
    if(dbgsound) conoutf("stopsound: %s", gamesounds[n].sample->name);
    // A fading channel is freed by the mixer when the fade ends.
    if(fade) Mix_FadeOutChannel(chanid, fade);
    else haltchannel(chanid);
    return true;
}

void stopsoundbyid(int chanid)
{
    if(channels.inrange(chanid) && inuse(channels[chanid])) haltchannel(chanid);
}

// A game sound is known to peers by its slot, not by the channel it plays
// on: stopping it halts every channel that plays that slot.
void stopgamesound(int n)
{
    if(!gamesounds.inrange(n)) return;
    loopv(channels) if(holds(i, gamesounds[n])) haltchannel(i);
}

void stopchannels()
{
    loopv(channels) if(inuse(channels[i])) haltchannel(i);
}

void stopsounds()
{
    stopchannels();
}

void stopmapsound(extentity *ent)
{
    loopv(channels) if(inuse(channels[i]) && channels[i].ent == ent) haltchannel(i);
}

void clearmapsounds()
{
    loopv(channels) if(inuse(channels[i]) && channels[i].ent) haltchannel(i);
    mapsounds.shrink(0);
}

// ---------------------------------------------------------------------------
// The device

void initsound()
{
    if(Mix_OpenAudio(soundfreq, MIX_DEFAULT_FORMAT, 2, soundbufferlen) < 0)
    {
        nosound = true;
        conoutf(CON_ERROR, "sound init failed (SDL_mixer): %s", Mix_GetError());
        return;
    }
    Mix_AllocateChannels(soundchans);
    Mix_ChannelFinished(freechannel);
    maxchannels = soundchans;
    nosound = false;
}

static void forgetsounds()
{
    gamesounds.shrink(0);
    mapsounds.shrink(0);
    clearsamples();
}

// Samples and the track are freed and loaded again for the new device.
static bool closedevice()
{
    enumerate(samples, soundsample, s,
    {
        if(s.chunk) Mix_FreeChunk(s.chunk);
        s.chunk = nullptr;
    });
    bool hadmusic = suspendmusic();
    Mix_CloseAudio();
    return hadmusic;
}

void resetsound()
{
    const SDL_version *v = Mix_Linked_Version();
    if(v->major * 1000 + v->minor * 100 + v->patch < 1209)
    {
        conoutf(CON_ERROR, "Sound reset not available in-game due to SDL_mixer-1.2.8 bug. Please restart for changes to take effect.");
        return;
    }
    clearchanges(CHANGE_SOUND);
    bool hadmusic = !nosound && closedevice();
    initsound();
    resetchannels();
    if(nosound)
    {
        stopmusic();
        forgetsounds();
        return;
    }
    if(hadmusic) resumemusic();
}

void clear_sound()
{
    closemumble();
    if(!nosound)
    {
        stopmusic();
        Mix_CloseAudio();
        nosound = true;
    }
    resetchannels();
    forgetsounds();
}

// ---------------------------------------------------------------------------
// Frame update

static int waterchan = -1;

static bool camerainwater()
{
    return camera1 && lookupmaterial(camera1->o) == MAT_WATER;
}

static void checkwaterambient(bool inwater)
{
    if(inwater && uwambient)
    {
        // Held channel 0: the ambient is never refused by the use and burst limits.
        if(waterchan < 0) waterchan = playsound(S_UW, nullptr, nullptr, -1, 0, 0, -1, -1);
        return;
    }
    stopsound(S_UW, waterchan);
    waterchan = -1;
}

static void checkmapsounds()
{
    bool inwater = camerainwater();
    checkwaterambient(inwater);
    if(!camera1) return;
    loopv(entities::storage)
    {
        extentity *e = entities::storage[i];
        if(!e || e->type != ET_SOUND) continue;
        if(camera1->o.dist(e->o) < e->attr2)
        {
            if(inwater) stopmapsound(e);
            else if(!playingfor(*e))
            {
                const char *name = mapsoundname(*e);
                if(name && name[0]) playmapsound(name, e, e->attr4, -1);
            }
        }
        else if(playingfor(*e)) stopmapsound(e);
    }
}

static void updatechannels()
{
    bool changed = false;
    loopv(channels) if(inuse(channels[i]) && channels[i].hasloc() && updatechannel(channels[i])) changed = true;
    if(!changed) return;
    SDL_LockAudio();
    loopv(channels) if(inuse(channels[i])) syncchannel(channels[i]);
    SDL_UnlockAudio();
}

void updatesounds()
{
    updatemumble();
    if(nosound) return;
    checkmapsounds();
    updatechannels();
    updatemusic();
}
