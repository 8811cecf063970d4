// A water view drawn after the main view of the same frame: which arrays it
// lists (only those whose cube rises above the water, nearest first, with
// the main view's classes handed down where the main view did not reach),
// what it draws of them, the sky it counts and the map models it shows on
// its side of the plane. Reflections mirror the view volume at the water,
// as the water renderer sets it up before drawing them.
#include "cullworld.h"
#include "waterview.h"
#include "renderva.h"
#include "models.h"
#include "entities.h"
#include "console.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace
{
    using namespace cullworld;

    struct reflecttest : culltest
    {
        int oldoqfrags = 0, oldreflectdist = 0;

        void SetUp() override
        {
            culltest::SetUp();
            // The main view draws everything in view: no query decides
            // what the water view inherits unless a test says so.
            oldoqfrags = oqfrags;
            oqfrags = 0;
            oldreflectdist = reflectdist;
        }

        void TearDown() override
        {
            waterview::end();
            oqfrags = oldoqfrags;
            reflectdist = oldreflectdist;
            reflectedva = nullptr;
            culltest::TearDown();
        }

        static std::vector<vtxarray *> reflected()
        {
            std::vector<vtxarray *> l;
            for(vtxarray *va = reflectedva; va; va = va->rnext) l.push_back(va);
            return l;
        }

        static void findreflected()
        {
            reflectedva = nullptr;
            findreflectedvas(varoot);
        }

        // An array of 128 under a root array of 512: 128 cubes of 16 (8 by
        // 4 by 4) fill its node up to vacubemin; the root keeps its sky.
        static vtxarray *nestedblock(const ivec &o)
        {
            vacubesize = vacubemin = 128;
            loop(x, 8) loop(y, 4) loop(z, 4) solid(o.x + 16 * x, o.y + 16 * y, o.z + 16 * z, 16, RED);
            allchanged(false);
            return arrayof(o.x, o.y, o.z, 128);
        }

        static bool listed(const vtxarray *va)
        {
            std::vector<vtxarray *> l = reflected();
            return std::find(l.begin(), l.end(), va) != l.end();
        }
    };

    // The camera at (512, 256, 512) looks along +y, level with the water
    // at 512, so the mirrored view volume is the main one. Distances to
    // the cubes' boxes: b (512, 384, 576) lies 128 ahead and 64 up, 143;
    // a (448, 576, 512) 320 ahead; c (384, 768, 640) 64 aside, 512 ahead
    // and 128 up, 531. d ends at the water and e below it: neither is
    // listed, nor are the root arrays of the lower half that hold them.
    TEST_F(reflecttest, arraysabovethewaterarelistednearestfirst)
    {
        struct { int x, y, z; } at[] = {
            { 448, 576, 512 }, { 512, 384, 576 }, { 384, 768, 640 }, { 448, 512, 448 }, { 576, 640, 384 },
        };
        for(auto &p : at) solid(p.x, p.y, p.z, 64, RED);
        allchanged(false);
        std::vector<vtxarray *> cubes;
        for(auto &p : at)
        {
            cubes.push_back(arrayof(p.x, p.y, p.z));
            ASSERT_NE(cubes.back(), nullptr);
        }
        vtxarray *a = cubes[0], *b = cubes[1], *c = cubes[2];
        place(vec(512, 256, 512), 0);
        frame();
        waterview::reflection(512);
        findreflected();

        std::vector<vtxarray *> got;
        for(vtxarray *va : reflected()) if(std::find(cubes.begin(), cubes.end(), va) != cubes.end()) got.push_back(va);
        EXPECT_EQ(got, (std::vector<vtxarray *>{ b, a, c }));
        EXPECT_EQ(b->distance, int(sqrtf(128 * 128 + 64 * 64)));
        EXPECT_EQ(a->distance, 320);
        EXPECT_EQ(c->distance, int(sqrtf(64 * 64 + 512 * 512 + 128 * 128)));
        int last = -1;
        for(vtxarray *va : reflected())
        {
            EXPECT_GE(va->distance, last) << "at " << va->o.x << " " << va->o.y << " " << va->o.z;
            last = va->distance;
            EXPECT_GT(va->o.z + va->size, 512) << "an array ending at the water or below is not listed";
        }
        loopv(varoot) if(varoot[i]->o.z == 0)
        {
            EXPECT_FALSE(listed(varoot[i]));
        }
    }

    // An array under a root the main view left out keeps its class and
    // distance from the last frame that reached it; the reflection hands it
    // its root's class and measures it again. The block c (128..256,
    // 640..704, 640..704) is 540 ahead of (192, 100, 672) in the first
    // frame. The second looks down 45 degrees from (192, 256, 520): the top
    // plane falls 8.13 degrees below the horizon, so the root (0, 512, 512)
    // above and ahead lies wholly outside it. Mirrored at the water at 300,
    // the root and c come into view; c is now 384 ahead and 120 up: 402.
    TEST_F(reflecttest, anarrayinheritingnotvisiblegetsafreshdistance)
    {
        vtxarray *c = nestedblock(ivec(128, 640, 640)), *root = arrayof(0, 512, 512, 512);
        ASSERT_TRUE(c && root);
        ASSERT_EQ(c->parent, root);
        place(vec(192, 100, 672), 0);
        frame();
        ASSERT_EQ(c->distance, 540);
        place(vec(192, 256, 520), 0, -45);
        frame();
        ASSERT_EQ(root->curvfc, VFC_NOT_VISIBLE);
        ASSERT_EQ(c->distance, 540) << "the main view did not reach it";
        waterview::reflection(300);
        findreflected();
        EXPECT_TRUE(listed(root));
        EXPECT_TRUE(listed(c));
        EXPECT_EQ(c->curvfc, VFC_NOT_VISIBLE);
        EXPECT_EQ(c->distance, int(sqrtf(384 * 384 + 120 * 120)));
    }

    // What the main view said of a root array decides for its subtree: the
    // block d at (384, 640, 512), in view and unoccluded, under the root
    // (0, 512, 512) whose class and occlusion each case sets as a main view
    // would have left them.
    TEST_F(reflecttest, themainviewsverdictonarootdecidesforitssubtree)
    {
        vtxarray *d = nestedblock(ivec(384, 640, 512)), *root = arrayof(0, 512, 512, 512);
        ASSERT_TRUE(d && root);
        ASSERT_EQ(d->parent, root);
        struct verdict
        {
            const char *name;
            int vfc, occluded;
            bool rootlisted, childlisted;
            int childvfc;       // -1: its own from the main view
        } cases[] = {
            { "in view", VFC_FULL_VISIBLE, OCCLUDE_NOTHING, true, true, -1 },
            { "geometry hidden", VFC_FULL_VISIBLE, OCCLUDE_GEOM, false, true, -1 },
            { "box hidden", VFC_FULL_VISIBLE, OCCLUDE_BB, false, false, -1 },
            { "under a hidden box", VFC_FULL_VISIBLE, OCCLUDE_PARENT, false, false, -1 },
            { "partly in view, box hidden", VFC_PART_VISIBLE, OCCLUDE_BB, true, true, -1 },
            { "fogged", VFC_FOGGED, OCCLUDE_NOTHING, false, false, -1 },
            { "out of view", VFC_NOT_VISIBLE, OCCLUDE_NOTHING, true, true, VFC_NOT_VISIBLE },
            { "hidden by the sets, in view", PVS_FULL_VISIBLE, OCCLUDE_NOTHING, false, false, -1 },
            { "hidden by the sets, partly in view", PVS_PART_VISIBLE, OCCLUDE_NOTHING, true, true, PVS_PART_VISIBLE },
            { "hidden by the sets, fogged", PVS_FOGGED, OCCLUDE_NOTHING, false, false, -1 },
        };
        for(const verdict &v : cases)
        {
            SCOPED_TRACE(v.name);
            place(vec(512, 256, 560), 0);
            frame();
            ASSERT_LT(d->curvfc, VFC_FOGGED);
            ASSERT_EQ(d->occluded, OCCLUDE_NOTHING);
            int ownvfc = d->curvfc;
            root->curvfc = v.vfc;
            root->occluded = v.occluded;
            waterview::reflection(500);
            findreflected();
            EXPECT_EQ(listed(root), v.rootlisted);
            EXPECT_EQ(listed(d), v.childlisted);
            if(v.childlisted)
            {
                EXPECT_EQ(d->curvfc, v.childvfc < 0 ? ownvfc : v.childvfc);
            }
            waterview::end();
        }
    }

    // The reflection of the water at 500 seen from (512, 256, 560) along
    // +y, drawn mirrored as the water renderer draws it: the red cube above
    // the water and the blue one rising out of it are drawn, the green one
    // under it is not, nor a second blue one above it whose box the main
    // view's queries found hidden. Each shows all six faces, twelve
    // triangles; their images lie below the water's mirror of the eye, so
    // below the middle row of the screen.
    TEST_F(reflecttest, areflectiondrawstheabovewatergeometryonly)
    {
        solid(448, 640, 512, 64, RED);
        solid(576, 576, 448, 64, BLUE);
        solid(512, 640, 384, 64, GREEN);
        solid(320, 768, 640, 64, BLUE);
        allchanged(false);
        vtxarray *hidden = arrayof(320, 768, 640);
        ASSERT_NE(hidden, nullptr);
        place(vec(512, 256, 560), 0);
        frame();
        ASSERT_GT(count(frame(), GREEN), 0) << "the green cube is in the main view";
        hidden->curvfc = VFC_FULL_VISIBLE;
        hidden->occluded = OCCLUDE_BB;

        waterview::reflection(500);
        vtris = 0;
        waterview::drawmirrored();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uchar> f = glcontext::readframe();

        EXPECT_EQ(vtris, 2 * 12);
        EXPECT_EQ(count(f, GREEN), 0);
        for(int colour : { RED, BLUE })
        {
            EXPECT_GT(count(f, colour), 0) << colour;
            cameraworld::extent e = cameraworld::pixelextent(W, H, [&](int x, int y) {
                const uchar *p = at(f, x, y);
                return p[colour - 1] > 250 && p[(colour) % 3] < 5 && p[(colour + 1) % 3] < 5;
            });
            EXPECT_GT(e.miny, H / 2) << colour;
        }
    }

    // The sky of an empty world lies on its sides, in the root arrays. From
    // (100, 100, 512) looking level towards the far corner every root is
    // in view, and the view mirrored at the eye's height is the same: a
    // reflection at 512 counts the upper four roots' sky, half of the
    // world's, and one at the top of the world counts none and draws
    // nothing.
    TEST_F(reflecttest, theskyofareflectionisthatabovethewater)
    {
        allchanged(false);
        float yaw, pitch;
        vectoyawpitch(vec(1, 1, 0), yaw, pitch);
        place(vec(100, 100, 512), yaw, pitch);
        frame();
        ASSERT_TRUE(rendersky());
        int all = renderedsky;
        ASSERT_GT(all, 0);
        int upper = 0;
        loopv(valist) if(valist[i]->o.z >= 512) upper += valist[i]->sky;

        waterview::reflection(512);
        EXPECT_TRUE(rendersky());
        EXPECT_EQ(renderedsky, upper);
        EXPECT_EQ(renderedsky * 2, all) << "the world's sides split evenly at half its height";
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        waterview::end();

        waterview::reflection(1024);
        EXPECT_FALSE(rendersky());
        EXPECT_EQ(renderedsky, 0);
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // Map models of the water views, seen on the console, where the client
    // shows its error log: entities without a logic entity report
    // themselves with their unique id when drawn. Four
    // groups under the red cube's array (384 ahead of the camera, above
    // the water at 500): 1 above (ids 1, 2), 2 below (3), 3 across the
    // plane (4), 4 above (1 again, and 5 that is never drawn).
    struct mapmodels : reflecttest
    {
        int first = 0;
        std::vector<octaentities *> groups;
        vtxarray *holder = nullptr;

        void SetUp() override
        {
            reflecttest::SetUp();
            solid(448, 640, 512, 64, RED);
            allchanged(false);
            holder = arrayof(448, 640, 512);
            ASSERT_NE(holder, nullptr);
            first = entities::storage.length();
            loopi(5)
            {
                extentity *e = new extentity;
                e->type = ET_MAPMODEL;
                e->o = vec(480, 670, 520);
                e->uniqueId = i + 1;
                if(i == 4) e->flags |= F_NOVIS;
                entities::storage.add(e);
            }
            struct { int zmin, zmax; std::vector<int> ids; } spans[] = {
                { 520, 540, { 1, 2 } }, { 460, 480, { 3 } }, { 490, 510, { 4 } }, { 530, 550, { 1, 5 } },
            };
            for(auto &s : spans)
            {
                octaentities *oe = new octaentities(holder->o, holder->size);
                for(int id : s.ids) oe->mapmodels.add(first + id - 1);
                oe->bbmin = ivec(470, 660, s.zmin);
                oe->bbmax = ivec(490, 680, s.zmax);
                holder->mapmodels.add(oe);
                groups.push_back(oe);
            }
        }

        void TearDown() override
        {
            for(octaentities *oe : groups)
            {
                holder->mapmodels.removeobj(oe);
                delete oe;
            }
            while(entities::storage.length() > first) delete entities::storage.pop();
            reflecttest::TearDown();
        }

        // The unique ids reported since the console was cleared, each with
        // how often: the line after the report is the id behind 34 blanks.
        static std::map<int, int> drawn()
        {
            std::map<int, int> ids;
            const std::string blanks(34, ' ');
            loopv(conlines)
            {
                std::string line = conlines[i].line;
                size_t at = line.find("] - " + blanks);
                if(at != std::string::npos && isdigit(uchar(line[at + 4 + 34]))) ids[atoi(line.c_str() + at + 4 + 34)]++;
            }
            return ids;
        }
    };

    TEST_F(mapmodels, eachvisibleentityonthewatersviewsideisdrawnonce)
    {
        enum { REFLECTION, FROMBELOW, FROMABOVE };
        struct view
        {
            const char *name;
            int kind, reflectdist;
            std::map<int, int> want;
        } views[] = {
            { "reflection", REFLECTION, 2000, { { 1, 1 }, { 2, 1 }, { 4, 1 } } },
            { "reflection, the array at the distance limit", REFLECTION, 384, { { 1, 1 }, { 2, 1 }, { 4, 1 } } },
            { "reflection, the array beyond the distance limit", REFLECTION, 383, {} },
            { "refraction from below", FROMBELOW, 2000, { { 1, 1 }, { 2, 1 }, { 4, 1 } } },
            { "refraction from above", FROMABOVE, 2000, { { 3, 1 }, { 4, 1 } } },
        };
        for(const view &v : views)
        {
            SCOPED_TRACE(v.name);
            place(vec(480, 256, 560), 0);
            frame();
            ASSERT_EQ(holder->distance, 640 - 256);
            reflectdist = v.reflectdist;
            clearconsole();
            if(v.kind == REFLECTION)
            {
                waterview::reflection(500);
                findreflected();
            }
            else waterview::refraction(500, v.kind == FROMBELOW ? 1 : -1);
            renderreflectedmapmodels();
            EXPECT_EQ(drawn(), v.want);
            loopi(5) EXPECT_FALSE(entities::storage[first + i]->visible) << "entity " << i + 1;
            waterview::end();
        }
    }
}
