// The blend brush as the painter sees it: a grey-scale picture of the
// brush with a clear one-texel border, laid over the world where the next
// stamp would land.
#include "blend.h"
#include "blendbrush.h"
#include "cube.h"
#include "glcaps.h"
#include "renderer.h"
#include "renderpasses.h"
#include "texture.h"

#include <vector>

void updatebrushpreview(BlendBrush &b)
{
    int pw = b.w + 2, ph = b.h + 2;
    std::vector<uchar> texels(2 * pw * ph, 0);
    // Darker where the brush paints more, as the blend map shows it.
    loop(y, b.h) loop(x, b.w)
    {
        uchar v = 255 - b.data[y * b.w + x];
        uchar *t = &texels[2 * ((y + 1) * pw + x + 1)];
        t[0] = t[1] = v;
    }
    if(!b.tex) glGenTextures(1, &b.tex);
    createtexture(b.tex, pw, ph, texels.data(), 3, 1, GL_LUMINANCE_ALPHA);
}

void freebrushpreview(BlendBrush &b)
{
    if(!b.tex) return;
    glDeleteTextures(1, &b.tex);
    b.tex = 0;
}

void renderblendbrush()
{
    if(!blendpaintmode || !brushes.inrange(curbrush)) return;
    BlendBrush &b = *brushes[curbrush];
    float size = worldsize;
    int x1 = 2 * int(floorf(clamp(worldpos.x, 0.0f, size) / 2 - (b.w + 2) / 2.0f)),
        y1 = 2 * int(floorf(clamp(worldpos.y, 0.0f, size) / 2 - (b.h + 2) / 2.0f)),
        x2 = x1 + (b.w + 2) * 2, y2 = y1 + (b.h + 2) * 2;
    if(max(x1, y1) >= worldsize || min(x2, y2) <= 0 || x1 >= x2 || y1 >= y2) return;
    if(!b.tex) updatebrushpreview(b);
    renderblendbrush(b.tex, x1, y1, x2 - x1, y2 - y1);
}
