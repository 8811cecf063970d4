// The same world frame on the render path KORVEX_SHADERPATH names, with the
// standard shader set loaded as the client loads it: the wall's flat colour
// at the centre, and the front face of a cube over the pixels of the
// perspective formulas.
#include "cameraworld.h"
#include "shaderenv.h"
#include "glcaps.h"
#include "renderer.h"
#include "renderframe.h"
#include "physics.h"
#include "texture.h"
#include "shader.h"
#include "kx_lua.h"
#include "renderdata.h"
#include "localplayer.h"

namespace
{
    using namespace vaworlds;
    const int W = shaderenv::WIDTH, H = shaderenv::HEIGHT;

    struct pathtest : cameraworld::cameratest
    {
        void SetUp() override
        {
            cameratest::SetUp();
            colourslot("<pathtest>", 1, 255, 0, 0);
        }

        void draw(const vec &o, float yaw)
        {
            place(o, yaw);
            shaderenv::drawframe();
        }

        static bool isred(int x, int y)
        {
            std::vector<unsigned char> p = shaderenv::pixel(x, y);
            return p[0] > 250 && p[1] < 5 && p[2] < 5;
        }
    };

    TEST_F(pathtest, thewallinfrontshowsitscolour)
    {
        const char *wanted = getenv("KORVEX_SHADERPATH");
        if(wanted && atoi(wanted) == 1)
        {
            ASSERT_TRUE(shaderenv::glslpath()) << "the GLSL path was asked for";
        }
        for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64) solid(x, 512, z, 64, 1);
        allchanged(false);
        draw(vec(512, 300, 512), 0);
        std::vector<unsigned char> c = shaderenv::pixel(W / 2, H / 2);
        EXPECT_TRUE(isred(W / 2, H / 2)) << (shaderenv::glslpath() ? "GLSL: " : "fixed-function: ")
                                         << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
    }

    // Edge 64 at 64 units with a horizontal field of view of 90 degrees in a
    // square window: half the edge over the distance is 0.5 of the half
    // width, 16 of 32 pixels each way, so columns and rows 16..47.
    TEST_F(pathtest, acubecoverstheextentoftheprojection)
    {
        solid(448, 512, 448, 64, 1);
        allchanged(false);
        fov = 90;
        draw(vec(480, 448, 480), 0);
        cameraworld::extent e = cameraworld::pixelextent(W, H, [&](int x, int y) { return isred(x, y); });
        EXPECT_NEAR(e.minx, 16, 1);
        EXPECT_NEAR(e.maxx, 47, 1);
        EXPECT_NEAR(e.miny, 16, 1);
        EXPECT_NEAR(e.maxy, 47, 1);
    }

    // Where no geometry lies the frame shows the sky, whatever the window
    // held before: a frame leaves nothing of an earlier one. The fixture
    // sky is one flat colour on all six sides; a single cube ahead keeps
    // its colour.
    TEST_F(pathtest, wherenothingisdrawntheframeshowsthesky)
    {
        for(const char *side : { "lf", "rt", "ft", "bk", "dn", "up" })
            shaderenv::solidimage(std::string("greysky_") + side + ".png", 4, 4, 0x80, 0x99, 0xB3);
        ASSERT_TRUE(lua::engine.exec_discard("CAPI.setvar('skybox', 'test/greysky')"));
        solid(448, 512, 448, 64, 1);
        allchanged(false);
        fov = 90;
        place(vec(480, 448, 480), 0);
        glViewport(0, 0, W, H);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        curfov = fov;
        gl_drawframe(W, H);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_TRUE(isred(W / 2, H / 2));
        const int corners[4][2] = { { 1, 1 }, { W - 2, 1 }, { 1, H - 2 }, { W - 2, H - 2 } };
        for(const auto &c : corners)
            EXPECT_EQ(shaderenv::pixel(c[0], c[1]), std::vector<unsigned char>({ 0x80, 0x99, 0xB3 })) << c[0] << " " << c[1];
    }

    // With 33 units of sensitivity a count turns by one degree. The script's
    // "do_mousemove" gets both deltas and answers with a table; an answer
    // that is not a table leaves the raw deltas, a table without a yaw turns
    // nothing.
    TEST_F(pathtest, mouselookgoesthroughthescripthook)
    {
        float oldsens = sensitivity, oldscale = sensitivityscale, oldaccel = mouseaccel;
        sensitivity = 33;
        sensitivityscale = 1;
        mouseaccel = 0;
        cam.yaw = 100;
        cam.pitch = 0;
        ASSERT_TRUE(lua::engine.exec_discard("do_mousemove = nil"));
        mousemove(10, 0);
        EXPECT_FLOAT_EQ(cam.yaw, 110);

        ASSERT_TRUE(lua::engine.exec_discard("function do_mousemove(y, p) return { yaw = y * 2, pitch = p } end"));
        mousemove(10, -5);
        EXPECT_FLOAT_EQ(cam.yaw, 130);
        EXPECT_FLOAT_EQ(cam.pitch, 5);

        ASSERT_TRUE(lua::engine.exec_discard("function do_mousemove(y, p) return 7 end"));
        mousemove(10, 0);
        EXPECT_FLOAT_EQ(cam.yaw, 140) << "a non-table answer falls back to the raw deltas";

        ASSERT_TRUE(lua::engine.exec_discard("function do_mousemove(y, p) return {} end"));
        mousemove(10, 0);
        EXPECT_FLOAT_EQ(cam.yaw, 140);

        ASSERT_TRUE(lua::engine.exec_discard("function do_mousemove(y, p) return { yaw = 300 } end"));
        mousemove(1, 0);
        EXPECT_FLOAT_EQ(cam.yaw, 80) << "the yaw wraps into 0..360";
        EXPECT_FLOAT_EQ(cam.pitch, 5);

        lua::engine.exec_discard("do_mousemove = nil");
        sensitivity = oldsens;
        sensitivityscale = oldscale;
        mouseaccel = oldaccel;
    }

    // Zooming in over zoominvel milliseconds: half way through the field of
    // view lies half way between fov and zoomfov; afterwards it stays at
    // zoomfov; zooming out from there comes back and ends the zoom.
    TEST_F(pathtest, zoomanimatesthefieldofview)
    {
        int oldmillis = totalmillis, oldin = zoominvel, oldout = zoomoutvel, oldzoomfov = zoomfov;
        fov = 100;
        zoomfov = 40;
        zoominvel = 200;
        zoomoutvel = 0;
        totalmillis = 10000;
        lua::engine.exec_discard("zoom = 1");
        ASSERT_EQ(zoom, 1);
        totalmillis = 10100;
        computezoom();
        EXPECT_FLOAT_EQ(curfov, 70);
        totalmillis = 10300;
        computezoom();
        EXPECT_FLOAT_EQ(curfov, 70) << "the last value stays once the time has run out";
        zoom = 0;
        computezoom();
        EXPECT_FLOAT_EQ(curfov, 100);
        zoominvel = 0;
        lua::engine.exec_discard("zoom = 1");
        computezoom();
        EXPECT_FLOAT_EQ(curfov, 40) << "without a transition time the view jumps";
        lua::engine.exec_discard("zoom = -1");
        computezoom();
        EXPECT_FLOAT_EQ(curfov, 100);
        computezoom();
        EXPECT_EQ(zoom, 0);
        disablezoom();
        totalmillis = oldmillis;
        zoominvel = oldin;
        zoomoutvel = oldout;
        zoomfov = oldzoomfov;
    }

    // thirdperson 2 detaches the camera: it takes the player's orientation
    // once and keeps its own afterwards; thirdperson 0 is the player's view.
    TEST_F(pathtest, adetachedcamerakeepsitsownorientation)
    {
        dynent body;
        dynent *oldplayer = player;
        player = &body;
        body.o = vec(512, 512, 512);
        body.yaw = 30;
        lua::engine.exec_discard("thirdperson = 2");
        recomputecamera();
        ASSERT_NE(camera1, player);
        EXPECT_TRUE(detachedcamera);
        EXPECT_FLOAT_EQ(camera1->yaw, 30);
        body.yaw = 60;
        recomputecamera();
        EXPECT_FLOAT_EQ(camera1->yaw, 30) << "a detached camera keeps its orientation";
        lua::engine.exec_discard("thirdperson = 0");
        recomputecamera();
        EXPECT_EQ(camera1, player);
        EXPECT_FALSE(detachedcamera);
        player = oldplayer;
        camera1 = &cam;
    }
}
