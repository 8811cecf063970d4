// Shader parameters, blur kernels and the combiner language, without GL:
// the pending list, the global versions, the default-parameter limit, the
// Gaussian weights and the parsed texture-unit functions.
#include "console.h"
#include "glcaps.h"
#include "shader.h"
#include "vslot.h"

#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <string>

namespace
{
    std::string consoletext()
    {
        std::string all;
        loopv(conlines) all += std::string(conlines[i].line) + "\n";
        return all;
    }

    // The pending parameters and the console lines are global, so both are reset before a test and
    // again after it.
    struct Params : ::testing::Test
    {
        void SetUp() override
        {
            clearconsole();
            resetslotshader();
        }
        void TearDown() override
        {
            resetslotshader();
            clearconsole();
        }
    };
}

TEST_F(Params, SameNamedPendingParameterKeepsOneEntryWithTheLastValue)
{
    // A uniform is matched by its name, with -1 for the index, while a pixel parameter without a
    // name is matched by its index. Four calls thus leave two entries.
    addshaderparam("specscale", SHPARAM_UNIFORM, -1, 1, 2, 3, 4);
    addshaderparam("specscale", SHPARAM_UNIFORM, -1, 5, 6, 7, 8);
    addshaderparam(nullptr, SHPARAM_PIXEL, 3, 1, 1, 1, 1);
    addshaderparam(nullptr, SHPARAM_PIXEL, 3, 2, 2, 2, 2);
    ASSERT_EQ(curparams.length(), 2);
    // The names are compared as pointers: getshaderparamname gives one shared copy for equal
    // strings.
    EXPECT_EQ(curparams[0].name, getshaderparamname("specscale"));
    EXPECT_EQ(curparams[0].val[0], 5);
    EXPECT_EQ(curparams[0].val[3], 8);
    EXPECT_EQ(curparams[1].index, 3);
    EXPECT_EQ(curparams[1].val[0], 2);
}

TEST_F(Params, IndicesOutsideZeroToSevenAreRefused)
{
    // 8 is the first index past the range and -1 the last before it; the two extremes show that
    // the check holds for any size of number.
    const int bad[] = { 8, -1, INT_MAX, INT_MIN };
    for(int index : bad)
    {
        addshaderparam(nullptr, SHPARAM_PIXEL, index, 1, 1, 1, 1);
        addshaderparam("x", SHPARAM_VERTEX, index, 1, 1, 1, 1);
    }
    EXPECT_EQ(curparams.length(), 0);
    EXPECT_NE(consoletext().find("shader param index must be 0..7"), std::string::npos);
}

TEST_F(Params, ADefinitionTakesAtMostThirtyTwoDefaults)
{
    // One more than the limit: the values run from 0 to 32, the first 32 are taken, and the entry
    // at index 31 holds the value 31.
    for(int i = 0; i < 33; i++)
    {
        defformatstring(name)("limitparam%d", i);
        addshaderparam(name, SHPARAM_UNIFORM, -1, float(i), 0, 0, 0);
    }
    shader(SHADER_GLSLANG, "limittest", "void main(void) {}", "void main(void) {}");
    Shader *s = shaders.access("limittest");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->defaultparams.length(), 32);
    EXPECT_EQ(s->defaultparams[31].val[0], 31);
    EXPECT_NE(consoletext().find("more than 32 default parameters"), std::string::npos) << consoletext();
    // The definition empties the pending list, the refused parameter included, so nothing leaks
    // into the next shader.
    EXPECT_EQ(curparams.length(), 0);
}

TEST_F(Params, VersionWrapRenumbersByAge)
{
    setenvparamf("older", SHPARAM_VERTEX, 2, 1, 0, 0, 0);
    setenvparamf("newer", SHPARAM_PIXEL, 5, 1, 0, 0, 0);
    // The next set finds the counter at its maximum. The existing stamps are then renumbered from
    // low values in their old order, vertex 2 before pixel 5, the wrapping set gets 48 and the one
    // after it 49.
    paramversion = UINT_MAX;
    setenvparamf("wrapping", SHPARAM_VERTEX, 7, 1, 0, 0, 0);
    EXPECT_EQ(vertexparamstate[7].version, 48u);
    EXPECT_LT(vertexparamstate[2].version, pixelparamstate[5].version);
    EXPECT_LT(pixelparamstate[5].version, 48u);
    setenvparamf("after", SHPARAM_PIXEL, 0, 1, 0, 0, 0);
    EXPECT_EQ(pixelparamstate[0].version, 49u);
}

TEST_F(Params, UnchangedValueKeepsTheStateClean)
{
    setenvparamf("steady", SHPARAM_PIXEL, 9, 1, 2, 3, 4);
    // The state is put to clean by hand, as if it had been sent to GL, so that the next set shows
    // whether equal values disturb it.
    pixelparamstate[9].dirty = ShaderParamState::CLEAN;
    setenvparamf("steady", SHPARAM_PIXEL, 9, 1, 2, 3, 4);
    EXPECT_EQ(pixelparamstate[9].dirty, ShaderParamState::CLEAN);
    setenvparamf("steady", SHPARAM_PIXEL, 9, 1, 2, 3, 5);
    EXPECT_EQ(pixelparamstate[9].dirty, ShaderParamState::DIRTY);
    // A count of 100 from index 9 runs far past the table, in which 24 is already outside.
    invalidateenvparams(SHPARAM_PIXEL, 9, 100);
    EXPECT_EQ(pixelparamstate[9].dirty, ShaderParamState::INVALID);
    // Indices past the table are not set at all.
    setenvparamf("outside", SHPARAM_PIXEL, 24, 1, 1, 1, 1);
    setenvparamf("outside", SHPARAM_PIXEL, -1, 1, 1, 1, 1);
}

TEST(BlurKernel, WeightsSumToOneAndUnusedTapsAreZero)
{
    float weights[8], offsets[8];
    // The arrays start at -1 so that a zero written by the function can be told from an entry it
    // never touched.
    loopi(8) weights[i] = offsets[i] = -1;
    setupblurkernel(3, 0.5f, weights, offsets);
    for(int i = 4; i < 8; i++)
    {
        EXPECT_EQ(weights[i], 0);
        EXPECT_EQ(offsets[i], 0);
    }
    // The centre tap counts once and the others twice, since each is used on both sides of the
    // centre.
    EXPECT_NEAR(weights[0] + 2 * (weights[1] + weights[2] + weights[3]), 1.0f, 1e-5f);
    EXPECT_EQ(offsets[0], 0);
    // Each pair of texels 2i and 2i + 1 is fetched by one tap between them.
    for(int i = 1; i <= 3; i++)
    {
        // Tap 1 lies between 1 and 2, tap 2 between 3 and 4, tap 3 between 5 and 6.
        EXPECT_GE(offsets[i], 2 * i - 1);
        EXPECT_LE(offsets[i], 2 * i);
    }
    // Worked by hand for radius 1, sigma 1: s = 2, w1 = 1/2, w2 = e^(-1/8)/2.
    setupblurkernel(1, 1.0f, weights, offsets);
    // In numbers, w2 is about 0.441 and the total 2.383, which gives weights of 0.210 and 0.395
    // and an offset of 1.469; 0.210 + 2 * 0.395 makes 1.
    double w1 = 0.5, w2 = std::exp(-1.0 / 8) / 2, total = 0.5 + 2 * (w1 + w2);
    EXPECT_NEAR(weights[0], 0.5 / total, 1e-6);
    EXPECT_NEAR(weights[1], (w1 + w2) / total, 1e-6);
    EXPECT_NEAR(offsets[1], 1 + w2 / (w1 + w2), 1e-6);
    loopi(8) weights[i] = -1;
    // Eight entries hold the centre and seven taps, so radius 8 is refused and the arrays stay
    // untouched.
    setupblurkernel(8, 1.0f, weights, offsets);
    EXPECT_EQ(weights[0], -1);
}

TEST(Combiners, FunctionStringsFillArgumentsInOrder)
{
    // Works on copies, so the cached state in tmus stays as it was for other code.
    tmu t = tmus[0];
    tmufunc f = t.rgb;
    parsetmufunc(t, f, "C * T");
    EXPECT_EQ(f.combine, GLenum(GL_MODULATE));
    EXPECT_EQ(f.sources[0], GLenum(GL_PRIMARY_COLOR_ARB));
    EXPECT_EQ(f.sources[1], GLenum(GL_TEXTURE));
    EXPECT_EQ(f.ops[0], GLenum(GL_SRC_COLOR));
    // What the string does not set keeps its cached value.
    EXPECT_EQ(f.sources[2], tmus[0].rgb.sources[2]);

    tmufunc g = t.rgb;
    // The comma selects interpolation of three arguments, $3 names texture unit 3 and a its alpha.
    // The 1 is expressed as the inverse of zero, and x 2 sets the scale.
    parsetmufunc(t, g, "~K , $3a 1 x 2");
    EXPECT_EQ(g.combine, GLenum(GL_INTERPOLATE_ARB));
    EXPECT_EQ(g.sources[0], GLenum(GL_CONSTANT_ARB));
    EXPECT_EQ(g.sources[1], GLenum(GL_TEXTURE3_ARB));
    EXPECT_EQ(g.ops[1], GLenum(GL_SRC_ALPHA));
    EXPECT_EQ(g.sources[2], GLenum(GL_ZERO));
    EXPECT_EQ(g.ops[2], GLenum(GL_ONE_MINUS_SRC_COLOR));
    EXPECT_EQ(g.scale, 2);

    tmufunc h = t.rgb;
    // The leading 4 changes the mode in t itself, not in h. K is the fourth argument and lands in
    // sources[3]; the 0 after it is a fifth and does not displace it.
    parsetmufunc(t, h, "4 T P C K 0");
    EXPECT_EQ(t.mode, GLenum(0x8503));
    EXPECT_EQ(h.combine, GLenum(GL_ADD));
    EXPECT_EQ(h.sources[3], GLenum(GL_CONSTANT_ARB));
    // A scale marker without a digit ends the string.
    tmufunc k = t.rgb;
    parsetmufunc(t, k, "x T");
    EXPECT_EQ(k.sources[0], t.rgb.sources[0]);
}
