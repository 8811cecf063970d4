// The durations of the last 60 frames, from which the frame rate and its
// best and worst deviation are read.
#include "cube.h"
#include "frame.h"
#include "kx_lua.h"

enum { MAXFPSHISTORY = 60 };

static int fpshistory[MAXFPSHISTORY];
static int fpspos = 0;

void resetfpshistory()
{
    loopi(MAXFPSHISTORY) fpshistory[i] = 1;
    fpspos = 0;
}

// Filled before anything can ask for the rate (start-up scripts run before
// the main loop resets it), so that no entry is ever 0.
static bool fpshistoryfilled = (resetfpshistory(), true);

void updatefpshistory(int millis)
{
    fpshistory[fpspos++] = clamp(millis, 1, 1000);
    if(fpspos >= MAXFPSHISTORY) fpspos = 0;
}

void getfps(int &fps, int &bestdiff, int &worstdiff)
{
    int total = 0, shortest = fpshistory[0], longest = fpshistory[0];
    loopi(MAXFPSHISTORY)
    {
        total += fpshistory[i];
        shortest = min(shortest, fpshistory[i]);
        longest = max(longest, fpshistory[i]);
    }
    fps = 60000 / total;
    bestdiff = 1000 / shortest - fps;
    worstdiff = fps - 1000 / longest;
}

// The raw rate is that of the newest frame alone, which has no deviations.
void getfps_(int *raw)
{
    int fps = 0, bestdiff = 0, worstdiff = 0;
    if(*raw) fps = 1000 / fpshistory[(fpspos + MAXFPSHISTORY - 1) % MAXFPSHISTORY];
    else getfps(fps, bestdiff, worstdiff);
    lua::engine.push(fps).push(bestdiff).push(worstdiff);
}
