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

// One source row's share of a target texel in the general resampler, for one
// channel: the two edge texels weighted in 12-bit fixed point (edge) and the
// plain sum of the texels between them (inner).
struct rowspan
{
    int xi, w;
    uint xlow, xhigh;

    void sum(const uchar *row, int bpp, int k, uint &edge, uint &inner) const
    {
        inner = 0;
        if(!w)
        {
            edge = row[xi * bpp + k] * xlow;
            return;
        }
        edge = row[xi * bpp + k] * xlow + row[(xi + w) * bpp + k] * xhigh;
        for(int x = xi + 1; x < xi + w; x++) inner += row[x * bpp + k];
    }
};

static rowspan columnspan(int x, uint wfrac)
{
    uint xs = x * wfrac, xn = xs + wfrac - 1;
    rowspan s;
    s.xi = xs >> 12;
    s.w = (xn >> 12) - s.xi;
    s.xlow = s.w > 0 ? 4096 - (xs & 4095) : (xn & 4095) + 1 - (xs & 4095);
    s.xhigh = (xn & 4095) + 1;
    return s;
}

// A box filter over fractional source spans, in fixed point with 12
// fractional bits, scaled so that the sums stay within 32 bits.
static void scalegeneral(const uchar *src, int sw, int sh, int bpp, int pitch, uchar *dst, int dw, int dh)
{
    uint wfrac = (uint(sw) << 12) / dw, hfrac = (uint(sh) << 12) / dh;
    uint darea = dw * dh, sarea = sw * sh;
    int over = 0, under = 0;
    while((darea >> over) > sarea) over++;
    while((darea << under) < sarea) under++;
    int cscale = max(over - 12, min(under, 12)), ascale = clamp(12 + under - over, 0, 24);
    int dscale = ascale + 12 - cscale;
    uint area = uint((unsigned long long)darea << ascale) / sarea;

    loop(y, dh)
    {
        uint ys = y * hfrac, yn = ys + hfrac - 1;
        int yi = ys >> 12, h = (yn >> 12) - yi;
        uint ylow = h > 0 ? 4096 - (ys & 4095) : (yn & 4095) + 1 - (ys & 4095), yhigh = (yn & 4095) + 1;
        loop(x, dw)
        {
            rowspan span = columnspan(x, wfrac);
            loopk(bpp)
            {
                uint edge, inner;
                span.sum(&src[yi * pitch], bpp, k, edge, inner);
                uint t = (ylow * (inner + (edge >> 12))) >> cscale;
                for(int row = 1; row < h; row++)
                {
                    span.sum(&src[(yi + row) * pitch], bpp, k, edge, inner);
                    t += ((inner << 12) + edge) >> cscale;
                }
                if(h > 0)
                {
                    span.sum(&src[(yi + h) * pitch], bpp, k, edge, inner);
                    t += (yhigh * (inner + (edge >> 12))) >> cscale;
                }
                dst[(y * dw + x) * bpp + k] = uchar((t * area) >> dscale);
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
