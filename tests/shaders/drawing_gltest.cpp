// Pictures drawn with the slots and shaders on the render path of this run:
// a glow layer adds its colour on both paths, and a chain of two
// post-processing passes inverts and then halves the frame on the GLSL path.
#include "shaderenv.h"
#include "scriptrun.h"
#include "glcaps.h"
#include "renderstate.h"
#include "shader.h"
#include "texture.h"
#include "vslot.h"
#include "world.h"

#include <cstdlib>

using namespace shaderenv;

namespace
{
    // The two textures stand for the lightmap pair of the GLSL path: full light on every texel,
    // and the colour 128, 128, 255, which is the straight-up direction in the usual normal map
    // encoding. They are made and deleted around each test.
    struct Drawing : ::testing::Test
    {
        GLuint white = 0, up = 0;

        // The tests address their slots from index 0 on, so each one begins on an empty map with
        // the slot shader reset. The home directory is set before the images are written and
        // looked up.
        void SetUp() override
        {
            sethomedir(home().c_str());
            emptymap(10, true, nullptr, false);
            resetslotshader();
            solidimage("grey.png", 16, 16, 128, 128, 128);
            solidimage("flatnormal.png", 16, 16, 128, 128, 255);
            solidimage("redglow.png", 16, 16, 255, 0, 0);
            white = maketexture(255, 255, 255);
            up = maketexture(128, 128, 255);
        }

        void TearDown() override
        {
            glDeleteTextures(1, &white);
            glDeleteTextures(1, &up);
            // Counting down leaves unit 0 the active one when the loop ends.
            for(int i = 7; i >= 0; i--) unbindunit(i);
            if(glslpath()) defaultshader->set();
            clearpostfx();
            emptymap(10, true, nullptr, false);
        }

        static GLuint maketexture(uchar r, uchar g, uchar b)
        {
            uchar texels[4 * 4 * 3];
            // The three assignments are joined by commas and so form one loop body; 16 rounds fill
            // the 48 bytes of 4 by 4 RGB texels.
            loopi(16) texels[3 * i] = r, texels[3 * i + 1] = g, texels[3 * i + 2] = b;
            GLuint id;
            glGenTextures(1, &id);
            createtexture(id, 4, 4, texels, 0, 0, GL_RGB);
            return id;
        }

        static void bindunit(int unit, GLuint tex)
        {
            glActiveTexture_(GL_TEXTURE0_ARB + unit);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, tex);
        }

        static void unbindunit(int unit)
        {
            // The fixed-function path has no units from maxtmus on, so the loops of the callers
            // may run past that count without selecting one.
            if(unit >= maxtmus && !glslpath()) return;
            glActiveTexture_(GL_TEXTURE0_ARB + unit);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
            // The fixed-function path also keeps a combiner per unit, set by setuptmu; without the
            // reset it would carry over into the next draw.
            if(!glslpath()) resettmu(unit);
        }

        // Gives the GL name of the first layer of that type that has a texture, or 0 if there is
        // none. Binding 0 leaves a unit without an image, and drawfixed skips its second unit on
        // it.
        static GLuint layer(Slot &s, int type)
        {
            loopv(s.sts) if(s.sts[i].type == type && s.sts[i].t) return s.sts[i].t->id;
            return 0;
        }

        // Covers the whole viewport, provided fullscreen has set both matrices to identity, so
        // that corners from -1 to 1 are clip coordinates. Texture coordinates follow as (c + 1) /
        // 2, from 0 to 1. They go to units 0 and 1 alike, since each fixed-function unit samples
        // with its own set.
        static void quad()
        {
            glColor4f(1, 1, 1, 1);
            glNormal3f(0, 0, 1);
            glBegin(GL_TRIANGLE_STRIP);
            const float corners[4][2] = { { -1, -1 }, { 1, -1 }, { -1, 1 }, { 1, 1 } };
            for(const auto &c : corners)
            {
                glMultiTexCoord2f_(GL_TEXTURE0_ARB, (c[0] + 1) / 2, (c[1] + 1) / 2);
                glMultiTexCoord2f_(GL_TEXTURE1_ARB, (c[0] + 1) / 2, (c[1] + 1) / 2);
                glVertex3f(c[0], c[1], 0);
            }
            glEnd();
        }

        // The units as the slot's shader samples them: diffuse 0, the
        // lightmap pair 1 and 2, then the slot's further layers in order.
        void drawglsl(int index)
        {
            VSlot &vs = lookupvslot(index, true);
            Slot &s = *vs.slot;
            // A colour of ones and a scroll of zeros are the neutral values: neither tints nor
            // shifts the textures that the test compares.
            setenvparamf("colorparams", SHPARAM_PIXEL, 6, 1, 1, 1, 1);
            setenvparamf("texgenscroll", SHPARAM_VERTEX, 0, 0, 0, 0, 0);
            s.shader->set(s, vs);
            bindunit(0, layer(s, TEX_DIFFUSE));
            bindunit(1, white);
            bindunit(2, up);
            bindunit(3, layer(s, TEX_NORMAL));
            bindunit(4, layer(s, TEX_GLOW));
            glActiveTexture_(GL_TEXTURE0_ARB);
            quad();
        }

        // The fixed-function form: the diffuse texture lit by the colour,
        // and the glow added on the next unit.
        void drawfixed(int index)
        {
            VSlot &vs = lookupvslot(index, true);
            Slot &s = *vs.slot;
            bindunit(0, layer(s, TEX_DIFFUSE));
            // The colour that quad sets is white, so the product is the texture itself: 1 * 128
            // stays 128.
            setuptmu(0, "C * T");
            GLuint glow = layer(s, TEX_GLOW);
            if(glow)
            {
                bindunit(1, glow);
                // P is the result of unit 0. Red becomes 128 + 255, clamped to 255, while green
                // and blue stay at 128 + 0.
                setuptmu(1, "P + T");
            }
            glActiveTexture_(GL_TEXTURE0_ARB);
            quad();
        }

        // Draws the slot on the path in use and returns red, green and blue of the middle pixel.
        // Unit 4 is the highest that either form binds, so the unbinding loop from 4 down covers
        // both, and the next draw starts without leftovers of this one.
        std::vector<unsigned char> draw(int index)
        {
            clearframe();
            fullscreen();
            if(glslpath()) drawglsl(index);
            else drawfixed(index);
            std::vector<unsigned char> centre = pixel(WIDTH / 2, HEIGHT / 2);
            for(int i = 4; i >= 0; i--) unbindunit(i);
            glActiveTexture_(GL_TEXTURE0_ARB);
            return centre;
        }
    };

    // The slack allows for rounding in the shader and the frame buffer: with 3, the values 125 to
    // 131 pass for 128.
    bool near(int value, int expected, int slack = 3) { return abs(value - expected) <= slack; }
}

TEST_F(Drawing, GlowLayerAddsItsColour)
{
    // Each '0' texture opens a new slot and the lettered ones after it join that slot. Slot 0
    // therefore has the glow layer and slot 1 is the same surface without it.
    scriptrun::eval("CAPI.setshader('bumpglowworld')\n"
                    "CAPI.texture('0', 'test/grey.png')\nCAPI.texture('n', 'test/flatnormal.png')\n"
                    "CAPI.texture('g', 'test/redglow.png')\n"
                    "CAPI.setshader('bumpworld')\n"
                    "CAPI.texture('0', 'test/grey.png')\nCAPI.texture('n', 'test/flatnormal.png')\n");
    ASSERT_EQ(slots.length(), 2);
    std::vector<unsigned char> glowing = draw(0), plain = draw(1);
    // Grey 128 lit by a white lightmap along the surface normal; the red
    // glow of 255 saturates red and leaves green and blue alone.
    EXPECT_TRUE(near(plain[0], 128) && near(plain[1], 128) && near(plain[2], 128))
        << int(plain[0]) << " " << int(plain[1]) << " " << int(plain[2]);
    // No slack is needed here, because the sum lies far above 255 and is clamped.
    EXPECT_EQ(glowing[0], 255);
    EXPECT_TRUE(near(glowing[1], 128) && near(glowing[2], 128)) << int(glowing[1]) << " " << int(glowing[2]);
}

TEST_F(Drawing, TwoPostProcessingPassesInvertThenHalve)
{
    // The doubled backslash matters: Lua receives \n inside its string and turns it into the line
    // break that must end the #extension directive, while the single \n separates the Lua
    // statements. The last call names a shader that was not defined and adds no pass, so the count
    // stays 2.
    scriptrun::eval("CAPI.shader(4, 'testinvert', 'void main(void) { gl_Position = gl_Vertex; gl_TexCoord[0] = gl_MultiTexCoord0; }', "
                    "'#extension GL_ARB_texture_rectangle : enable\\nuniform sampler2DRect tex0;\\n"
                    "void main(void) { gl_FragColor = vec4(1.0) - texture2DRect(tex0, gl_TexCoord[0].xy); }')\n"
                    "CAPI.shader(4, 'testhalve', 'void main(void) { gl_Position = gl_Vertex; gl_TexCoord[0] = gl_MultiTexCoord0; }', "
                    "'#extension GL_ARB_texture_rectangle : enable\\nuniform sampler2DRect tex0;\\n"
                    "void main(void) { gl_FragColor = 0.5*texture2DRect(tex0, gl_TexCoord[0].xy); }')\n"
                    // The first pass writes a half-size texture into bind 1.
                    "CAPI.addpostfx('testinvert', 1, 1, '0')\n"
                    "CAPI.addpostfx('testhalve', 0, 0, '1')\n"
                    "CAPI.addpostfx('nosuchpostfx', 0, 0, '0')\n");
    if(!hasTR) GTEST_SKIP() << "post-processing needs rectangle textures";
    EXPECT_EQ(numpostfxpasses(), 2);
    fullscreen();
    glViewport(0, 0, WIDTH, HEIGHT);
    // The clear colour is given as a fraction of 255 so that red reads back as 200, which the path
    // without GLSL compares exactly.
    glClearColor(200 / 255.0f, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderpostfx();
    std::vector<unsigned char> p = pixel(WIDTH / 2, HEIGHT / 2);
    // Without the GLSL path the passes do not run and the frame stays as it was cleared.
    if(glslpath())
    {
        // 200 inverted is 55, halved 27.5; 0 inverted is 255, halved 127.5.
        EXPECT_TRUE(near(p[0], 28, 2) && near(p[1], 128, 2) && near(p[2], 128, 2))
            << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
    else EXPECT_TRUE(p[0] == 200 && p[1] == 0 && p[2] == 0);
    setpostfx("", 0, 0, 0, 0);
    EXPECT_EQ(numpostfxpasses(), 0);
}

// Draws a texture of one colour through the shader and compares the bytes read back with the
// recorder's fixed-point results. One colour throughout makes the exact sampling position
// irrelevant.
TEST_F(Drawing, MovieShaderWritesYuvIntoTheFirstThreeBytes)
{
    if(!glslpath() || !hasTR) GTEST_SKIP() << "the movie shader needs the GLSL path and rectangle textures";
    Shader *s = lookupshaderbyname("movieyuv");
    ASSERT_TRUE(s);
    uchar texels[4 * 4 * 3];
    loopi(16) texels[3 * i] = 200, texels[3 * i + 1] = 100, texels[3 * i + 2] = 50;
    GLuint tex;
    glGenTextures(1, &tex);
    createtexture(tex, 4, 4, texels, 3, 0, GL_RGB, GL_TEXTURE_RECTANGLE_ARB);
    clearframe();
    fullscreen();
    s->set();
    glActiveTexture_(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, tex);
    glBegin(GL_TRIANGLE_STRIP);
    // Rectangle textures are addressed in texels, so the far edge of the 4 by 4 image is 4 and not
    // 1.
    glTexCoord2f(0, 0); glVertex2f(-1, -1);
    glTexCoord2f(4, 0); glVertex2f(1, -1);
    glTexCoord2f(0, 4); glVertex2f(-1, 1);
    glTexCoord2f(4, 4); glVertex2f(1, 1);
    glEnd();
    uchar bgra[4];
    // In BGRA order byte 0 is the blue output, so the shader delivers Y in blue, U in green and V
    // in red.
    glReadPixels(WIDTH / 2, HEIGHT / 2, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    glDeleteTextures(1, &tex);
    // The recorder's own fixed-point forms for a block of one colour:
    // Y = (1052 R + 2065 G + 401 B + 65536) >> 12 = 122.67, U over the block
    // sums = 91.2, V = 175.5.
    EXPECT_TRUE(near(bgra[0], 122, 1)) << int(bgra[0]);
    EXPECT_TRUE(near(bgra[1], 91, 1)) << int(bgra[1]);
    EXPECT_TRUE(near(bgra[2], 175, 1)) << int(bgra[2]);
}
