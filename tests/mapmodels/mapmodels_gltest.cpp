// Occlusion queries of map-model groups in real frames on a 64 x 64 window.
// No model loads yet, and the entities here have no logic entity, so every
// drawing of one logs the missing-model report: counting the reports counts
// the map models drawn. A group's query wraps the model renderer's drawing
// of its models, which draws nothing without models, so such a query has
// seen nothing: the next frame leaves the group out and queries its box,
// and the box query decides whether it is drawn again.
#include "cameraworld.h"
#include "shaderenv.h"
#include "stdoutcapture.h"
#include "testworld.h"
#include "glcaps.h"
#include "renderer.h"
#include "renderframe.h"
#include "rendercull.h"
#include "renderpasses.h"
#include "physics.h"
#include "octa.h"
#include "entities.h"

namespace
{
    using namespace vaworlds;
    const int W = shaderenv::WIDTH, H = shaderenv::HEIGHT;
    const char *const REPORT = "Trying to show a missing mapmodel";

    struct mapmodeltest : cameraworld::cameratest
    {
        bool oldoq = false;
        int oldmm = 0, oldfrags = 0;
        std::vector<extentity *> made;

        void SetUp() override
        {
            cameratest::SetUp();
            oldoq = hasOQ;
            oldmm = oqmm;
            oldfrags = oqfrags;
            fov = 90;
            colourslot("<mapmodeltest>", 1, 255, 0, 0);
            place(vec(480, 100, 480), 0);
        }

        void TearDown() override
        {
            hasOQ = oldoq;
            oqmm = oldmm;
            oqfrags = oldfrags;
            cameratest::TearDown();
            for(extentity *e : made)
            {
                entities::storage.removeobj(e);
                delete e;
            }
        }

        // A group of one map-model entity in the 64-cell at o, its models'
        // box the cell less margin on every side; the world's array build
        // lists it under the array that holds the cell.
        octaentities *group(const ivec &o, int margin = 16)
        {
            extentity *e = new extentity;
            e->type = ET_MAPMODEL;
            e->o = vec(o.x + 32, o.y + 32, o.z + 32);
            entities::storage.add(e);
            made.push_back(e);
            cubeext *ext = newcubeext(testworld::cellat(o.x, o.y, o.z, 64));
            ext->ents = new octaentities(o, 64);
            ext->ents->mapmodels.add(entities::storage.length() - 1);
            ext->ents->bbmin = ivec(o).add(margin);
            ext->ents->bbmax = ivec(o).add(64 - margin);
            return ext->ents;
        }

        // A red wall of 64-cubes across y = 256..320, x and z 256..768.
        static void wall()
        {
            for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64) solid(x, 256, z, 64, 1);
        }

        // One frame; the map models it drew.
        static int frame()
        {
            std::string log = capturestdout([] { shaderenv::drawframe(); });
            return drawn(log);
        }

        static int drawn(const std::string &log)
        {
            int n = 0;
            for(size_t at = log.find(REPORT); at != std::string::npos; at = log.find(REPORT, at + 1)) n++;
            return n;
        }

        // The group holds a query of its own.
        static bool queried(const octaentities *oe) { return oe->query && oe->query->owner == oe; }

        static bool isred(const std::vector<uchar> &p) { return p[0] > 250 && p[1] < 5 && p[2] < 5; }
    };

    // Four groups straight ahead, 156 to 540 units away, and one around the
    // camera (distance 0). Every oqmm-th group drawn at a distance takes a
    // query, whatever the count stood at: of four in a row, 4 / oqmm. The
    // group around the camera never takes one and is not counted. Without
    // queries (oqmm 0, oqfrags 0, or none in the driver) no group takes
    // one, frame after frame, and all are drawn every time.
    TEST_F(mapmodeltest, oneinoqmmgroupsatadistancetakesaquery)
    {
        std::vector<octaentities *> far;
        for(int y = 256; y < 768; y += 128) far.push_back(group(ivec(448, y, 448)));
        octaentities *near = group(ivec(448, 64, 448));
        allchanged(false);
        struct setting
        {
            const char *name;
            bool oq;
            int frags, mm, queries;
        };
        const setting settings[] = {
            { "oqmm 1", true, 8, 1, 4 },
            { "oqmm 2", true, 8, 2, 2 },
            { "oqmm 4", true, 8, 4, 1 },
            { "oqmm 0", true, 8, 0, 0 },
            { "oqfrags 0", true, 0, 4, 0 },
            { "no driver queries", false, 8, 4, 0 },
        };
        for(const setting &s : settings)
        {
            SCOPED_TRACE(s.name);
            hasOQ = s.oq;
            oqfrags = s.frags;
            oqmm = s.mm;
            for(octaentities *oe : far) oe->query = nullptr;
            near->query = nullptr;
            loopi(s.queries ? 1 : 3)
            {
                EXPECT_EQ(frame(), 5);
                int n = 0;
                for(octaentities *oe : far) n += queried(oe);
                EXPECT_EQ(n, s.queries);
                EXPECT_EQ(near->query, nullptr);
                EXPECT_EQ(getnumqueries(), s.queries) << "no array has geometry to query";
            }
        }
    }

    // The count of groups drawn runs on from frame to frame: a lone group
    // in the open, with oqmm 4, takes a query in one of every four frames
    // that draw it, and is left out the frame after (its box, about 7
    // pixels across, is seen, so it comes back). Whatever the count stood
    // at, 10 frames hold two such turns: 8 frames draw it, two queried.
    TEST_F(mapmodeltest, thecountofgroupsrunsacrossframes)
    {
        oqmm = 4;
        octaentities *oe = group(ivec(448, 384, 448), 0);
        allchanged(false);
        int drawnframes = 0, queriedframes = 0;
        bool lastqueried = false;
        loopi(10)
        {
            SCOPED_TRACE(i + 1);
            int n = frame();
            drawnframes += n;
            EXPECT_EQ(n == 0, lastqueried) << "left out exactly after a frame that queried it";
            lastqueried = n && queried(oe);
            queriedframes += lastqueried;
        }
        EXPECT_EQ(drawnframes, 8);
        EXPECT_EQ(queriedframes, 2);
    }

    // A group behind a wall and the same group in the open, every group
    // queried (oqmm 1). Its box, the whole cell at y = 384..448, is 64
    // wide at 284 away: about 7 pixels across, some 50 samples, far above
    // oqfrags; through the wall's near face (156 away) it shrinks to 35
    // units around the middle, well inside the wall. Frame 1 draws it inside a query; frame 2 leaves it
    // out and queries its box, writing no colour; from frame 3 the box
    // query decides: behind the wall it stays out (its box queried every
    // frame), in the open it is drawn again.
    TEST_F(mapmodeltest, agroupbehindawallisleftoutanditsboxqueried)
    {
        oqmm = 1;
        for(bool walled : { true, false })
        {
            SCOPED_TRACE(walled ? "behind a wall" : "in the open");
            emptyworld(10);
            if(walled) wall();
            octaentities *oe = group(ivec(448, 384, 448), 0);
            allchanged(false);
            EXPECT_EQ(frame(), 1);
            EXPECT_TRUE(queried(oe));
            std::vector<uchar> before = shaderenv::pixel(W / 2, H / 2);
            EXPECT_EQ(frame(), 0);
            EXPECT_TRUE(queried(oe));
            EXPECT_EQ(oe->distance, -1);
            EXPECT_EQ(shaderenv::pixel(W / 2, H / 2), before) << "the box is drawn without colour";
            GLboolean colour[4], depth = GL_FALSE;
            glGetBooleanv(GL_COLOR_WRITEMASK, colour);
            glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
            loopk(4) EXPECT_TRUE(colour[k]) << "colour channel " << k << " written again";
            EXPECT_TRUE(depth) << "depth written again";
            loopi(3)
            {
                SCOPED_TRACE(i + 3);
                EXPECT_EQ(frame(), walled ? 0 : 1);
                EXPECT_TRUE(queried(oe));
                EXPECT_EQ(oe->distance >= 0, !walled);
                if(walled) { EXPECT_TRUE(isred(shaderenv::pixel(W / 2, H / 2))); }
                if(!walled) break;
            }
        }
    }

    // The group was drawn inside a query; then the camera comes near its
    // box (464..496 on every axis of its cell). Within the box grown by 1
    // its box goes unqueried and it is drawn again the next frame; farther
    // off its box is queried.
    TEST_F(mapmodeltest, nearagroupsboxitsboxisnotqueried)
    {
        oqmm = 1;
        struct spot
        {
            const char *name;
            vec camera;
            bool boxqueried;
        };
        const spot spots[] = {
            { "inside the box", vec(480, 800, 480), false },
            { "one unit off its +x side", vec(497, 800, 480), false },
            { "one unit off its -y side", vec(480, 783, 480), false },
            { "two units off its +x side", vec(498, 800, 480), true },
        };
        for(const spot &s : spots)
        {
            SCOPED_TRACE(s.name);
            emptyworld(10);
            octaentities *oe = group(ivec(448, 768, 448));
            allchanged(false);
            place(vec(480, 100, 480), 0);
            EXPECT_EQ(frame(), 1);
            ASSERT_TRUE(queried(oe));
            place(s.camera, 0);
            EXPECT_EQ(frame(), 0);
            EXPECT_EQ(queried(oe), s.boxqueried);
            if(!s.boxqueried)
            {
                EXPECT_EQ(oe->query, nullptr);
                EXPECT_EQ(frame(), 1);
            }
        }
    }

    // A group listed under several arrays is still one group: drawn once,
    // and once found hidden, left out once (listing it twice would close
    // the frame's list of groups into a loop).
    TEST_F(mapmodeltest, agrouplistedtwiceisdrawnandleftoutonce)
    {
        oqmm = 1;
        wall();
        octaentities *oe = group(ivec(448, 384, 448), 0);
        allchanged(false);
        int lists = 0;
        loopv(valist) if(valist[i]->mapmodels.find(oe) < 0)
        {
            valist[i]->mapmodels.add(oe);
            lists++;
        }
        ASSERT_GT(lists, 0);
        EXPECT_EQ(frame(), 1);
        EXPECT_TRUE(queried(oe));
        loopi(2)
        {
            EXPECT_EQ(frame(), 0);
            EXPECT_EQ(oe->distance, -1);
            EXPECT_EQ(oe->next, nullptr) << "the last of the list";
        }
        loopv(valist) valist[i]->mapmodels.removeobj(oe);
    }

    // With the frame's pool spent, groups go without queries: groups in
    // sight are drawn without one, and groups found hidden get no box
    // query, so they are drawn again the next frame.
    TEST_F(mapmodeltest, aspentpoolleavesgroupswithoutqueries)
    {
        std::vector<octaentities *> groups;
        for(int y = 256; y < 768; y += 128) groups.push_back(group(ivec(448, y, 448)));
        allchanged(false);
        int owner = 0;
        auto spendpool = [&] { while(newquery(&owner)) {} };
        auto none = [&] {
            for(octaentities *oe : groups) EXPECT_EQ(oe->query, nullptr);
        };
        // In sight, unqueried so far.
        oqmm = 0;
        EXPECT_EQ(frame(), 4);
        oqmm = 1;
        spendpool();
        EXPECT_EQ(drawn(capturestdout(rendermapmodels)), 4);
        none();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // Found hidden by this frame's queries.
        EXPECT_EQ(frame(), 4);
        for(octaentities *oe : groups) EXPECT_TRUE(queried(oe));
        spendpool();
        EXPECT_EQ(drawn(capturestdout(rendermapmodels)), 0);
        none();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(frame(), 4);
    }
}
