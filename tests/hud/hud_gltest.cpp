// The HUD over a world frame on the render path KORVEX_SHADERPATH names,
// judged by where the HUD's own formulas put things on a 64 x 64 screen: the
// crosshair centred with its size in 1/900 of the width, the scripts'
// rectangles over the world, the editor's outline on the edges of a cube of
// known extent; and what a crosshair name outside the data tree, a missing
// crosshair file and a map model without its entity do to the frame.
#include "cameraworld.h"
#include "shaderenv.h"
#include "stdoutcapture.h"
#include "glcaps.h"
#include "renderer.h"
#include "renderframe.h"
#include "renderpasses.h"
#include "physics.h"
#include "texture.h"
#include "shader.h"
#include "kx_lua.h"
#include "octaedit.h"
#include "client_system.h"
#include "entities.h"
#include "vtxarray.h"
#include "ui.h"
#include "editentry.h"

#include <cmath>

namespace
{
    using namespace vaworlds;
    using cameraworld::cameratest;
    const int W = shaderenv::WIDTH, H = shaderenv::HEIGHT;
    typedef std::vector<unsigned char> rgb;

    struct hudtest : cameratest
    {
        int oldmenu = 0, oldcrosshairsize = 0;

        void SetUp() override
        {
            cameratest::SetUp();
            // A world is running: the main menu is down.
            oldmenu = gui::mainmenu;
            gui::mainmenu = 0;
            // The data tree's own crosshair would cover the centre: none
            // unless a test sizes one.
            oldcrosshairsize = crosshairsize;
            crosshairsize = 0;
            colourslot("<hudtest>", 1, 255, 0, 0);
            setcrosshair(nullptr);
            shaderenv::clearconsole();
        }

        void TearDown() override
        {
            gui::mainmenu = oldmenu;
            crosshairsize = oldcrosshairsize;
            setcrosshair(nullptr);
            ClientSystem::cleanupHUD();
            cameratest::TearDown();
        }

        // The script variable the crosshair file is named by; null for none.
        static void setcrosshair(const char *name)
        {
            std::string code = name ? std::string("CAPI.newvar(\"crosshair\", 2, \"") + name + "\", true) "
                                      "CAPI.setvar(\"crosshair\", \"" + name + "\")"
                                    : "if CAPI.varexists(\"crosshair\") then CAPI.setvar(\"crosshair\", \"\") end";
            ASSERT_TRUE(lua::engine.exec_discard(code.c_str()));
        }

        // A red wall of slot 1 across the view ahead of a camera at (512, 300, 512).
        void wallahead()
        {
            for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64) solid(x, 512, z, 64, 1);
            allchanged(false);
            place(vec(512, 300, 512), 0);
        }

        void draw(int w = W, int h = H)
        {
            shaderenv::drawframe(w, h);
        }

        static bool isred(const rgb &p) { return p[0] > 250 && p[1] < 5 && p[2] < 5; }
        static bool iswhite(const rgb &p) { return p[0] > 250 && p[1] > 250 && p[2] > 250; }
        static bool isgreen(const rgb &p) { return p[1] > 200 && p[0] < 60 && p[2] < 60; }

        static int countlines(const std::string &text, const std::string &words)
        {
            int n = 0;
            for(size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) n++;
            return n;
        }
    };

    // The player who takes edit mode logs in before the world is made.
    typedef editentry::loggedin<hudtest> hudedit;

    // The crosshair is a square crosshairsize * w / 900 wide centred on the
    // screen: a pixel is covered when its centre x + 0.5 lies inside
    // [w/2 - size/2, w/2 + size/2). Over the red wall it shows white.
    TEST_F(hudtest, thecrosshairiscentredwithitssize)
    {
        std::string name = "data/" + shaderenv::solidimage("cross.png", 8, 8, 255, 255, 255);
        setcrosshair(name.c_str());
        wallahead();
        for(int size : { 50, 20, 36 })
        {
            crosshairsize = size;
            draw();
            float half = size * W / 900.0f / 2, lo = W / 2.0f - half, hi = W / 2.0f + half;
            loop(x, W)
            {
                bool inside = x + 0.5f >= lo && x + 0.5f < hi;
                EXPECT_EQ(iswhite(shaderenv::pixel(x, H / 2)), inside) << "size " << size << ", column " << x;
                EXPECT_EQ(iswhite(shaderenv::pixel(W / 2, x)), inside) << "size " << size << ", row " << x;
                if(!inside) { EXPECT_TRUE(isred(shaderenv::pixel(x, H / 2))) << "the world shows around it, column " << x; }
            }
        }
    }

    // A crosshair name that climbs out of the data tree is never opened, and
    // a file that is missing is looked for once: each is reported once,
    // however many frames ask for it, and the frame goes on without it.
    TEST_F(hudtest, badcrosshairnamesarereportedonceandnotdrawn)
    {
        struct { const char *name, *report; } cases[] =
        {
            { "../../../etc/passwd", "leaves the data tree" },
            { "/etc/passwd", "leaves the data tree" },
            { "data/hudtest/nosuchcrosshair.png", "could not be loaded" },
        };
        wallahead();
        crosshairsize = 50;
        for(auto &c : cases)
        {
            setcrosshair(c.name);
            shaderenv::clearconsole();
            loopi(5) draw();
            std::string console = shaderenv::console();
            EXPECT_EQ(countlines(console, c.report), 1) << c.name << ":\n" << console;
            EXPECT_TRUE(isred(shaderenv::pixel(W / 2, H / 2))) << c.name << ": something drawn at the centre";
        }
    }

    // The scripts' HUD queue is drawn over the finished world: a rectangle
    // given by centre (0.5, 0.5) and size (0.5, 0.25) on a square screen
    // spans x 0.25..0.75 and y 0.375..0.625, columns 16..47 and rows 24..39;
    // its colour bytes count over 256, so blue 255 shows as 254.
    TEST_F(hudtest, thescriptrectangleliesoverthewall)
    {
        wallahead();
        ClientSystem::addHUDRect(0.5f, 0.5f, -0.5f, -0.25f, 0x0000FF, 1);
        draw();
        loop(y, H) loop(x, W)
        {
            rgb p = shaderenv::pixel(x, y);
            bool inside = x >= 16 && x <= 47 && y >= 24 && y <= 39;
            if(inside) EXPECT_TRUE(p[0] < 5 && p[1] < 5 && std::abs(p[2] - 254) <= 1) << x << "," << y << ": " << int(p[2]);
            else if(y != H / 2 && x != W / 2) { EXPECT_TRUE(isred(p)) << x << "," << y; }
        }
    }

    // In edit mode the outline follows the edges of the geometry in view:
    // the cube of edge 64 at 64 units with a field of view of 90 covers
    // columns and rows 16..47, so its left and right edges run down
    // columns 16 and 47; inside, away from both diagonals of its face, the
    // face keeps its colour. Outside edit mode no line is drawn.
    TEST_F(hudedit, theoutlinerunsalongthecubesedgesineditmode)
    {
        solid(448, 512, 448, 64, 1);
        allchanged(false);
        fov = 90;
        place(vec(480, 448, 480), 0);
        int oldcolour = outlinecolour;
        outlinecolour = 0x00FF00;
        auto edge = [](int x0, int y) { for(int x = x0 - 1; x <= x0 + 1; x++) if(isgreen(shaderenv::pixel(x, y))) return true; return false; };
        for(bool edit : { true, false })
        {
            ASSERT_TRUE(user.edit(edit));
            draw();
            for(int y : { 22, 28, 36, 42 })
            {
                EXPECT_EQ(edge(16, y), edit) << "left edge, row " << y << (edit ? "" : " outside edit mode");
                EXPECT_EQ(edge(47, y), edit) << "right edge, row " << y << (edit ? "" : " outside edit mode");
            }
            EXPECT_TRUE(isred(shaderenv::pixel(32, 21))) << "inside the face";
        }
        outlinecolour = oldcolour;
    }

    // A map-model group in view whose entity has no logic entity: the two
    // report lines are logged, nothing is drawn for it, and the rest of the
    // frame is whole.
    TEST_F(hudtest, amapmodelwithoutitsentityisskipped)
    {
        wallahead();
        extentity *e = new extentity;
        e->type = ET_MAPMODEL;
        e->o = vec(512, 480, 512);
        entities::storage.add(e);
        int id = entities::storage.length() - 1;
        octaentities group(ivec(448, 448, 448), 64);
        group.mapmodels.add(id);
        group.bbmin = ivec(500, 470, 500);
        group.bbmax = ivec(524, 490, 524);
        ASSERT_FALSE(valist.empty());
        // Listed under every array, so whichever holds the group's node is in view.
        loopv(valist) valist[i]->mapmodels.add(&group);
        std::string log = capturestdout([&] { draw(); });
        loopv(valist) valist[i]->mapmodels.removeobj(&group);
        entities::storage.pop();
        delete e;
        EXPECT_NE(log.find("Trying to show a missing mapmodel"), std::string::npos) << log;
        EXPECT_TRUE(isred(shaderenv::pixel(W / 2, H / 2)));
        EXPECT_TRUE(isred(shaderenv::pixel(4, 4)));
    }

    // Frames that have little or nothing to show still draw cleanly, HUD
    // included: an empty world, a camera inside solid geometry, a window
    // of one pixel, and a window of none.
    TEST_F(hudedit, degenerateframesdrawwithouterrors)
    {
        struct { bool world; vec o; int w, h; } cases[] =
        {
            { false, vec(512, 512, 512), W, H },
            { true, vec(512, 540, 512), W, H },
            { true, vec(512, 300, 512), 1, 1 },
            { true, vec(512, 300, 512), 0, 0 },
        };
        ASSERT_TRUE(user.edit(true));
        for(auto &c : cases)
        {
            emptyworld(10);
            if(c.world) wallahead();
            place(c.o, 0);
            draw(c.w, c.h);
        }
    }

    // The medium the camera is in, down a water column whose top is at 512:
    // the fog surface lies 1.1 below it. Deep down the fog is full; within a
    // unit of the surface it thins in proportion; above surface + 1 the
    // camera counts as in the air above. A column up to the top of the world
    // takes the world's size as its top.
    TEST_F(hudtest, themediumfollowsthewatercolumn)
    {
        auto water = [](int top) { for(int z = 0; z < top; z += 64) cellat(512, 512, z, 64).material = MAT_WATER; };
        struct { int top; float z; int fogmat, abovemat; float fogblend; } cases[] =
        {
            { 512, 400, MAT_WATER, MAT_AIR, 1 },
            { 512, 511.4f, MAT_WATER, MAT_AIR, 512 - 1.1f + 1 - 511.4f },
            { 512, 511.95f, MAT_AIR, MAT_AIR, 1 },
            { 1024, 1000, MAT_WATER, MAT_AIR, 1 },
            { 1024, 1023.5f, MAT_WATER, MAT_AIR, 1024 - 1.1f + 1 - 1023.5f },
        };
        for(auto &c : cases)
        {
            emptyworld(10);
            water(c.top);
            framemedium m = findmedium(vec(540, 540, c.z));
            EXPECT_EQ(m.fogmat, c.fogmat) << "z " << c.z;
            EXPECT_EQ(m.abovemat, c.abovemat) << "z " << c.z;
            EXPECT_NEAR(m.fogblend, c.fogblend, 1e-3f) << "z " << c.z;
        }
        emptyworld(10);
        framemedium air = findmedium(vec(540, 540, 400));
        EXPECT_EQ(air.fogmat, MAT_AIR);
        EXPECT_EQ(air.causticspass, 0);
    }

    // The world's matrices as the frame left them, for drawing into the
    // view after it.
    static void worldview()
    {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projmatrix.v);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(mvmatrix.v);
        glEnable(GL_DEPTH_TEST);
    }

    // From the middle of a world that is empty but for a small cube in each
    // of its corners, every direction ends on the world's side, which every
    // root array holds as sky. Looking towards a point on the side y = 1024
    // near the far corner (whose cube keeps that array in view), the screen
    // centre shows the sky; each array's sky indices count a third as
    // triangles, and the faces open all six sides of the sky box. A world
    // that is solid throughout has no sky to draw.
    TEST_F(hudtest, theskyfacesfilltheviewofanemptyworld)
    {
        loopi(8) solid(i & 1 ? 1008 : 0, i & 2 ? 1008 : 0, i & 4 ? 1008 : 0, 16, 1);
        allchanged(false);
        vec o(512, 512, 512), dir = vec(1000, 1016, 900).sub(o);
        float yaw, pitch;
        vectoyawpitch(dir, yaw, pitch);
        place(o, yaw, pitch);
        draw();
        worldview();
        if(notextureshader) notextureshader->set();
        glDisable(GL_TEXTURE_2D);
        glColor3ub(0, 0, 255);
        glClear(GL_DEPTH_BUFFER_BIT);
        int before = xtraverts;
        EXPECT_TRUE(rendersky());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_GT(renderedsky, 0);
        EXPECT_EQ(xtraverts - before, renderedsky / 3);
        EXPECT_EQ(renderedskyfaces, 0x3F);
        for(int y : { H / 2 - 2, H / 2 + 2 }) for(int x : { W / 2 - 2, W / 2 + 2 })
        {
            rgb p = shaderenv::pixel(x, y);
            EXPECT_TRUE(p[0] < 5 && p[1] < 5 && p[2] > 250) << x << "," << y;
        }

        freeocta(worldroot);
        worldroot = newcubes(F_SOLID, MAT_AIR);
        allchanged(false);
        draw();
        EXPECT_FALSE(rendersky());
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        glEnable(GL_TEXTURE_2D);
    }

    // The blend brush lays its colour (192 blue, alpha 64 of 255) over the
    // faces of the arrays its world rectangle overlaps: over red that is
    // blue 192 plus red kept at 1 - 64/255. A rectangle that only touches
    // the arrays' cubes at their edge draws nothing.
    TEST_F(hudtest, theblendbrushtintsthefacesunderitsrectangle)
    {
        solid(448, 512, 448, 64, 1);
        allchanged(false);
        fov = 90;
        place(vec(480, 448, 480), 0);
        ImageData white(4, 4, 3);
        memset(white.data, 255, 4 * 4 * 3);
        Texture *brush = newtexture(nullptr, "<hudtest>brush", white, 3, false);
        struct { float x, y, w, h; bool tinted; } cases[] =
        {
            { 448, 512, 64, 64, true },
            { 0, 0, 1024, 1024, true },
            { 0, 0, 0, 1024, false },
            { 1024, 0, 0, 0, false },
        };
        for(auto &c : cases)
        {
            draw();
            worldview();
            renderblendbrush(brush->id, c.x, c.y, c.w, c.h);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            rgb p = shaderenv::pixel(W / 2, H / 2);
            int red = int(255 * (1 - 64 / 255.0f) + 0.5f);
            if(c.tinted) EXPECT_TRUE(std::abs(p[0] - red) <= 2 && p[1] < 5 && std::abs(p[2] - 192) <= 2)
                << c.x << " " << c.y << " " << c.w << " " << c.h << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
            else EXPECT_TRUE(isred(p)) << c.x << " " << c.y << " " << c.w << " " << c.h;
        }
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        if(defaultshader) defaultshader->set();
    }

    // Damage lengthens the red screen by the damage clamped to 10..100,
    // 7 ms a point; a hit from a point nearer than 4 units fills the
    // forward arrow of the compass, one from the right (yaw + 90) the arrow
    // two steps on, and a full arrow fades out in damagecompassfade ms.
    TEST_F(hudtest, damagelengthensthescreenandfillsthecompass)
    {
        int oldlast = lastmillis;
        lastmillis = 1000;
        damageblendmillis = 0;
        struct { int damage, until; } screen[] = { { 3, 1070 }, { 500, 1770 }, { 40, 2050 } };
        for(auto &c : screen)
        {
            damageblend(c.damage);
            EXPECT_EQ(damageblendmillis, c.until) << c.damage;
        }
        place(vec(512, 300, 512), 0);
        loopi(8) dcompass[i] = 0;
        damagecompass(500, vec(512, 302, 512));
        EXPECT_FLOAT_EQ(dcompass[0], 1);
        vec right;
        vecfromyawpitch(90, 0, 1, 0, right);
        damagecompass(100, vec(right).mul(100).add(cam.o));
        EXPECT_FLOAT_EQ(dcompass[2], 0.5f);
        int oldcurtime = curtime;
        curtime = damagecompassfade;
        draw();
        EXPECT_EQ(dcompass[0], 0);
        EXPECT_EQ(dcompass[2], 0);
        curtime = oldcurtime;
        damageblendmillis = 0;
        lastmillis = oldlast;
    }
}

