// The client's clock: milliseconds since SDL started, optionally corrected
// for a drifting timer, never running backwards; the frame-rate limit; and
// each frame's game-time step.
#include "cube.h"
#include "frame.h"
#include "gamehooks.h"
#include "netclient.h"
#include "ui.h"


#include "SDL.h"

// getclockmillis() adds the SDL ticks since the last clockreset() to the time reached then.
// limitfps() sleeps away what is left of a frame, and framestep() turns real time into game time;
// both carry their rounding remainder from frame to frame.
int clockvirtbase = 0;

// Game time may only be bent while the client edits alone.
VARF(gamespeed, 10, 100, 1000, if(multiplayer(true)) gamespeed = 100);
VARF(paused, 0, 0, 1, if(multiplayer(true)) paused = 0);
VAR(mainmenufps, 0, 60, 1000);
VARP(maxfps, 0, 200, 1000);
VARFP(clockerror, 990000, 1000000, 1010000, clockreset());
VARFP(clockfix, 0, 0, 1, clockreset());

void clockreset()
{
    // Rebasing on totalmillis applies a new correction only to later ticks, so the clock doesn't
    // jump.
    clockrealbase = int(SDL_GetTicks());
    clockvirtbase = totalmillis;
}

int getclockmillis()
{
    int millis = int(SDL_GetTicks()) - clockrealbase;
    // With clockerror 1010000, 1000 ticks count as 1010 ms.
    if(clockfix) millis = int(millis * (double(clockerror) / 1000000));
    millis += clockvirtbase;
    return max(millis, totalmillis);
}

// The limit must not be 0. At 60, 1000 / 60 leaves 40 over, so with no time elapsed the delays run
// 16, 17, 17: exactly 50 ms for three frames.
int fpsdelay(int limit, int elapsed, int &error)
{
    int delay = 1000 / limit - elapsed;
    if(delay < 0)
    {
        error = 0;
        return 0;
    }
    error += 1000 % limit;
    if(error >= limit)
    {
        delay++;
        error -= limit;
    }
    return delay;
}

int fpslimit()
{
    int limit = maxfps;
    if(gui::mainmenu && mainmenufps) limit = maxfps ? min(maxfps, mainmenufps) : mainmenufps;
    return limit;
}

void limitfps(int &millis, int curmillis)
{
    static int fpserror = 0;
    int limit = fpslimit();
    if(!limit) return;
    int delay = fpsdelay(limit, millis - curmillis, fpserror);
    if(delay <= 0) return;
    SDL_Delay(delay);
    millis += delay;
}

int framestep(int elapsed)
{
    static int remainder = 0;
    if(multiplayer(false)) return game::ispaused() ? 0 : elapsed;
    // At gamespeed 50, two 5 ms frames give 2 and then 3 ms.
    int scaled = gamespeed * elapsed + remainder;
    int step = scaled / 100;
    remainder = scaled - step * 100;
    step = min(step, 200);
    return paused || game::ispaused() ? 0 : step;
}
