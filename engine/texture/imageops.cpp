// Operations on uncompressed images: the resampler behind uploads and mip
// levels, and the pixel operations that texture-name modifiers, slot
// combination, thumbnails and the image writers use.
//
// An operation that changes the size or the texel layout builds a new image
// and moves it into the source; the others write in place. Real values
// become bytes by truncation, clamped to 0..255 where they can leave it.
#include "cube.h"
#include "glcaps.h"
#include "texture.h"

static bool ispow2(int n) { return n > 0 && !(n & (n - 1)); }

static int log2of(int n)
{
    int l = 0;
    while(n > 1) { n >>= 1; l++; }
    return l;
}

static uchar clampbyte(float v) { return uchar(clamp(v, 0.0f, 255.0f)); }

static uchar *texel(ImageData &s, int x, int y) { return &s.data[y * s.pitch + x * s.bpp]; }
static const uchar *texel(const ImageData &s, int x, int y) { return &s.data[y * s.pitch + x * s.bpp]; }

// Calls f(texel) for every texel, row by row.
template<class F> static void eachtexel(ImageData &s, F f)
{
    loop(y, s.h) loop(x, s.w) f(texel(s, x, y));
}

// Calls f(source texel, target texel) for two images of the same size.
template<class F> static void eachtexel(const ImageData &s, ImageData &d, F f)
{
    loop(y, s.h) loop(x, s.w) f(texel(s, x, y), texel(d, x, y));
}

// ---------------------------------------------------------------------------
// Resampling

static void halvetexture(const uchar *src, int bpp, int pitch, uchar *dst, int dw, int dh)
{
    loop(y, dh)
    {
        const uchar *row0 = &src[2 * y * pitch], *row1 = row0 + pitch;
        uchar *out = &dst[y * dw * bpp];
        loop(x, dw)
        {
            const uchar *a = &row0[2 * x * bpp], *b = &row1[2 * x * bpp];
            loopk(bpp) out[x * bpp + k] = (a[k] + a[k + bpp] + b[k] + b[k + bpp]) >> 2;
        }
    }
}

static void shifttexture(const uchar *src, int sw, int sh, int bpp, int pitch, uchar *dst, int dw, int dh)
{
    int wfrac = sw / dw, hfrac = sh / dh, shift = log2of(wfrac) + log2of(hfrac);
    loop(y, dh) loop(x, dw) loopk(bpp)
    {
        uint t = 0;
        loop(dy, hfrac) loop(dx, wfrac) t += src[(y * hfrac + dy) * pitch + (x * wfrac + dx) * bpp + k];
        dst[(y * dw + x) * bpp + k] = uchar(t >> shift);
    }
}

// The source texels a target texel covers along one axis, in fixed point
// with 12 fractional bits: the first one i, w more after it, the weights
// of the two at the ends (low, high) and 4096 of each one between. With w
// 0 the one texel's weight is low. The weights sum to the step.
struct span
{
    int i, w;
    uint low, high;

    span(int n, uint step)
    {
        uint first = n * step, last = first + step - 1;
        i = first >> 12;
        w = (last >> 12) - i;
        low = w > 0 ? 4096 - (first & 4095) : (last & 4095) + 1 - (first & 4095);
        high = (last & 4095) + 1;
    }

    uint weight(int k) const { return k == 0 ? low : k == w ? high : 4096; }

    // One channel of a source row, weighted along the span.
    unsigned long long sum(const uchar *row, int bpp, int channel) const
    {
        unsigned long long t = 0;
        for(int k = 0; k <= w; k++) t += (unsigned long long)weight(k) * row[(i + k) * bpp + channel];
        return t;
    }
};

// A box filter over fractional source spans: each source texel weighted by
// the part of it the target texel covers, summed in 64 bits and divided by
// the target's area, rounded. (Shifting the sums down to fit 32 bits lost up
// to two levels, and a quarter of the brightness when growing 64 times.)
static void scalegeneral(const uchar *src, int sw, int sh, int bpp, int pitch, uchar *dst, int dw, int dh)
{
    uint wfrac = (uint(sw) << 12) / dw, hfrac = (uint(sh) << 12) / dh;
    unsigned long long area = (unsigned long long)wfrac * hfrac;
    loop(y, dh)
    {
        span rows(y, hfrac);
        loop(x, dw)
        {
            span columns(x, wfrac);
            loopk(bpp)
            {
                unsigned long long t = 0;
                for(int r = 0; r <= rows.w; r++) t += rows.weight(r) * columns.sum(&src[(rows.i + r) * pitch], bpp, k);
                dst[(y * dw + x) * bpp + k] = uchar((t + area / 2) / area);
            }
        }
    }
}

void scaletexture(const uchar *src, int sw, int sh, int bpp, int pitch, uchar *dst, int dw, int dh)
{
    if(bpp < 1 || bpp > 4 || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    if(sw == dw * 2 && sh == dh * 2) halvetexture(src, bpp, pitch, dst, dw, dh);
    else if(sw >= dw && sh >= dh && ispow2(sw) && ispow2(sh) && ispow2(dw) && ispow2(dh))
        shifttexture(src, sw, sh, bpp, pitch, dst, dw, dh);
    else scalegeneral(src, sw, sh, bpp, pitch, dst, dw, dh);
}

void scaleimage(ImageData &s, int w, int h)
{
    ImageData d(w, h, s.bpp);
    scaletexture(s.data, s.w, s.h, s.bpp, s.pitch, d.data, w, h);
    s.replace(d);
}

// ---------------------------------------------------------------------------
// Colour

void texmad(ImageData &s, const vec &mul, const vec &add)
{
    int channels = min(s.bpp, 3);
    eachtexel(s, [&](uchar *t)
    {
        loopk(channels) t[k] = clampbyte(t[k] * mul[k] + add[k] * 255);
    });
}

void texcolorify(ImageData &s, const vec &color, vec weights)
{
    if(s.bpp < 3) return;
    if(weights.iszero()) weights = vec(0.21f, 0.72f, 0.07f);
    eachtexel(s, [&](uchar *t)
    {
        float lum = t[0] * weights.x + t[1] * weights.y + t[2] * weights.z;
        loopk(3) t[k] = clampbyte(color[k] * lum);
    });
}

void texpremul(ImageData &s)
{
    if(s.bpp == 2) eachtexel(s, [](uchar *t) { t[0] = uchar(t[0] * t[1] / 255); });
    else if(s.bpp == 4) eachtexel(s, [](uchar *t) { loopk(3) t[k] = uchar(t[k] * t[3] / 255); });
}

void texagrad(ImageData &s, float x2, float y2, float x1, float y1)
{
    if(s.bpp != 2 && s.bpp != 4) return;
    y1 = 1 - y1;
    y2 = 1 - y2;
    float minx = 1, maxx = 1, miny = 1, maxy = 1;
    if(x1 != x2) { minx = (0 - x1) / (x2 - x1); maxx = (1 - x1) / (x2 - x1); }
    if(y1 != y2) { miny = (0 - y1) / (y2 - y1); maxy = (1 - y1) / (y2 - y1); }
    float dx = (maxx - minx) / max(s.w - 1, 1), dy = (maxy - miny) / max(s.h - 1, 1), cury = miny;
    loop(y, s.h)
    {
        float curx = minx;
        loop(x, s.w)
        {
            uchar &alpha = texel(s, x, y)[s.bpp - 1];
            alpha = uchar(alpha * clamp(curx, 0.0f, 1.0f) * clamp(cury, 0.0f, 1.0f));
            curx += dx;
        }
        cury += dy;
    }
}

// ---------------------------------------------------------------------------
// Channels

void texdup(ImageData &s, int srcchan, int dstchan)
{
    if(srcchan == dstchan || srcchan < 0 || dstchan < 0 || srcchan >= s.bpp || dstchan >= s.bpp) return;
    eachtexel(s, [&](uchar *t) { t[dstchan] = t[srcchan]; });
}

void texmix(ImageData &s, int c1, int c2, int c3, int c4)
{
    if(c1 < 0) return;
    int chans[4] = { c1, c2, c3, c4 }, numchans = c2 < 0 ? 1 : c3 < 0 ? 2 : c4 < 0 ? 3 : 4;
    loopi(numchans) if(chans[i] >= s.bpp) return;
    ImageData d(s.w, s.h, numchans);
    eachtexel(s, d, [&](const uchar *src, uchar *dst) { loopk(numchans) dst[k] = src[chans[k]]; });
    s.replace(d);
}

void texgrey(ImageData &s)
{
    if(s.bpp < 3) return;
    ImageData d(s.w, s.h, s.bpp == 4 ? 2 : 1);
    bool alpha = s.bpp == 4;
    eachtexel(s, d, [&](const uchar *src, uchar *dst)
    {
        dst[0] = src[0];
        if(alpha) dst[1] = src[3];
    });
    s.replace(d);
}

void forcergbimage(ImageData &s)
{
    if(s.bpp >= 3) return;
    ImageData d(s.w, s.h, 3);
    bool alpha = s.bpp == 2;
    eachtexel(s, d, [&](const uchar *src, uchar *dst)
    {
        dst[0] = src[0];
        dst[1] = dst[2] = alpha ? src[1] : src[0];
    });
    s.replace(d);
}

// The fixed-function path's shader flags are set by the texture-unit code.
static bool nomasksset()
{
    var::cvar *v = var::get("nomasks");
    return v && v->type == VAR_I && v->curv.i;
}

void texffmask(ImageData &s, float glowscale, float envscale)
{
    if(renderpath != R_FIXEDFUNCTION) return;
    if(nomasksset() || s.bpp < 3)
    {
        s.cleanup();
        return;
    }
    ImageData d(s.w, s.h, 2);
    eachtexel(s, d, [&](const uchar *src, uchar *dst)
    {
        dst[0] = uchar(int(src[1] * glowscale));
        dst[1] = uchar(int(src[2] * envscale));
    });
    s.replace(d);
}

void texdecal(ImageData &s)
{
    if(renderpath != R_FIXEDFUNCTION || hasTE) return;
    ImageData d(s.w, s.h, 2);
    eachtexel(s, d, [](const uchar *src, uchar *dst)
    {
        dst[0] = src[0];
        dst[1] = 255 - src[0];
    });
    s.replace(d);
}

// A 4-byte copy of c with the alpha byte starting opaque.
void forcergbaimage(ImageData &c)
{
    if(c.bpp >= 4) return;
    ImageData d(c.w, c.h, 4);
    int bpp = c.bpp;
    eachtexel(c, d, [bpp](const uchar *src, uchar *dst)
    {
        dst[0] = src[0];
        dst[1] = bpp == 2 ? src[1] : bpp == 1 ? src[0] : src[1];
        dst[2] = bpp == 2 ? src[1] : bpp == 1 ? src[0] : src[2];
        dst[3] = 255;
    });
    c.replace(d);
}

void mergespec(ImageData &c, ImageData &s, bool envmap)
{
    if(s.w != c.w || s.h != c.h) return;
    forcergbaimage(c);
    bool rgb = s.bpp >= 3;
    eachtexel(s, c, [&](const uchar *src, uchar *dst)
    {
        if(rgb) dst[3] = envmap ? uchar((src[0] + src[1] + src[2]) * dst[3] / 765) : uchar((src[0] + src[1] + src[2]) / 3);
        else dst[3] = envmap ? uchar(dst[3] * src[0] / 255) : src[0];
    });
}

// ---------------------------------------------------------------------------
// Geometry

void texoffset(ImageData &s, int xoffset, int yoffset)
{
    xoffset = max(xoffset, 0) % max(s.w, 1);
    yoffset = max(yoffset, 0) % max(s.h, 1);
    if(!xoffset && !yoffset) return;
    ImageData d(s.w, s.h, s.bpp);
    loop(y, s.h) loop(x, s.w)
        memcpy(texel(d, (x + xoffset) % s.w, (y + yoffset) % s.h), texel(s, x, y), s.bpp);
    s.replace(d);
}

void texreorient(ImageData &s, bool flipx, bool flipy, bool swapxy, int type)
{
    ImageData d(swapxy ? s.h : s.w, swapxy ? s.w : s.h, s.bpp);
    bool normal = type == TEX_NORMAL;
    loop(y, s.h) loop(x, s.w)
    {
        int tx = flipx ? s.w - 1 - x : x, ty = flipy ? s.h - 1 - y : y;
        uchar *dst = swapxy ? texel(d, ty, tx) : texel(d, tx, ty);
        memcpy(dst, texel(s, x, y), s.bpp);
        if(!normal) continue;
        if(flipx) dst[0] = 255 - dst[0];
        if(s.bpp < 2) continue;
        if(flipy) dst[1] = 255 - dst[1];
        if(swapxy) swap(dst[0], dst[1]);
    }
    s.replace(d);
}

void texrotate(ImageData &s, int numrots, int type)
{
    // (flip x, flip y, swap x and y) for each turn code
    static const bool turns[5][3] =
    {
        { false, true, true },   // a quarter turn
        { true, true, false },   // a half turn
        { true, false, true },   // three quarters
        { true, false, false },  // mirror left-right
        { false, true, false },  // mirror top-bottom
    };
    if(numrots < 1 || numrots > 5) return;
    const bool *t = turns[numrots - 1];
    texreorient(s, t[0], t[1], t[2], type);
}

void texflip(ImageData &s)
{
    ImageData d(s.w, s.h, s.bpp);
    loop(y, s.h) memcpy(texel(d, 0, y), texel(s, 0, s.h - 1 - y), s.w * s.bpp);
    s.replace(d);
}

// ---------------------------------------------------------------------------
// Filters

static int heightat(const ImageData &s, int x, int y)
{
    x = (x + s.w) % s.w;
    y = (y + s.h) % s.h;
    return texel(s, x, y)[0];
}

void texnormal(ImageData &s, int emphasis)
{
    ImageData d(s.w, s.h, 3);
    loop(y, s.h) loop(x, s.w)
    {
        vec n(heightat(s, x - 1, y) - heightat(s, x + 1, y), heightat(s, x, y - 1) - heightat(s, x, y + 1), 255.0f / emphasis);
        n.normalize();
        uchar *dst = texel(d, x, y);
        loopk(3) dst[k] = uchar(n[k] * 127.5f + 127.5f);
    }
    s.replace(d);
}

void texblur(ImageData &s, int n, int r)
{
    if(s.bpp != 3 && s.bpp != 4) return;
    loopi(r)
    {
        ImageData d(s.w, s.h, s.bpp);
        blurimage(n, s.bpp, s.w, s.h, d.data, s.data, s.pitch);
        s.replace(d);
    }
}
