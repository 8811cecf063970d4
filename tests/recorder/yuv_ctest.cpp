// Captured frames into I420 planes: colours as the BT.601 studio-range
// formulas give them (to within one step), the bottom-up capture turned
// top-down, chroma from each 2 x 2 block, pixels the shader already made
// Y, U, V repacked, and frames of another size box-filtered to the movie's.
#include "movieavi.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
    struct colour { int r, g, b; };

    int luma(const colour &c) { return int(lround(16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255)); }
    int cb(const colour &c) { return int(lround(128 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255)); }
    int cr(const colour &c) { return int(lround(128 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255)); }

    // BGRA rows bottom-up: the lower half of the picture one colour, the
    // upper half another.
    std::vector<uchar> halves(uint w, uint h, const colour &lower, const colour &upper)
    {
        std::vector<uchar> px(size_t(w) * h * 4);
        for(uint y = 0; y < h; y++) for(uint x = 0; x < w; x++)
        {
            const colour &c = y < h / 2 ? lower : upper;
            uchar *p = &px[(size_t(y) * w + x) * 4];
            p[0] = uchar(c.b);
            p[1] = uchar(c.g);
            p[2] = uchar(c.r);
            p[3] = 255;
        }
        return px;
    }

    // The planes of a w x h frame: Y at (x, y), U and V at the chroma
    // sample of (x, y), y counted from the top.
    struct planes
    {
        const std::vector<uchar> &b;
        uint w, h;
        int y(uint x, uint row) const { return b[row * w + x]; }
        int u(uint x, uint row) const { return b[w * h + (row / 2) * (w / 2) + x / 2]; }
        int v(uint x, uint row) const { return b[w * h * 5 / 4 + (row / 2) * (w / 2) + x / 2]; }
    };

    void expectcolour(const planes &p, uint x, uint row, const colour &c)
    {
        EXPECT_NEAR(p.y(x, row), luma(c), 1) << "Y at " << x << "," << row;
        EXPECT_NEAR(p.u(x, row), cb(c), 1) << "U at " << x << "," << row;
        EXPECT_NEAR(p.v(x, row), cr(c), 1) << "V at " << x << "," << row;
    }

    const colour RED = { 255, 0, 0 }, BLUE = { 0, 0, 255 }, WHITE = { 255, 255, 255 }, GREY = { 100, 150, 200 };

    TEST(yuv, coloursandtheirrowsatthemoviesize)
    {
        std::vector<uchar> px = halves(8, 4, RED, BLUE), out(8 * 4 * 3 / 2);
        rgbtoyuv420(px.data(), 8, 4, out.data());
        planes p = { out, 8, 4 };
        for(uint x = 0; x < 8; x++)
        {
            // The upper half of the picture comes first.
            expectcolour(p, x, 0, BLUE);
            expectcolour(p, x, 1, BLUE);
            expectcolour(p, x, 2, RED);
            expectcolour(p, x, 3, RED);
        }
    }

    // Chroma is the mean over each 2 x 2 block: a block half red, half
    // white has the mean of their chroma.
    TEST(yuv, chromacomesfromeachblock)
    {
        std::vector<uchar> px = halves(2, 2, RED, WHITE), out(2 * 2 * 3 / 2);
        rgbtoyuv420(px.data(), 2, 2, out.data());
        planes p = { out, 2, 2 };
        EXPECT_NEAR(p.u(0, 0), (cb(RED) + cb(WHITE)) / 2.0, 1);
        EXPECT_NEAR(p.v(0, 0), (cr(RED) + cr(WHITE)) / 2.0, 1);
        EXPECT_NEAR(p.y(0, 0), luma(WHITE), 1);
        EXPECT_NEAR(p.y(1, 1), luma(RED), 1);
    }

    // Byte 0 of each pixel is its Y, bytes 1 and 2 its U and V.
    TEST(yuv, shadermadepixelsarerepacked)
    {
        std::vector<uchar> px(4 * 2 * 4), out(4 * 2 * 3 / 2);
        for(int i = 0; i < 8; i++)
        {
            px[i * 4] = uchar(10 + i);
            px[i * 4 + 1] = uchar(100 + 4 * i);
            px[i * 4 + 2] = uchar(200 - 4 * i);
        }
        repackyuv420(px.data(), 4, 2, out.data());
        // Source row 0 is the bottom one: Y row 1.
        EXPECT_EQ(out[4], 10);
        EXPECT_EQ(out[0], 14);
        EXPECT_EQ(out[8], (100 + 104 + 116 + 120) >> 2);
        EXPECT_EQ(out[9], (108 + 112 + 124 + 128) >> 2);
        EXPECT_EQ(out[10], (200 + 196 + 184 + 180) >> 2);
    }

    // Halved and doubled frames keep their colours where they are.
    TEST(yuv, anothersizeisboxfiltered)
    {
        struct { uint w, h; } sizes[] = { { 640, 480 }, { 160, 120 }, { 641, 483 } };
        for(auto &s : sizes)
        {
            SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
            aviwriter w("unused.avi", 320, 240, 24, false);
            std::vector<uchar> px = halves(s.w, s.h, GREY, WHITE);
            w.scaleyuv(px.data(), s.w, s.h);
            std::vector<uchar> out(w.yuv, w.yuv + w.framesize());
            planes p = { out, 320, 240 };
            for(uint x = 0; x < 320; x += 7)
            {
                expectcolour(p, x, 0, WHITE);
                expectcolour(p, x, 117, WHITE);
                expectcolour(p, x, 122, GREY);
                expectcolour(p, x, 239, GREY);
            }
        }
    }
}
