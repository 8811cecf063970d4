// Captured frames into planar I420. Captured rows run bottom-up and the
// planes top-down: source rows 2k and 2k + 1 become Y rows h - 1 - 2k and
// h - 2 - 2k and chroma row h / 2 - 1 - k. Colours are BGRA bytes, turned
// into Y, U and V with 12-bit fixed-point weights; U and V come from the
// sums over each 2 x 2 block.
#include "movieavi.h"

static inline uchar lumaof(uint r, uint g, uint b) { return uchar((1052 * r + 2065 * g + 401 * b + 65536) >> 12); }
static inline uchar chromauof(int rs, int gs, int bs) { return uchar((450 * bs - 298 * gs - 152 * rs + 524288) >> 12); }
static inline uchar chromavof(int rs, int gs, int bs) { return uchar((450 * rs - 377 * gs - 73 * bs + 524288) >> 12); }

// The planes of a w x h frame.
struct yuvplanes
{
    uchar *y, *u, *v;
    uint w, h;

    yuvplanes(uchar *yuv, uint w, uint h) : y(yuv), u(yuv + w * h), v(yuv + w * h + w * h / 4), w(w), h(h) {}

    // The two Y rows and the chroma row that source rows 2k and 2k + 1 fill.
    uchar *ylow(uint k) const { return y + (h - 1 - 2 * k) * w; }
    uchar *yhigh(uint k) const { return y + (h - 2 - 2 * k) * w; }
    uchar *urow(uint k) const { return u + (h / 2 - 1 - k) * (w / 2); }
    uchar *vrow(uint k) const { return v + (h / 2 - 1 - k) * (w / 2); }
};

// Each 2 x 2 block of a w x h frame: lo and hi point at its two source
// rows (4 bytes a pixel), and block writes its four Y and its U and V.
template<class F> static void eachblock(const uchar *pixels, uint w, uint h, uchar *yuv, F block)
{
    yuvplanes p(yuv, w, h);
    uint stride = 4 * w;
    for(uint k = 0; k < h / 2; k++)
    {
        const uchar *lo = pixels + 2 * k * stride, *hi = lo + stride;
        uchar *ylo = p.ylow(k), *yhi = p.yhigh(k), *u = p.urow(k), *v = p.vrow(k);
        for(uint x = 0; x < w / 2; x++, lo += 8, hi += 8) block(lo, hi, ylo + 2 * x, yhi + 2 * x, u[x], v[x]);
    }
}

void rgbtoyuv420(const uchar *pixels, uint w, uint h, uchar *yuv)
{
    eachblock(pixels, w, h, yuv, [](const uchar *lo, const uchar *hi, uchar *ylo, uchar *yhi, uchar &u, uchar &v) {
        ylo[0] = lumaof(lo[2], lo[1], lo[0]);
        ylo[1] = lumaof(lo[6], lo[5], lo[4]);
        yhi[0] = lumaof(hi[2], hi[1], hi[0]);
        yhi[1] = lumaof(hi[6], hi[5], hi[4]);
        int bs = lo[0] + lo[4] + hi[0] + hi[4], gs = lo[1] + lo[5] + hi[1] + hi[5], rs = lo[2] + lo[6] + hi[2] + hi[6];
        u = chromauof(rs, gs, bs);
        v = chromavof(rs, gs, bs);
    });
}

// The shader left Y, U and V in each pixel's first three bytes.
void repackyuv420(const uchar *pixels, uint w, uint h, uchar *yuv)
{
    eachblock(pixels, w, h, yuv, [](const uchar *lo, const uchar *hi, uchar *ylo, uchar *yhi, uchar &u, uchar &v) {
        ylo[0] = lo[0];
        ylo[1] = lo[4];
        yhi[0] = hi[0];
        yhi[1] = hi[4];
        u = uchar((lo[1] + lo[5] + hi[1] + hi[5]) >> 2);
        v = uchar((lo[2] + lo[6] + hi[2] + hi[6]) >> 2);
    });
}

// ---------------------------------------------------------------------------
// Frames of another size: each destination pixel box-samples its source
// rectangle, partly covered source pixels counting with their covered part.

namespace
{
    // One destination pixel's source span along an axis, in 1/4096 pixels.
    struct span
    {
        uint first, last;           // source pixels
        uint firstw, lastw, midw;   // their weights (a whole pixel is 4096)
    };

    span spanof(uint64_t start, uint64_t frac)
    {
        uint64_t end = start + frac;
        span s;
        s.first = uint(start >> 12);
        s.last = uint((end - 1) >> 12);
        s.midw = 4096;
        if(s.first == s.last) s.firstw = s.lastw = uint(end - start);
        else
        {
            s.firstw = uint(((uint64_t(s.first) + 1) << 12) - start);
            s.lastw = uint(end - (uint64_t(s.last) << 12));
        }
        return s;
    }

    uint weightat(const span &s, uint i) { return i == s.first ? s.firstw : i == s.last ? s.lastw : s.midw; }

    // The mean colour (B, G, R) of the source rectangle of one destination
    // pixel.
    void sample(const uchar *pixels, uint stride, const span &sx, const span &sy, uint64_t area, uint c[3])
    {
        uint64_t sum[3] = { 0, 0, 0 };
        for(uint y = sy.first; y <= sy.last; y++)
        {
            uint64_t row[3] = { 0, 0, 0 };
            const uchar *p = pixels + y * stride + 4 * sx.first;
            for(uint x = sx.first; x <= sx.last; x++, p += 4)
            {
                uint w = weightat(sx, x);
                loopk(3) row[k] += uint64_t(p[k]) * w;
            }
            uint w = weightat(sy, y);
            loopk(3) sum[k] += (row[k] * w) >> 12;
        }
        loopk(3) c[k] = uint(min((sum[k] * area) >> 24, uint64_t(255)));
    }
}

void aviwriter::scaleyuv(const uchar *pixels, uint srcw, uint srch)
{
    if(!yuv) yuv = new uchar[framesize()];
    uint stride = 4 * srcw;
    srcw &= ~1u;
    srch &= ~1u;
    yuvplanes p(yuv, videow, videoh);
    if(!srcw || !srch)
    {
        memset(yuv, 0, framesize());
        return;
    }
    uint64_t wfrac = uint64_t(srcw) * 4096 / videow, hfrac = uint64_t(srch) * 4096 / videoh;
    uint64_t area = (uint64_t(videow) * videoh * 4096) / (uint64_t(srcw) * srch + 1);
    wfrac = max(wfrac, uint64_t(1));
    hfrac = max(hfrac, uint64_t(1));
    for(uint k = 0; k < videoh / 2; k++)
    {
        span rows[2] = { spanof(2 * k * hfrac, hfrac), spanof((2 * k + 1) * hfrac, hfrac) };
        uchar *yrows[2] = { p.ylow(k), p.yhigh(k) }, *u = p.urow(k), *v = p.vrow(k);
        for(uint x = 0; x < videow / 2; x++)
        {
            int sums[3] = { 0, 0, 0 };
            loop(dy, 2) loop(dx, 2)
            {
                uint c[3];
                sample(pixels, stride, spanof((2 * x + dx) * wfrac, wfrac), rows[dy], area, c);
                yrows[dy][2 * x + dx] = lumaof(c[2], c[1], c[0]);
                loopj(3) sums[j] += c[j];
            }
            u[x] = chromauof(sums[2], sums[1], sums[0]);
            v[x] = chromavof(sums[2], sums[1], sums[0]);
        }
    }
}
