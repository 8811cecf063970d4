// The view volume in real frames: a cube's class (fully in view, cut by a
// plane, beyond the fog, outside) worked out from the camera's angles, and
// what that means for the frame: only arrays in view and not fogged away
// are drawn. The visibility sets hide what their record says, and a view
// without culling takes every array.
#include "cullworld.h"
#include "pvs.h"
#include "pvsview.h"
#include "rendercull.h"
#include "renderer.h"
#include "renderframe.h"
#include "renderdata.h"
#include "vtxarray.h"
#include "localplayer.h"
#include "octa.h"

namespace
{
    using namespace cullworld;

    struct cullingtest : culltest
    {
        int oldfog = 0;

        void SetUp() override
        {
            culltest::SetUp();
            oldfog = fog;
        }

        void TearDown() override
        {
            fog = oldfog;
            clearpvs();
            setviewcell(vec(0, 0, 0));
            culltest::TearDown();
        }

        static bool listed(const vtxarray *va)
        {
            for(const vtxarray *v = visibleva; v; v = v->next) if(v == va) return true;
            return false;
        }
    };

    // The camera at (512, 256, 512) looks along +y with a horizontal field
    // of view of 90 degrees: the side planes are x - 512 = +-(y - 256) and
    // the vertical ones z - 512 = +-0.75 (y - 256); the near plane lies at
    // y = 256.54 and the fog is measured from it.
    TEST_F(cullingtest, acubesclassfollowstheplanesandthefog)
    {
        struct cube
        {
            const char *name;
            int x, y, z, fog, vfc;
        } cubes[] = {
            // x 448..512 at y 512..576: at most 64 / 256 off the axis.
            { "ahead", 448, 512, 448, 4000, VFC_FULL_VISIBLE },
            // x 192..256 at y 512..576: the left plane runs from x 256 at
            // y 512 to x 192 at y 576, through the cube.
            { "across the left plane", 192, 512, 448, 4000, VFC_PART_VISIBLE },
            { "left of the view", 0, 512, 448, 4000, VFC_NOT_VISIBLE },
            { "behind", 448, 128, 448, 4000, VFC_NOT_VISIBLE },
            // y 640..704 lies 383.46..447.46 beyond the near plane.
            { "beyond the fog", 448, 640, 448, 300, VFC_FOGGED },
            { "across the fog", 448, 640, 448, 400, VFC_PART_VISIBLE },
            { "before the fog", 448, 640, 448, 460, VFC_FULL_VISIBLE },
        };
        for(const cube &c : cubes)
        {
            SCOPED_TRACE(c.name);
            emptyworld(10);
            solid(c.x, c.y, c.z, 64, RED);
            allchanged(false);
            vtxarray *va = arrayof(c.x, c.y, c.z);
            ASSERT_NE(va, nullptr);
            fog = c.fog;
            place(vec(512, 256, 512), 0);
            std::vector<uchar> f = frame();
            EXPECT_EQ(va->curvfc, c.vfc);
            bool drawn = c.vfc == VFC_FULL_VISIBLE || c.vfc == VFC_PART_VISIBLE;
            EXPECT_EQ(listed(va), c.vfc != VFC_NOT_VISIBLE) << "fogged arrays stay listed for the fogged pass";
            EXPECT_EQ(tinted(f, RED) > 0, drawn);
            EXPECT_EQ(vavisible, c.vfc == VFC_NOT_VISIBLE ? 0 : 1);
            // The sphere around the cube agrees where it is clear-cut.
            int sphere = isvisiblesphere(1, vec(c.x + 32, c.y + 32, c.z + 32));
            if(c.vfc == VFC_FULL_VISIBLE || c.vfc == VFC_FOGGED)
            {
                EXPECT_EQ(sphere, c.vfc);
            }
            EXPECT_EQ(isvisiblebox(va->o, ivec(va->o).add(va->size)), c.vfc) << "the same cube as a box";
            EXPECT_EQ(isfoggedcube(va->o, va->size), c.vfc >= VFC_FOGGED);
            EXPECT_EQ(ishiddencube(va->o, va->size), c.vfc == VFC_NOT_VISIBLE);
        }
    }

    // The planes over part of the screen, and mirrored at a height: a cube
    // at x 640..704, 256..320 ahead (world +x shows on the left: screen x
    // -128 / 320 .. -192 / 256, that is -0.4 .. -0.75) leaves the view
    // narrowed to x -0.25..0.25, while the one ahead at x 480..544 (within
    // +-0.125) stays. That one, at eye height, stays in a view mirrored at
    // the eye's height (its mirror image is itself) and leaves one mirrored
    // at 200 (its image lies 600 below). Saving and restoring brings the
    // whole view back.
    TEST_F(cullingtest, planesoverpartofthescreenandmirrored)
    {
        place(vec(512, 256, 512), 0);
        frame();
        ivec side(640, 512, 480), ahead(480, 512, 480);
        ASSERT_EQ(isvisiblecube(side, 64), VFC_FULL_VISIBLE);
        ASSERT_EQ(isvisiblecube(ahead, 64), VFC_FULL_VISIBLE);
        savevfcP();
        setvfcP(-1, vec(-0.25f, -1, -1), vec(0.25f, 1, 1));
        EXPECT_EQ(isvisiblecube(side, 64), VFC_NOT_VISIBLE);
        EXPECT_EQ(isvisiblecube(ahead, 64), VFC_FULL_VISIBLE);
        setvfcP(512);
        EXPECT_EQ(isvisiblecube(ahead, 64), VFC_FULL_VISIBLE);
        setvfcP(200);
        EXPECT_EQ(isvisiblecube(ahead, 64), VFC_NOT_VISIBLE);
        restorevfcP();
        EXPECT_EQ(isvisiblecube(side, 64), VFC_FULL_VISIBLE);
    }

    // A record that hides root octant 1 (x >= 512, y < 512, z < 512) from
    // the one view cell that covers the whole world: the red cube there is
    // neither listed nor drawn; the green one in octant 0 is. With pvs 0
    // nothing is hidden.
    TEST_F(cullingtest, thevisibilitysetshidewhattheirrecordsays)
    {
        solid(576, 256, 128, 64, RED);
        solid(320, 256, 128, 64, GREEN);
        allchanged(false);
        vtxarray *red = arrayof(576, 256, 128), *green = arrayof(320, 256, 128);
        ASSERT_TRUE(red && green);
        // No water bytes, one node of eight leaves: child 1 all hidden.
        const uchar record[9] = { 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 };
        pvsdata &d = pvs.add();
        d.offset = 0;
        d.len = sizeof(record);
        loopi(int(sizeof(record))) pvsbuf.add(record[i]);
        viewcells = new viewcellnode;
        loopi(8) viewcells->children[i].pvs = 0;

        struct setting
        {
            int usepvs;
            bool redhidden;
        } settings[] = { { 1, true }, { 0, false } };
        for(const setting &s : settings)
        {
            SCOPED_TRACE(s.usepvs ? "pvs 1" : "pvs 0");
            usepvs = s.usepvs;
            // The camera set-up picks the view cell of the camera.
            place(vec(448, 100, 160), 0);
            dynent *oldplayer = player;
            player = &cam;
            recomputecamera();
            player = oldplayer;
            ASSERT_EQ(camera1, &cam);
            std::vector<uchar> f = frame();
            EXPECT_EQ(listed(red), !s.redhidden);
            EXPECT_EQ(red->curvfc >= PVS_FULL_VISIBLE, s.redhidden);
            EXPECT_EQ(count(f, RED) > 0, !s.redhidden);
            EXPECT_TRUE(listed(green));
            EXPECT_GT(count(f, GREEN), 0);
            EXPECT_EQ(pvsoccluded(ivec(600, 10, 10), ivec(8, 8, 8)), s.redhidden);
            EXPECT_FALSE(pvsoccluded(ivec(10, 10, 10), ivec(8, 8, 8)));
            // A box across octants 0 and 1 is only partly hidden.
            EXPECT_FALSE(pvsoccluded(ivec(500, 10, 10), ivec(24, 8, 8)));
        }
        usepvs = 1;
        // Outside the world there is no view cell: nothing is hidden.
        setviewcell(vec(-5, 100, 100));
        EXPECT_FALSE(pvsoccluded(ivec(600, 10, 10), ivec(8, 8, 8)));
        // A record whose inner child lies past its end (the load refuses
        // such records; one made otherwise) hides nothing there.
        pvsbuf[0] = 0xFE;
        pvsbuf[1] = 200;
        setviewcell(vec(448, 100, 160));
        EXPECT_FALSE(pvsoccluded(ivec(10, 10, 10), ivec(8, 8, 8)));
        EXPECT_FALSE(pvsoccluded(ivec(10, 10, 10), ivec(600, 8, 8)));
        EXPECT_TRUE(pvsoccluded(ivec(600, 10, 10), ivec(8, 8, 8)));
    }

    // Cube-map and minimap views take every array, nearest or not, in
    // reverse creation order, at distance 0.
    TEST_F(cullingtest, aviewwithoutcullingtakeseveryarray)
    {
        solid(448, 512, 448, 64, RED);
        solid(448, 128, 448, 64, GREEN);
        allchanged(false);
        place(vec(512, 256, 512), 0);
        frame();
        readmatrices();
        visiblecubes(false);
        std::vector<const vtxarray *> want;
        loopvrev(valist) want.push_back(valist[i]);
        std::vector<const vtxarray *> got;
        for(const vtxarray *va = visibleva; va; va = va->next)
        {
            got.push_back(va);
            EXPECT_EQ(va->distance, 0);
            EXPECT_EQ(va->curvfc, VFC_FULL_VISIBLE);
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(isvisiblecube(ivec(0, 0, 0), 64), VFC_FULL_VISIBLE);
    }
}
