// Out-of-line parts of the containers: the random generator.
#include "tools.h"

#include <ctime>

// MT19937, one word at a time. mtnext == MT_N means "never seeded".
static const int MT_N = 624, MT_M = 397;
static const uint MT_K = 0x9908B0DFU;

static uint mtstate[MT_N];
static int mtnext = MT_N;

void seedMT(uint seed)
{
    mtstate[0] = seed;
    for(int i = 1; i < MT_N; i++)
        mtstate[i] = 1812433253U * (mtstate[i - 1] ^ (mtstate[i - 1] >> 30)) + uint(i);
    mtnext = 0;
}

uint randomMT()
{
    int cur = mtnext;
    if(++mtnext >= MT_N)
    {
        if(mtnext > MT_N) { seedMT(uint(time(nullptr)) + 5489U); cur = 0; mtnext = 1; }
        else mtnext = 0;
    }
    uint y = (mtstate[cur] & 0x80000000U) | (mtstate[mtnext] & 0x7FFFFFFFU);
    int far = cur < MT_N - MT_M ? cur + MT_M : cur + MT_M - MT_N;
    y = mtstate[cur] = mtstate[far] ^ (y >> 1) ^ ((y & 1U) ? MT_K : 0U);
    y ^= (y >> 11);
    y ^= (y << 7) & 0x9D2C5680U;
    y ^= (y << 15) & 0xEFC60000U;
    y ^= (y >> 18);
    return y;
}
