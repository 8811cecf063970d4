// Blurring an image in memory with a 3x3 or 5x5 kernel: the texture
// modifiers blur images, and the lightmapper (in both programs) its face
// lightmaps.
#include "cube.h"
#include "texture.h"

static const int blurkernel3[3][3] = { { 16, 32, 16 }, { 32, 64, 32 }, { 16, 32, 16 } };
static const int blurkernel5[5][5] =
{
    { 5, 5, 9, 5, 5 }, { 5, 10, 20, 10, 5 }, { 9, 20, 40, 20, 9 }, { 5, 10, 20, 10, 5 }, { 5, 5, 9, 5, 5 }
};

// Both kernels sum to 256; neighbours beyond an edge are the edge texel.
void blurimage(int n, int bpp, int w, int h, uchar *dst, const uchar *src, int srcpitch)
{
    int radius = n > 1 ? 2 : 1;
    loop(y, h) loop(x, w)
    {
        uchar *out = &dst[(y * w + x) * bpp];
        loopk(3)
        {
            int sum = 0;
            for(int dy = -radius; dy <= radius; dy++) for(int dx = -radius; dx <= radius; dx++)
            {
                int sx = clamp(x + dx, 0, w - 1), sy = clamp(y + dy, 0, h - 1);
                int weight = radius > 1 ? blurkernel5[dy + 2][dx + 2] : blurkernel3[dy + 1][dx + 1];
                sum += weight * src[sy * srcpitch + sx * bpp + k];
            }
            out[k] = uchar(sum >> 8);
        }
        if(bpp > 3) out[3] = src[y * srcpitch + x * bpp + 3];
    }
}

void blurtexture(int n, int bpp, int w, int h, uchar *dst, const uchar *src)
{
    if(bpp != 3 && bpp != 4) return;
    blurimage(n, bpp, w, h, dst, src, w * bpp);
}

