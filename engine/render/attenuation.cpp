/*
 * Computes two light falloff tables texel by texel and uploads them as alpha textures. Each getter
 * builds its texture on the first call and returns the same GL name until the cleanup zeroes it.
 */
#include "attenuation.h"
#include "cube.h"
#include "glcaps.h"
#include "texture.h"
#include "vaneeds.h"

static GLuint attenxytex = 0, attenztex = 0;

static float attencoord(int i) { return 2.0f * i / (ATTENSIZE - 1) - 1; }

uchar attenxytexel(int i, int j)
{
    float x = attencoord(i), y = attencoord(j);
    // The corners reach -1, which must be clamped before the cast. No texel sits exactly at the
    // centre, so the peak, at texels 31 and 32, is 254.
    return uchar(255 * max(0.0f, 1 - x * x - y * y));
}

uchar attenztexel(int k)
{
    float z = attencoord(k);
    return uchar(255 * z * z);
}

uint attenxytexture()
{
    if(attenxytex) return attenxytex;
    uchar texels[ATTENSIZE * ATTENSIZE];
    loop(j, ATTENSIZE) loop(i, ATTENSIZE) texels[j * ATTENSIZE + i] = attenxytexel(i, j);
    glGenTextures(1, &attenxytex);
    createtexture(attenxytex, ATTENSIZE, ATTENSIZE, texels, 3, 1, GL_ALPHA);
    return attenxytex;
}

uint attenztexture()
{
    if(attenztex) return attenztex;
    uchar texels[ATTENSIZE];
    loop(k, ATTENSIZE) texels[k] = attenztexel(k);
    glGenTextures(1, &attenztex);
    createtexture(attenztex, ATTENSIZE, 1, texels, 3, 1, GL_ALPHA, GL_TEXTURE_1D);
    return attenztex;
}

void cleanupattenuation()
{
    if(attenxytex) glDeleteTextures(1, &attenxytex);
    if(attenztex) glDeleteTextures(1, &attenztex);
    attenxytex = attenztex = 0;
}
