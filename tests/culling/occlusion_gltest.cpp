// Occlusion queries in real frames: an array behind a wall is drawn in the
// frame it comes into view, then skipped once its query has seen fewer than
// oqfrags samples; it comes back when its box is seen again (in the same
// frame with the depth pass, a frame later without it). The pools never
// hand out more than 2048 queries a frame, and without queries everything in
// view is drawn. Arrays kept hidden share their queries in groups, and a
// walk past the wall shows the same pixels with queries as without.
#include "cullworld.h"
#include "glcaps.h"
#include "rendercull.h"
#include "renderer.h"
#include "renderframe.h"
#include "renderdata.h"
#include "vaneeds.h"
#include "vtxarray.h"

namespace
{
    using namespace cullworld;

    // A red wall of 8 x 8 cubes across y = 512..576, and behind it, in the
    // middle, a green cube at y = 768..832, seen from y = -300: the whole
    // wall is in view (its half width 256 against the view's 812 and 609),
    // every array is beyond oqdist (256), so all are queried with or
    // without the depth pass, and the green box, seen through the wall's
    // plane, shrinks to 812 / 1068 of its size there: wholly behind it.
    struct occlusiontest : culltest
    {
        bool oldoq = false;
        int oldzpass = 0, oldfrags = 0, oldgeom = 0, oldwait = 0, oldgroups = 0;
        int walltris = 0, greentris = 0;
        vtxarray *green = nullptr;

        void SetUp() override
        {
            culltest::SetUp();
            oldoq = hasOQ;
            oldzpass = zpass;
            oldfrags = oqfrags;
            oldgeom = oqgeom;
            oldwait = oqwait;
            oldgroups = oqgroups;
        }

        void TearDown() override
        {
            hasOQ = oldoq;
            zpass = oldzpass;
            oqfrags = oldfrags;
            oqgeom = oldgeom;
            oqwait = oldwait;
            oqgroups = oldgroups;
            culltest::TearDown();
        }

        void wallandcube()
        {
            for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64) solid(x, 512, z, 64, RED);
            solid(448, 768, 448, 64, GREEN);
            allchanged(false);
            green = arrayof(448, 768, 448);
            ASSERT_NE(green, nullptr);
            ASSERT_GT(green->texs, 0);
            walltris = greentris = 0;
            loopv(valist)
            {
                if(valist[i] == green) greentris += valist[i]->tris;
                else walltris += valist[i]->tris;
            }
            ASSERT_GT(walltris, 0);
            ASSERT_GT(greentris, 0);
            place(vec(480, -300, 480), 0);
        }
    };

    TEST_F(occlusiontest, anarraybehindawallisskippedfromthesecondframe)
    {
        ASSERT_TRUE(hasOQ) << "the test driver offers occlusion queries";
        for(int depthpass = 0; depthpass <= 1; depthpass++)
        {
            SCOPED_TRACE(depthpass ? "with the depth pass" : "without the depth pass");
            zpass = depthpass;
            wallandcube();
            // Coming into view, nothing is known of it: drawn, in a query.
            frame();
            EXPECT_EQ(vaoccluded, 0);
            EXPECT_EQ(vtris, walltris + greentris);
            EXPECT_EQ(green->occluded, OCCLUDE_NOTHING);
            EXPECT_GT(getnumqueries(), 0);
            // Its query saw nothing: only its box is drawn, under a new query.
            std::vector<uchar> f = frame();
            EXPECT_EQ(vaoccluded, 1);
            EXPECT_EQ(vtris, walltris);
            EXPECT_EQ(count(f, GREEN), 0);
            // The wall's face, 512 wide at 812 away, covers 512 / 812 of
            // the half width 320 on each side of the centre, and as much of
            // the half height 240 over tan(fovy / 2) = 0.75.
            float side = 512.0f / 812 * 320;
            EXPECT_NEAR(count(f, RED), side * side, 4 * side);
            // The HUD's second line counts this frame's queries: one per
            // array, the wall's 64 and the green box.
            int oldmillis = totalmillis;
            char line1[256], line2[256];
            loopi(2)
            {
                totalmillis += 1000;
                statlines(line1, line2, sizeof(line1));
            }
            totalmillis = oldmillis;
            EXPECT_TRUE(strstr(line2, " oq:65 ")) << line2;
            // Hidden twice over: box-occluded.
            frame();
            EXPECT_EQ(vaoccluded, 1);
            EXPECT_EQ(vtris, walltris);
            EXPECT_EQ(green->occluded, OCCLUDE_BB);
            // What the models' box test makes of it: a box inside the
            // array's is hidden, one reaching out of the world is not.
            EXPECT_TRUE(bboccluded(ivec(460, 780, 460), ivec(8, 8, 8)));
            EXPECT_FALSE(bboccluded(ivec(460, 780, 460), ivec(8, 8, 1000)));
        }
    }

    // From above and past the wall (y 600 > 576), 516 units from the green
    // cube, looking down at it: the box query of that frame sees it. With
    // the depth pass the colour pass of the same frame draws it; without,
    // the next frame does.
    TEST_F(occlusiontest, ahiddenarraythatcomesintosightisdrawnagain)
    {
        for(int depthpass = 0; depthpass <= 1; depthpass++)
        {
            SCOPED_TRACE(depthpass ? "with the depth pass" : "without the depth pass");
            zpass = depthpass;
            wallandcube();
            loopi(3) frame();
            ASSERT_EQ(green->occluded, OCCLUDE_BB);
            // Towards the cube's centre (480, 800, 480).
            vec from(480, 600, 1000), to(480, 800, 480);
            place(from, 0, atan2f(to.z - from.z, to.y - from.y) / RAD);
            std::vector<uchar> f = frame();
            if(depthpass) EXPECT_GT(count(f, GREEN), 0);
            else
            {
                EXPECT_EQ(count(f, GREEN), 0);
                f = frame();
                EXPECT_GT(count(f, GREEN), 0);
            }
            EXPECT_EQ(green->occluded, OCCLUDE_NOTHING);
        }
    }

    // Turning away culls the green array; turning back resets what its
    // queries said, so it is drawn in the frame it returns, and skipped
    // again from the next.
    TEST_F(occlusiontest, anarraythatreturnsintoviewisdrawnfirst)
    {
        zpass = 1;
        wallandcube();
        loopi(3) frame();
        ASSERT_EQ(green->occluded, OCCLUDE_BB);
        place(vec(480, -300, 480), 180);
        frame();
        EXPECT_EQ(green->curvfc, VFC_NOT_VISIBLE);
        place(vec(480, -300, 480), 0);
        frame();
        EXPECT_EQ(vtris, walltris + greentris);
        frame();
        EXPECT_EQ(vtris, walltris);
    }

    // A query record that another object owns by now says nothing of this
    // array: it is drawn.
    TEST_F(occlusiontest, aqueryownedbysomethingelseisnottrusted)
    {
        zpass = 0;
        wallandcube();
        loopi(3) frame();
        ASSERT_EQ(green->occluded, OCCLUDE_BB);
        ASSERT_NE(green->query, nullptr);
        int other = 0;
        green->query->owner = &other;
        frame();
        EXPECT_EQ(vtris, walltris + greentris);
        EXPECT_EQ(green->occluded, OCCLUDE_NOTHING);
    }

    // Six cubes behind the wall (the green one of wallandcube among them):
    // four in one 256-cell (x, z 256..512, y 768..1024) and two in others,
    // each an array of its own.
    struct hiddencube
    {
        int x, y, z, colour;
    };
    const hiddencube hiddencubes[] = {
        { 256, 768, 256, GREEN }, { 384, 832, 320, BLUE }, { 448, 768, 448, GREEN }, { 448, 960, 448, BLUE },
        { 576, 960, 576, BLUE }, { 640, 768, 320, GREEN },
    };

    struct groupstest : occlusiontest
    {
        // The wall's triangles are then walltris; green is one of the six.
        void wallandcubes()
        {
            for(const hiddencube &c : hiddencubes) solid(c.x, c.y, c.z, 64, c.colour);
            wallandcube();
            for(const hiddencube &c : hiddencubes)
            {
                vtxarray *va = arrayof(c.x, c.y, c.z);
                ASSERT_NE(va, nullptr);
                if(va != green) walltris -= va->tris;
            }
        }

        // A walk at y = -300 from behind the wall, first sideways to far
        // past its edge (x = 768), then up over its top (z = 768), turned
        // towards the cubes: they come into view one after another, and
        // from above the far cube of a group before the near ones.
        enum { SIDESTEPS = 16, WALKSTEPS = 32 };
        static vec walkstep(int i)
        {
            return i < SIDESTEPS ? vec(480 + i * 80, -300, 480) : vec(480, -300, 480 + (i - SIDESTEPS + 1) * 100);
        }
        void walkto(int i)
        {
            vec o = walkstep(i), to(480, 800, 480);
            place(o, atan2f(o.x - to.x, to.y - o.y) / RAD, atan2f(to.z - o.z, to.y - o.y) / RAD);
        }

        // The frames of the walk, framesper at each step, the last kept.
        std::vector<std::vector<uchar>> walk(int framesper)
        {
            std::vector<std::vector<uchar>> shots;
            loopi(WALKSTEPS)
            {
                walkto(i);
                std::vector<uchar> f;
                loopj(framesper) f = frame();
                shots.push_back(f);
            }
            return shots;
        }
    };

    // Hidden twice over, the arrays behind the wall are queried by their
    // 256-cells: three groups instead of six queries, and still hidden.
    TEST_F(groupstest, hiddenarraysarequeriedingroups)
    {
        for(int depthpass = 0; depthpass <= 1; depthpass++)
        {
            SCOPED_TRACE(depthpass ? "with the depth pass" : "without the depth pass");
            zpass = depthpass;
            oqgroups = 1;
            wallandcubes();
            frame();
            frame();
            EXPECT_EQ(getnumqueries(), 64 + 6) << "the wall's and one each of the hidden";
            loopi(2)
            {
                std::vector<uchar> f = frame();
                EXPECT_EQ(getnumqueries(), 64 + 3);
                EXPECT_EQ(vaoccluded, 6);
                EXPECT_EQ(vtris, walltris);
                EXPECT_EQ(count(f, GREEN) + count(f, BLUE), 0);
            }
            EXPECT_EQ(green->occluded, OCCLUDE_BB);
            oqgroups = 0;
            frame();
            EXPECT_EQ(getnumqueries(), 64 + 6);
            oqgroups = 1;
        }
    }

    // The walk past the wall with queries (groups and all, at oqfrags 1 so
    // that a box that shows any sample counts as seen) and without: the
    // same pixels at every step; with the depth pass in the first frame
    // there, without it from the second (a query's answer is a frame old).
    // The walk starts with every cube hidden and ends with all in sight.
    TEST_F(groupstest, awalkpastthewallshowsthesamepixelswithqueriesaswithout)
    {
        for(int depthpass = 0; depthpass <= 1; depthpass++)
        {
            SCOPED_TRACE(depthpass ? "with the depth pass" : "without the depth pass");
            zpass = depthpass;
            oqfrags = 1;
            oqgeom = 0;
            wallandcubes();
            std::vector<std::vector<uchar>> truth = walk(1);
            oqgeom = 1;
            oqgroups = 1;
            wallandcubes();
            loopi(3) frame();
            ASSERT_EQ(green->occluded, OCCLUDE_BB);
            std::vector<std::vector<uchar>> seen = walk(depthpass ? 1 : 2);
            EXPECT_EQ(count(truth[0], GREEN) + count(truth[0], BLUE), 0);
            EXPECT_EQ(count(truth[SIDESTEPS], GREEN) + count(truth[SIDESTEPS], BLUE), 0);
            EXPECT_GT(count(truth[SIDESTEPS - 1], GREEN), 0);
            EXPECT_GT(count(truth[WALKSTEPS - 1], BLUE), 0);
            int differing = 0;
            loopi(WALKSTEPS) if(seen[i] != truth[i])
            {
                differing++;
                ADD_FAILURE() << "step " << i << ": " << count(truth[i], GREEN) << " green and " << count(truth[i], BLUE)
                              << " blue pixels without queries, " << count(seen[i], GREEN) << " and "
                              << count(seen[i], BLUE) << " with";
            }
            EXPECT_EQ(differing, 0);
        }
    }

    // Without queries (no driver support, oqfrags 0 or oqgeom 0) only the
    // view volume culls: the green cube is drawn frame after frame and no
    // query is handed out.
    TEST_F(occlusiontest, withoutqueriesallinviewisdrawn)
    {
        struct setting
        {
            const char *name;
            bool oq;
            int frags, geom;
        };
        const setting settings[] = {
            { "no driver support", false, 8, 1 },
            { "oqfrags 0", true, 0, 1 },
            { "oqgeom 0", true, 8, 0 },
        };
        for(const setting &s : settings)
        {
            SCOPED_TRACE(s.name);
            hasOQ = s.oq;
            oqfrags = s.frags;
            oqgeom = s.geom;
            for(int depthpass = 0; depthpass <= 1; depthpass++)
            {
                zpass = depthpass;
                wallandcube();
                loopi(3)
                {
                    frame();
                    EXPECT_EQ(vaoccluded, 0);
                    EXPECT_EQ(vtris, walltris + greentris);
                    EXPECT_EQ(getnumqueries(), 0);
                }
            }
        }
    }

    // 3072 cubes, every second cell of a 32 x 6 x 32 block of a world of
    // 2048, each an array of its own, all seen at once from far in front:
    // more arrays than a pool holds. The pool gives out its 2048 and no
    // more; with the depth pass the rest are drawn without one.
    TEST_F(occlusiontest, thepoolshandoutnomorethantheyhold)
    {
        zpass = 1;
        emptyworld(11);
        int cubes = 0;
        loop(x, 32) loop(y, 6) loop(z, 32) if((x + y + z) % 2 == 0)
        {
            solid(x * 64, 1024 + y * 64, z * 64, 64, RED);
            cubes++;
        }
        allchanged(false);
        int textured = 0, tris = 0;
        loopv(valist) if(valist[i]->texs)
        {
            textured++;
            tris += valist[i]->tris;
        }
        ASSERT_EQ(textured, cubes);
        ASSERT_GT(textured, int(MAXQUERY));
        place(vec(1024, -2000, 1024), 0);
        loopi(2)
        {
            frame();
            EXPECT_EQ(vavisible, cubes);
            EXPECT_EQ(getnumqueries(), int(MAXQUERY));
            if(!i)
            {
                EXPECT_EQ(vtris, tris) << "an array without a query is drawn";
            }
        }
    }

    // The pool's own rules, on the driver's queries: 2048 a frame, then
    // none; a flip starts the other pool and forgets its old owners; a
    // query around nothing reads hidden, one around a full-window quad
    // visible, and one never begun visible without a GL error.
    TEST_F(occlusiontest, thepoolsalternateandcountsamples)
    {
        int owners[2];
        flipqueries();
        loopi(MAXQUERY) ASSERT_NE(newquery(&owners[0]), nullptr) << i;
        EXPECT_EQ(newquery(&owners[0]), nullptr);
        EXPECT_EQ(getnumqueries(), int(MAXQUERY));
        occludequery *first = nullptr;
        flipqueries();
        EXPECT_EQ(getnumqueries(), 0);
        occludequery *q = newquery(&owners[1]);
        ASSERT_NE(q, nullptr);
        flipqueries();
        first = newquery(&owners[1]);
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first, q);
        flipqueries();
        EXPECT_EQ(q->owner, nullptr) << "the pool that came round again forgot its owners";
        EXPECT_EQ(first->owner, &owners[1]) << "last frame's pool is left alone";

        oqfrags = 8;
        oqwait = 1;
        occludequery *none = newquery(&owners[0]), *full = newquery(&owners[0]), *unused = newquery(&owners[0]);
        glcontext::clearframe();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        startquery(none);
        endquery(none);
        startquery(full);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glBegin(GL_QUADS);
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glEnd();
        endquery(full);
        EXPECT_TRUE(checkquery(none));
        EXPECT_FALSE(checkquery(full));
        EXPECT_EQ(full->fragments, W * H);
        EXPECT_FALSE(checkquery(unused));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // The count read is kept: oqfrags above it turns the verdict.
        oqfrags = 64;
        EXPECT_FALSE(checkquery(full));
        resetqueries();
        EXPECT_EQ(full->owner, nullptr);
    }

    // Frames that give the queries little or nothing to work with still
    // draw without a GL error: no geometry at all, a camera inside a solid
    // cube (whose array never uses a query), a window of one pixel.
    TEST_F(occlusiontest, oddviewsdrawwithouterrors)
    {
        struct oddview
        {
            const char *name;
            bool geometry;
            vec camera;
            int size;
        } views[] = {
            { "no geometry", false, vec(480, -300, 480), W },
            { "inside solid", true, vec(480, 540, 480), W },
            { "one pixel", true, vec(480, -300, 480), 1 },
        };
        for(const oddview &v : views)
        {
            SCOPED_TRACE(v.name);
            for(int depthpass = 0; depthpass <= 1; depthpass++)
            {
                zpass = depthpass;
                if(v.geometry) wallandcube();
                else
                {
                    emptyworld(10);
                    allchanged(false);
                }
                place(v.camera, 0);
                loopi(3)
                {
                    glViewport(0, 0, v.size, v.size);
                    gl_drawframe(v.size, v.size);
                    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
                }
            }
        }
        glViewport(0, 0, W, H);
    }

    // The faces of a box that a query draws: those the camera sees from
    // outside, or edge-on from their plane; four vertices each.
    TEST_F(occlusiontest, aqueryboxdrawsthefacesturnedtothecamera)
    {
        struct view
        {
            vec camera;
            int faces;
        } views[] = {
            { vec(50, 50, 50), 0 },      // inside
            { vec(-10, 50, 50), 1 },     // beyond -x
            { vec(150, -10, 50), 2 },    // beyond +x and -y
            { vec(150, 150, 150), 3 },   // beyond a corner
            { vec(0, 50, 50), 1 },       // in the -x plane
            { vec(100, 100, 100), 3 },   // on the +x, +y, +z corner
        };
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        for(const view &v : views)
        {
            int before = xtraverts;
            drawbb(ivec(0, 0, 0), ivec(100, 100, 100), v.camera);
            EXPECT_EQ(xtraverts - before, 4 * v.faces) << v.camera.x << " " << v.camera.y << " " << v.camera.z;
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}
