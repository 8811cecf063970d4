// The positional-audio link: opened when Mumble has made its record, written
// every frame, never read back.
#include "mumble.h"
#include "cube.h"
#include "localplayer.h"
#include "platform.h"

static platform::sharedmemory *mumblelink = nullptr;
// Points into the memory mumblelink holds, so both are set and cleared together; updatemumble
// tests only this one.
static MumbleInfo *info = nullptr;
// Keeps counting across reopenings, so Mumble never sees time go back.
static int timestamp = 0;

VARFP(mumble, 0, 1, 1, { if(mumble) initmumble(); else closemumble(); });

static void writename(MumbleInfo &m)
{
    static const char name[] = "Mekelbrand";
    loopi(256) m.name[i] = 0;
    // Stops at 255 so the last element keeps its zero from the loop above.
    for(int i = 0; name[i] && i < 255; i++) m.name[i] = char16_t(name[i]);
}

void initmumble()
{
    // A second call while the link is open does nothing; after a failed open mumblelink is still
    // null, so a later call tries again.
    if(!mumble || mumblelink) return;
    mumblelink = platform::opensharedmemory("MumbleLink", sizeof(MumbleInfo));
    if(!mumblelink) return;
    info = (MumbleInfo *)platform::sharedmemorydata(mumblelink);
    writename(*info);
}

void closemumble()
{
    if(!mumblelink) return;
    platform::closesharedmemory(mumblelink);
    mumblelink = nullptr;
    info = nullptr;
}

static vec mumblevec(const vec &v)
{
    return vec(-v.x, v.z, v.y);
}

static vec facing(float yaw, float pitch)
{
    float y = yaw * RAD, p = pitch * RAD;
    return vec(cosf(p) * sinf(y), sinf(p), cosf(p) * cosf(y));
}

void mumbleframe(const vec &o, float yaw, float pitch, vec &pos, vec &front, vec &top)
{
    // An engine position of (8, 16, 24) becomes (-1, 3, 2).
    pos = mumblevec(o).div(8);
    front = facing(yaw, pitch);
    // A further quarter turn of pitch stays perpendicular to front: yaw 0 and pitch 0 give front
    // (0, 0, 1) and top (0, 1, 0).
    top = facing(yaw, pitch + 90);
}

void updatemumble()
{
    if(!info || !player) return;
    info->version = 1;
    info->timestamp = ++timestamp;
    mumbleframe(player->o, player->yaw, player->pitch, info->pos, info->front, info->top);
}
