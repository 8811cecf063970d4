// Image operations on images in memory: the resampler's three paths, the
// geometric operations, the channel operations and their refusals.
#include "pixeltest.h"
#include "texture.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

namespace
{
    // An image whose texel bytes are f(x, y, channel).
    template<class F> void fill(ImageData &img, F f)
    {
        // Rows are found through pitch, so padding stays untouched. The cast keeps the low eight
        // bits of whatever f returns.
        loop(y, img.h) loop(x, img.w) loopk(img.bpp) img.data[y * img.pitch + x * img.bpp + k] = uchar(f(x, y, k));
    }

    // Returns ints rather than uchars so that a failed comparison prints numbers. The position is
    // not checked and must lie inside the image, which is why some tests assert the size first.
    std::vector<int> texelat(const ImageData &img, int x, int y)
    {
        std::vector<int> t;
        loopk(img.bpp) t.push_back(img.data[y * img.pitch + x * img.bpp + k]);
        return t;
    }

    // Keeps the two renderer globals as they were when the test began and restores them
    // afterwards, so a test that switches to the fixed-function path does not affect later ones.
    struct RenderPath : ::testing::Test
    {
        int oldpath = renderpath;
        bool oldte = hasTE;
        void TearDown() override { renderpath = oldpath; hasTE = oldte; }
    };
}

TEST(Images, NewContentReleasesTheOldAndNeverFreesForeignPixels)
{
    // Each record first owns a buffer of its own (the leak check of the
    // sanitizer build sees one that is dropped), then takes pixels it must
    // not free.
    uchar pixels[2 * 2 * 3] = {};
    ImageData img(4, 4, 3);
    // The 48 bytes owned so far must be released here, while the array on the stack is used in
    // place, as the pointer comparison shows.
    img.setdata(pixels, 2, 2, 3);
    EXPECT_EQ(img.data, pixels);
    // Must only forget the pointer: freeing an array on the stack would corrupt the heap or abort.
    img.cleanup();
    EXPECT_EQ(img.data, nullptr);

    ImageData refilled(4, 4, 3);
    refilled.setdata(nullptr, 8, 8, 1);
    EXPECT_EQ(refilled.calcsize(), 64);
    // Writes all 64 bytes, so a buffer kept at the old 48 would be overrun where a memory checker
    // sees it.
    memset(refilled.data, 1, refilled.calcsize());
}

TEST(Scale, HalvingReadsOnlyTexelsOfPaddedRows)
{
    // 10x4 RGB texels of 0 in rows padded to 32 bytes of 255.
    std::vector<uchar> src(32 * 4, 255);
    loop(y, 4) memset(&src[y * 32], 0, 30);
    // Red runs from 0 to 156, so nothing wraps, and all values are multiples of 4, so the average
    // of four is exact and no rounding rule matters.
    loop(y, 4) loop(x, 10) src[y * 32 + x * 3] = uchar(4 * (x + 10 * y));
    // The target needs 30 bytes; the 16 behind it are guards that must keep 0xAA.
    std::vector<uchar> dst(5 * 2 * 3 + 16, 0xAA);
    scaletexture(src.data(), 10, 4, 3, 32, dst.data(), 5, 2);
    loop(y, 2) loop(x, 5)
    {
        int sum = 0;
        loop(dy, 2) loop(dx, 2) sum += 4 * (2 * x + dx + 10 * (2 * y + dy));
        // Target (0, 0) averages 0, 4, 40 and 44: 88 >> 2 = 22.
        EXPECT_EQ(dst[(y * 5 + x) * 3], sum >> 2) << x << "," << y;
        // Green is 0 in each texel but 255 in the padding, so a read past the tenth texel raises
        // it.
        EXPECT_EQ(dst[(y * 5 + x) * 3 + 1], 0) << "padding read as a texel at " << x << "," << y;
    }
    for(size_t i = 30; i < dst.size(); i++) EXPECT_EQ(dst[i], 0xAA) << "wrote past the target at " << i;
}

TEST(Scale, EveryPathKeepsAConstantImageConstant)
{
    struct sizes { int sw, sh, dw, dh; } cases[] =
    {
        { 8, 8, 4, 4 },     // halving
        { 16, 8, 2, 2 },    // box reduction by powers of two
        { 7, 5, 3, 2 },     // general, shrinking
        { 512, 512, 100, 100 },
        { 3, 2, 7, 5 },     // general, growing
        { 100, 100, 128, 128 },
    };
    // 255 is the critical value: weights adding up to slightly less than one give 254, and
    // slightly more can wrap to a dark value. 77 covers the middle of the range.
    for(const sizes &c : cases) for(int bpp = 1; bpp <= 4; bpp++) for(uchar value : { 77, 255 })
    {
        // The target starts at 0, which is neither test value, so a texel that was never written
        // fails as well.
        std::vector<uchar> src(c.sw * c.sh * bpp, value), dst(c.dw * c.dh * bpp, 0);
        scaletexture(src.data(), c.sw, c.sh, bpp, c.sw * bpp, dst.data(), c.dw, c.dh);
        for(uchar v : dst) ASSERT_EQ(v, value) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " bpp " << bpp;
    }
}

TEST(Scale, GeneralPathKeepsTheAverageBrightness)
{
    ImageData img(512, 512, 1);
    // The largest sum is 1022, and 1022 / 4 = 255 still fits a byte, so the ramp does not wrap.
    fill(img, [](int x, int y, int) { return (x + y) / 4; });
    // Summing one straight range works because the image has one byte per texel and rows without
    // padding. The 0.0 makes accumulate add in double.
    double before = std::accumulate(img.data, img.data + 512 * 512, 0.0) / (512 * 512);
    scaleimage(img, 100, 100);
    ASSERT_EQ(img.w, 100);
    ASSERT_EQ(img.h, 100);
    double after = std::accumulate(img.data, img.data + 100 * 100, 0.0) / (100 * 100);
    // One level of tolerance leaves room for rounding in each texel but not for a steady loss of
    // brightness.
    EXPECT_NEAR(after, before, 1.0);
}

namespace
{
    // The plain box filter: each target texel the average of the source
    // area it covers, every source texel weighted by the part it lies in.
    std::vector<double> boxfilter(const std::vector<uchar> &src, int sw, int sh, int bpp, int dw, int dh)
    {
        // Serves as the slow reference for the test below. It expects packed rows and at most four
        // channels, the size of sum.
        std::vector<double> out(size_t(dw) * dh * bpp, 0);
        double xstep = double(sw) / dw, ystep = double(sh) / dh;
        loop(y, dh) loop(x, dw)
        {
            // From 3 texels to 2 the step is 1.5: target 0 covers 0 to 1.5, so source texel 0
            // weighs 1 and texel 1 weighs 0.5. When growing, the step is below 1 and a target lies
            // within one or two source texels.
            double y0 = y * ystep, y1 = y0 + ystep, x0 = x * xstep, x1 = x0 + xstep, sum[4] = {};
            // The tests against sh and sw stop a rounded y1 or x1 just above the edge from reading
            // past the source.
            for(int sy = int(y0); sy < sh && sy < y1; sy++) for(int sx = int(x0); sx < sw && sx < x1; sx++)
            {
                // The weight is the overlap in x times the overlap in y between the target's area
                // and this source texel.
                double w = (std::min(x1, sx + 1.0) - std::max(x0, double(sx))) * (std::min(y1, sy + 1.0) - std::max(y0, double(sy)));
                loopk(bpp) sum[k] += w * src[(size_t(sy) * sw + sx) * bpp + k];
            }
            // The weights of one target add up to the covered area, so dividing by it gives the
            // average.
            loopk(bpp) out[(size_t(y) * dw + x) * bpp + k] = sum[k] / (xstep * ystep);
        }
        return out;
    }
}

// Large images of any size, as the texture upload resamples them (to the
// next power of two, or to the size limit): every texel within one level of
// the box filter, white as much as dark. Targets of 1024x512 and more once
// came out black.
TEST(Scale, LargeImagesMatchTheBoxFilter)
{
    // The pairs mix slight and strong shrinking, growing, and exact powers of two, so that the
    // resampler's different paths meet the same reference.
    struct sizes { int sw, sh, dw, dh; } cases[] =
    {
        { 1280, 720, 1024, 512 }, { 1100, 600, 1024, 512 }, { 1000, 600, 1024, 512 }, { 1030, 512, 1024, 512 },
        { 2000, 1000, 2048, 1024 }, { 1000, 1000, 256, 256 }, { 1280, 720, 256, 256 },
        { 2048, 1024, 1024, 512 }, { 2048, 2048, 512, 256 }, { 512, 512, 1024, 1024 }, { 64, 64, 4096, 2048 },
    };
    const int bpp = 3;
    for(const sizes &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" + std::to_string(c.dh));
        // Red a ramp across, green a ramp down, blue white.
        std::vector<uchar> src(size_t(c.sw) * c.sh * bpp), dst(size_t(c.dw) * c.dh * bpp, 0);
        loop(y, c.sh) loop(x, c.sw)
        {
            uchar *t = &src[(size_t(y) * c.sw + x) * bpp];
            // Dividing by the size minus one makes the ramp reach 255 at the last column; it needs
            // a source at least two texels wide.
            t[0] = uchar(x * 255 / (c.sw - 1));
            t[1] = uchar(y * 255 / (c.sh - 1));
            t[2] = 255;
        }
        scaletexture(src.data(), c.sw, c.sh, bpp, c.sw * bpp, dst.data(), c.dw, c.dh);
        std::vector<double> want = boxfilter(src, c.sw, c.sh, bpp, c.dw, c.dh);
        double worst = 0;
        size_t at = 0;
        // Keeps the worst difference and where it first occurred, so a failure prints one line
        // instead of one per byte.
        for(size_t i = 0; i < dst.size(); i++) if(fabs(dst[i] - want[i]) > worst) { worst = fabs(dst[i] - want[i]); at = i; }
        EXPECT_LE(worst, 1.0) << "texel " << at / bpp << " channel " << at % bpp << ": " << int(dst[at]) << " for " << want[at];
    }
}

TEST(Scale, BoxReductionAveragesWholeBlocks)
{
    std::vector<uchar> src(8 * 4), dst(2 * 1);
    // The first 16 bytes are the upper two rows, 10 in the left half and 50 in the right; the
    // lower two rows are 0. Each target texel covers a 4 x 4 block, so the right one is 8 * 50 /
    // 16 = 25.
    loopi(32) src[i] = uchar(i < 16 ? (i % 8 < 4 ? 10 : 50) : 0);
    scaletexture(src.data(), 8, 4, 1, 8, dst.data(), 2, 1);
    EXPECT_EQ(dst[0], 5);   // half the block is 10, half 0
    EXPECT_EQ(dst[1], 25);
}

TEST(Offset, NegativeOffsetsChangeNothingAndLargeOnesWrap)
{
    ImageData img(4, 2, 3);
    fill(img, [](int x, int y, int k) { return x * 10 + y * 100 + k; });
    texoffset(img, -3, 0);
    EXPECT_EQ(texelat(img, 1, 0), (std::vector<int>{ 10, 11, 12 }));
    // An offset of 5 on a width of 4 acts as 1: each texel moves one to the right and the last one
    // of a row comes round to its start. Texel (0, 1) therefore shows the old (3, 1), 30 + 100 =
    // 130.
    texoffset(img, img.w + 1, 0);
    EXPECT_EQ(texelat(img, 1, 0), (std::vector<int>{ 0, 1, 2 }));
    EXPECT_EQ(texelat(img, 0, 1), (std::vector<int>{ 130, 131, 132 }));
}

TEST(Reorient, TurnCodesMoveACornerWhereTheyShould)
{
    // Source 3x2; texel (2, 0) is marked.
    struct turn { int code, w, h, x, y; } turns[] =
    {
        { 1, 2, 3, 1, 2 },   // a quarter turn
        { 2, 3, 2, 0, 1 },   // a half turn
        { 3, 2, 3, 0, 0 },   // three quarters
        { 4, 3, 2, 0, 0 },   // mirror left-right
        { 5, 3, 2, 2, 1 },   // mirror top-bottom
        { 6, 3, 2, 2, 0 },   // no such code: unchanged
    };
    for(const turn &t : turns)
    {
        ImageData img(3, 2, 1);
        fill(img, [](int x, int y, int) { return x == 2 && y == 0 ? 200 : 0; });
        texrotate(img, t.code);
        // The size is asserted first, since texelat would read outside an image whose sides were
        // not swapped.
        ASSERT_EQ(img.w, t.w) << "code " << t.code;
        ASSERT_EQ(img.h, t.h) << "code " << t.code;
        EXPECT_EQ(texelat(img, t.x, t.y)[0], 200) << "code " << t.code;
    }
}

TEST(Reorient, NormalMapLayersTurnTheirNormals)
{
    ImageData half(2, 2, 3), quarter(2, 2, 3);
    // All texels are equal, so moving them changes nothing and any difference comes from turning
    // the normal itself.
    fill(half, [](int, int, int k) { return k == 0 ? 10 : k == 1 ? 20 : 30; });
    fill(quarter, [](int, int, int k) { return k == 0 ? 10 : k == 1 ? 20 : 30; });
    texrotate(half, 2, TEX_NORMAL);
    // A half turn negates both x and y, stored as 255 minus the byte: 10 becomes 245 and 20
    // becomes 235. Blue, the part pointing out of the surface, stays.
    EXPECT_EQ(texelat(half, 0, 0), (std::vector<int>{ 245, 235, 30 }));
    texrotate(quarter, 1, TEX_NORMAL);
    // A quarter turn swaps the two: the new red is 255 - 20 = 235 and the new green is the old
    // red, 10.
    EXPECT_EQ(texelat(quarter, 0, 0), (std::vector<int>{ 235, 10, 30 }));
}

TEST(Reorient, NormalTurnOfAOneByteImageStaysInsideItsTexels)
{
    ImageData img(2, 3, 1);
    fill(img, [](int x, int y, int) { return x + y; });
    // Turning a normal involves two bytes of a texel, and here there is only one. The sides still
    // have to swap, from 2 x 3 to 3 x 2.
    texrotate(img, 1, TEX_NORMAL);
    EXPECT_EQ(img.w, 3);
    EXPECT_EQ(img.h, 2);
}

TEST(Channels, MixAndDupRefuseChannelsTheImageLacks)
{
    ImageData img(2, 1, 3);
    fill(img, [](int x, int, int k) { return 10 * k + x; });
    // A negative first channel selects nothing, and the image must stay as it is rather than end
    // up with no channels.
    texmix(img, -1, 0, 0, 0);
    EXPECT_EQ(img.bpp, 3);
    // One missing channel refuses the whole call, even though channel 2 exists.
    texmix(img, 2, 5, -1, -1);
    EXPECT_EQ(img.bpp, 3) << "mix took a channel beyond the texel";
    texdup(img, 0, 7);
    texdup(img, 9, 0);
    // Reads the original bytes back, which shows that neither the refused mixes nor the refused
    // copies touched a texel.
    EXPECT_EQ(texelat(img, 1, 0), (std::vector<int>{ 1, 11, 21 }));
    // The first negative argument ends the list, so the number of channels before it becomes the
    // new texel size: three here, one in the last call.
    texmix(img, 2, 1, 0, -1);
    EXPECT_EQ(texelat(img, 1, 0), (std::vector<int>{ 21, 11, 1 }));
    texmix(img, 1, -1, -1, -1);
    ASSERT_EQ(img.bpp, 1);
    EXPECT_EQ(texelat(img, 1, 0), (std::vector<int>{ 11 }));
}

TEST(Alpha, GradientFactorsAndPremultiplication)
{
    ImageData img(5, 1, 4);
    fill(img, [](int, int, int k) { return k == 3 ? 200 : 100; });
    texagrad(img, 0, 0, 0, 0);
    loop(x, 5) EXPECT_EQ(texelat(img, x, 0)[3], 200) << "all factors 1";
    // The factor now runs from 0 at the left edge to 1 at the right, x / 4 on five texels, so
    // alpha 200 becomes 0, 100 and 200 at x = 0, 2 and 4. This relies on the call before having
    // left alpha at 200.
    texagrad(img, 1, 0, 0, 0);
    EXPECT_EQ(texelat(img, 0, 0)[3], 0);
    EXPECT_EQ(texelat(img, 2, 0)[3], 100);
    EXPECT_EQ(texelat(img, 4, 0)[3], 200);
    texpremul(img);
    // Colour times alpha over 255: 100 * 100 / 255 = 39.2, stored as 39. Alpha itself is not
    // scaled.
    EXPECT_EQ(texelat(img, 2, 0), (std::vector<int>{ 39, 39, 39, 100 }));
}

TEST(Filters, BlurOfOneTexelAndFlatNormals)
{
    // A single texel has no neighbours, so the samples around it must fall back on the texel
    // itself with weights that add up to one. A read outside the image or a lost weight would
    // change the bytes.
    for(int kernel : { 1, 2 })
    {
        ImageData img(1, 1, 4);
        fill(img, [](int, int, int k) { return 40 + k; });
        texblur(img, kernel, 1);
        EXPECT_EQ(texelat(img, 0, 0), (std::vector<int>{ 40, 41, 42, 43 })) << "kernel " << kernel;
    }
    ImageData flat(3, 3, 1);
    fill(flat, [](int, int, int) { return 90; });
    texnormal(flat, 3);
    ASSERT_EQ(flat.bpp, 3);
    // Equal heights have no slope, so the normal points straight out. A component of 0 lands at
    // 127.5, cut to 127, and a component of 1 at 255.
    EXPECT_EQ(texelat(flat, 1, 1), (std::vector<int>{ 127, 127, 255 }));
}

TEST(Merge, SpecularMaskGoesIntoTheAlphaOfAWidenedImage)
{
    ImageData c(1, 1, 3), s(1, 1, 3), env(1, 1, 3);
    fill(c, [](int, int, int k) { return 10 * (k + 1); });
    fill(s, [](int, int, int k) { return 30 * (k + 1); });
    mergespec(c, s);
    // The colour keeps its three bytes and gains an alpha of 60, which is both the middle byte and
    // the average of the mask's 30, 60 and 90.
    EXPECT_EQ(texelat(c, 0, 0), (std::vector<int>{ 10, 20, 30, 60 }));
    ImageData c2(1, 1, 1);
    fill(c2, [](int, int, int) { return 50; });
    fill(env, [](int, int, int) { return 255; });
    mergespec(c2, env, true);
    // The single grey byte is spread over three colour bytes when the image is widened.
    EXPECT_EQ(texelat(c2, 0, 0), (std::vector<int>{ 50, 50, 50, 255 })) << "widened alpha starts opaque";
}

TEST_F(RenderPath, FixedFunctionMasksAndDecals)
{
    ImageData mask(2, 1, 3), decal(64, 32, 3);
    fill(mask, [](int, int, int k) { return 100 + k; });
    fill(decal, [](int, int, int) { return 60; });

    // This call has to come first: it must leave the mask at three bytes, and the fixed-function
    // call below then works on the same untouched image.
    renderpath = R_GLSLANG;
    texffmask(mask, 2, 3);
    EXPECT_EQ(mask.bpp, 3) << "shader path leaves the image";

    renderpath = R_FIXEDFUNCTION;
    hasTE = false;
    texffmask(mask, 2, 3);
    ASSERT_EQ(mask.bpp, 2);
    // The two bytes kept come from channels 1 and 2, each times its factor. The product wraps
    // instead of stopping at 255: 102 * 3 = 306 is stored as 50.
    EXPECT_EQ(texelat(mask, 0, 0), (std::vector<int>{ (101 * 2) & 0xFF, (102 * 3) & 0xFF }));
    texdecal(decal);
    EXPECT_EQ(decal.w, 64);
    EXPECT_EQ(decal.h, 32);
    ASSERT_EQ(decal.bpp, 2);
    // The decal shrinks to two bytes per texel, the colour 60 and its complement 255 - 60 = 195,
    // with the size unchanged.
    EXPECT_EQ(texelat(decal, 5, 5), (std::vector<int>{ 60, 195 }));
}
