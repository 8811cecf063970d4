// Liquid tops as vertices: each emitter appends one vertex of the layout
// its pass draws with. Waves are a sine of the position within the square
// being drawn that vanishes on the square's edges, so that squares of
// different steps meet without cracks.
#include "watersurface.h"
#include "environment.h"
#include "glcaps.h"
#include "kx_vars.h"
#include "localplayer.h"
#include "renderer.h"
#include "shader.h"
#include "varray.h"

// The finest step as a power of two: 2 gives steps of 4 units.
VARP(watersubdiv, 0, 2, 3);
// The step doubles every 32 << waterlod units of distance, and squares up to that size are not
// split.
VARP(waterlod, 0, 1, 3);

bvec watercolor(20, 70, 80), waterfallcolor(0, 0, 0), lavacolor(255, 64, 0);
uchar watervertexcolor[4] = { 20, 70, 80, 192 };

static void setcolour(bvec &c, int hex)
{
    // The default 0x144650 gives 20, 70, 80.
    c = bvec((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF);
}

// Black is no liquid colour: it brings the default back.
VARFN(watercolour, 0, 0x144650, 0xFFFFFF, [] {
    if(!watercolour) watercolour = 0x144650;
    setcolour(watercolor, watercolour);
}, VAR_OVERRIDE | VAR_HEX);
// Black is the default here, so it is kept and not replaced.
VARFN(waterfallcolour, 0, 0, 0xFFFFFF, [] { setcolour(waterfallcolor, waterfallcolour); }, VAR_OVERRIDE | VAR_HEX);
VARFN(lavacolour, 0, 0xFF4000, 0xFFFFFF, [] {
    if(!lavacolour) lavacolour = 0xFF4000;
    setcolour(lavacolor, lavacolour);
}, VAR_OVERRIDE | VAR_HEX);
VARR(waterfog, 0, 150, 10000);
VARR(lavafog, 0, 50, 10000);

namespace
{
    // The square and wave terms are set by rendervertwater for each square, the lava terms by
    // renderlava; the emitters only read them.
    int wx1, wy1, wx2, wy2;
    float whscale, whoffset;
    float lavaxk = 1, lavayk = 1, lavascroll = 0;

    inline float waveangle(float x, float y)
    {
        // On every edge one factor is zero, leaving whoffset alone, so all edge vertices share one
        // height at a given time whatever their step. Inside, the product is positive and largest
        // at the centre, about 164 radians for a square of 32.
        return ((x - wx1) * (y - wy1)) * ((x - wx2) * (y - wy2)) * whscale + whoffset;
    }

    // The members of the family: what follows the position.
    enum { EMIT_TEXCOORD, EMIT_COLOUR, EMIT_LAVA };

    // define and the call operator must agree on the layout for each kind: four colour bytes for
    // EMIT_COLOUR, two floats for the others.
    struct emitter
    {
        int kind;
        bool waves;

        void define() const
        {
            varray::defattrib(varray::ATTRIB_VERTEX, 3, GL_FLOAT);
            if(kind == EMIT_COLOUR) varray::defattrib(varray::ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE);
            else varray::defattrib(varray::ATTRIB_TEXCOORD0, 2, GL_FLOAT);
        }

        void operator()(float x, float y, float z) const
        {
            float s = waves ? sinf(waveangle(x, y)) : 0, h = waves ? WATER_AMPLITUDE * s - WATER_OFFSET : -WATER_OFFSET;
            varray::attrib<float>(x, y, z + h);
            switch(kind)
            {
                case EMIT_TEXCOORD: varray::attrib<float>(x / 8.0f, y / 8.0f); break;
                case EMIT_LAVA: varray::attrib<float>(lavaxk * (x + lavascroll), lavayk * (y + lavascroll)); break;
                default:
                {
                    int a = watervertexcolor[3];
                    // Crests and troughs are both more opaque, by up to 24: 192 becomes at most
                    // 216. The clamp keeps a high base value from wrapping in the byte.
                    if(waves) a = clamp(int(a + 24 * fabsf(s)), 0, 255);
                    varray::attrib<uchar>(watervertexcolor[0], watervertexcolor[1], watervertexcolor[2], uchar(a));
                    break;
                }
            }
        }
    };

    inline emitter wateremitter(int mat, bool waves)
    {
        if(mat == MAT_LAVA) return { EMIT_LAVA, waves };
        return { renderpath == R_FIXEDFUNCTION ? EMIT_COLOUR : EMIT_TEXCOORD, waves };
    }

    // In radians: a wave repeats after about 3.8 seconds for water with shaders, 1.9 without, and
    // 12.6 for lava.
    inline float waveclock(int mat)
    {
        if(mat == MAT_LAVA) return lastmillis / 2000.0f;
        return lastmillis / (renderpath == R_FIXEDFUNCTION ? 300.0f : 600.0f);
    }
}

// Draws one triangle strip per column of cells; size 32 with step 8 gives four strips of ten
// vertices. The step must divide the size, or the last cells would reach past the square.
void rendervertwater(uint subdiv, int x, int y, int z, int size, int mat)
{
    if((mat != MAT_WATER && mat != MAT_LAVA) || size <= 0 || !subdiv) return;
    wx1 = x;
    wy1 = y;
    wx2 = x + size;
    wy2 = y + size;
    whscale = 59.0f / (23.0f * size * size);
    whoffset = waveclock(mat);
    emitter emit = wateremitter(mat, true);
    emit.define();
    // Compared as unsigned, so a subdiv of ~0u gives the square's size and not a step of -1.
    int step = int(min(subdiv, uint(size)));
    for(int cx = wx1; cx < wx2; cx += step)
    {
        varray::begin(GL_TRIANGLE_STRIP);
        emit(cx, wy1, z);
        emit(cx + step, wy1, z);
        for(int cy = wy1; cy < wy2; cy += step)
        {
            emit(cx, cy + step, z);
            emit(cx + step, cy + step, z);
        }
        xtraverts += varray::end();
    }
}

uint calcwatersubdiv(int x, int y, int z, int size)
{
    float dist;
    const vec &cam = camera1->o;
    // Over the square only the height counts; elsewhere it is the distance to the centre less half
    // the diagonal. By default, a square of 64 whose centre is 300 away gives 254, level 5 and a
    // step of 32.
    if(cam.x >= x && cam.x < x + size && cam.y >= y && cam.y < y + size) dist = fabsf(cam.z - float(z));
    else dist = vec(x + size / 2, y + size / 2, z + size / 2).dist(cam) - size * 1.42f / 2;
    int level = watersubdiv + int(dist) / (32 << waterlod);
    // A shift by 32 or more is undefined for 32 bits, so such distances return the largest value.
    if(level > 31) return ~0u;
    // Nearer than the square's own radius counts as over it: the finest step.
    return 1u << max(level, 0);
}

// Returns the step wanted. A result of at least twice the size means nothing was drawn, leaving
// the caller to cover the square, perhaps as part of a larger one.
uint renderwaterlod(int x, int y, int z, int size, int mat)
{
    uint subdiv = calcwatersubdiv(x, y, z, size), usize = uint(size);
    if(size <= (32 << waterlod))
    {
        if(subdiv < 2 * usize) rendervertwater(min(subdiv, usize), x, y, z, size, mat);
        return subdiv;
    }
    if(subdiv >= usize)
    {
        if(subdiv < 2 * usize) rendervertwater(usize, x, y, z, size, mat);
        return subdiv;
    }
    int half = size / 2;
    const int corners[4][2] = { { x, y }, { x + half, y }, { x + half, y + half }, { x, y + half } };
    uint parts[4], least = ~0u;
    loopi(4)
    {
        parts[i] = renderwaterlod(corners[i][0], corners[i][1], z, half, mat);
        least = min(least, parts[i]);
    }
    // Quarters wanting usize or more have not drawn themselves. If all want twice that, the caller
    // decides; if all want at least usize, one quad covers them. Otherwise only the undrawn ones
    // are filled in: at size 128, parts of 64, 128, 256 and 64 leave the second and third.
    if(least >= 2 * usize) return least;
    if(least >= usize) rendervertwater(usize, x, y, z, size, mat);
    else loopi(4) if(parts[i] >= usize)
        rendervertwater(uint(half), corners[i][0], corners[i][1], z, half, mat);
    return least;
}

void renderflatwater(int x, int y, int z, int rsize, int csize, int mat)
{
    if(mat != MAT_WATER && mat != MAT_LAVA) return;
    emitter emit = wateremitter(mat, false);
    // Flat tops share one batch, which the caller ends, whereas rendervertwater ends its own
    // strips.
    if(varray::data.empty())
    {
        emit.define();
        varray::begin(GL_QUADS);
    }
    emit(x, y, z);
    emit(x + rsize, y, z);
    emit(x + rsize, y + csize, z);
    emit(x, y + csize, z);
    xtraverts += 4;
}

void renderwatertop(const materialsurface &m, int mat, bool flat)
{
    if(flat || !vertwater) renderflatwater(m.o.x, m.o.y, m.o.z, m.rsize, m.csize, mat);
    else if(renderwaterlod(m.o.x, m.o.y, m.o.z, m.csize, mat) >= 2 * uint(m.csize))
        rendervertwater(m.csize, m.o.x, m.o.y, m.o.z, m.csize, mat);
}

void renderlava(const materialsurface &m, int texw, int texh, float scale)
{
    // Set before renderwatertop, whose emitter reads them. A texture 256 wide at scale 1 repeats
    // every 32 units, and max keeps a zero size from dividing.
    lavaxk = 8.0f / (max(texw, 1) * scale);
    lavayk = 8.0f / (max(texh, 1) * scale);
    lavascroll = lastmillis / 1000.0f;
    renderwatertop(m, MAT_LAVA, false);
}
