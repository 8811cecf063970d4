// The light of an edited world: a lit wall of small cubes (their fronts
// merged into large faces by the lighting run) beside a coloured light,
// edited through the editor's script calls. What the light looks like at a
// point of a face is read the way the renderer lays a lightmap on a face:
// the face that draws the point (a merged face, or the cell's own), the
// lightmap coordinates of its corners interpolated to the point, the page's
// texels there, filtered. An edit must leave the light of every face it did
// not change as it was, draw what it changed with the ambient light (never
// at full brightness) until those faces are lit again soon after, give the
// old light back on undo, and save what it looks like.
#include "editortest.h"
#include "outbox.h"
#include "entities.h"
#include "lighting.h"
#include "lightmap.h"

#include <cmath>
#include <functional>

namespace
{
    using namespace editortest;

    // The wall: solid cubes from x 448 to 576, y 576 to 608, z 512 (the
    // floor) to 576, its front facing -y, in columns 32 wide of two
    // textures by turns (so that the lighting run, which remips the world,
    // keeps it in cubes of 32 whose fronts merge in pairs); a warm light
    // before it.
    const int WALLX0 = 448, WALLX1 = 576, WALLY = 576, WALLY1 = 608, WALLZ0 = 512, WALLZ1 = 576, CELL = 16;
    const vec LIGHT(512, 520, 560);

    struct colour
    {
        float c[3];
        bool lit;   // from a page, not the ambient light
    };

    // The face orient that draws the world point p of the plane it lies on,
    // with its corners and surface: a merged face holding p, or the cell's
    // own; false when none does.
    bool drawingface(const vec &p, int orient, vec *corners, surfaceinfo &surface)
    {
        int dim = dimension(orient);
        vec inside = p;
        inside[dim] += dimcoord(orient) ? -0.5f : 0.5f;
        ivec co;
        int size;
        cube &c = lookupcube(int(inside.x), int(inside.y), int(inside.z), 0, co, size);
        if(isempty(c)) return false;
        if(!(c.merged & (1 << orient)))
        {
            if(!c.ext || !c.ext->surfaces) return false;
            int order = faceconvexity(c, orient) < 0 ? 1 : 0;
            loopk(4) calcvert(c, co.x, co.y, co.z, size, corners[k], fv[orient][(k + order) & 3]);
            surface = c.ext->surfaces[orient];
            return true;
        }
        // The merged face: the one whose rectangle holds p.
        bool found = false;
        std::function<void(cube *, const ivec &, int)> walk = [&](cube *cs, const ivec &o, int s) {
            loopi(8)
            {
                ivec ci(i, o, s);
                cube &m = cs[i];
                if(m.children) walk(m.children, ci, s / 2);
                else if(!found && m.ext && m.ext->merges && !m.ext->merges[orient].empty())
                {
                    vec v[4];
                    genmergedverts(m, orient, ci, s, m.ext->merges[orient], v);
                    vec lo = v[0], hi = v[0];
                    loopk(4) { lo.min(v[k]); hi.max(v[k]); }
                    bool holds = true;
                    loopk(3) if(p[k] < lo[k] - 0.01f || p[k] > hi[k] + 0.01f) holds = false;
                    if(!holds || !m.ext->surfaces) continue;
                    memcpy(corners, v, sizeof(v));
                    surface = m.ext->surfaces[orient];
                    found = true;
                }
            }
        };
        walk(worldroot, ivec(0, 0, 0), worldsize / 2);
        return found;
    }

    // The light at p on face orient: the page's texels under the point,
    // filtered as the renderer's texture lookup filters them.
    colour lightat(const vec &p, int orient)
    {
        colour out = { { 0, 0, 0 }, false };
        vec corners[4];
        surfaceinfo s;
        if(!drawingface(p, orient, corners, s) || s.lmid < LMID_RESERVED) return out;
        int dim = dimension(orient), cu = C[dim], cv = R[dim];
        float umin = 1e9f, umax = -1e9f, vmin = 1e9f, vmax = -1e9f;
        loopk(4)
        {
            umin = min(umin, corners[k][cu]);
            umax = max(umax, corners[k][cu]);
            vmin = min(vmin, corners[k][cv]);
            vmax = max(vmax, corners[k][cv]);
        }
        float fu = (p[cu] - umin) / (umax - umin), fv2 = (p[cv] - vmin) / (vmax - vmin), tu = 0, tv = 0;
        loopk(4)
        {
            float wu = corners[k][cu] > umin + 0.01f ? fu : 1 - fu, wv = corners[k][cv] > vmin + 0.01f ? fv2 : 1 - fv2;
            tu += wu * wv * s.texcoords[2 * k];
            tv += wu * wv * s.texcoords[2 * k + 1];
        }
        const LightMap &page = lightmaps[s.lmid - LMID_RESERVED];
        float x = s.x + tu / 255 * (s.w - 1), y = s.y + tv / 255 * (s.h - 1);
        int x0 = int(floorf(x)), y0 = int(floorf(y));
        float ax = x - x0, ay = y - y0;
        loopk(3)
        {
            auto texel = [&](int tx, int ty) {
                tx = clamp(tx, 0, LM_PACKW - 1);
                ty = clamp(ty, 0, LM_PACKH - 1);
                return float(page.data[page.bpp * (ty * LM_PACKW + tx) + k]);
            };
            float top = texel(x0, y0) * (1 - ax) + texel(x0 + 1, y0) * ax;
            float bottom = texel(x0, y0 + 1) * (1 - ax) + texel(x0 + 1, y0 + 1) * ax;
            out.c[k] = top * (1 - ay) + bottom * ay;
        }
        out.lit = true;
        return out;
    }

    bool same(const colour &a, const colour &b, float tolerance = 3)
    {
        if(a.lit != b.lit) return false;
        loopk(3) if(fabsf(a.c[k] - b.c[k]) > tolerance) return false;
        return true;
    }

    // Points of the wall's front, between the cells' edges.
    std::vector<vec> frontpoints(int y = WALLY)
    {
        std::vector<vec> points;
        for(int x = WALLX0 + 2; x < WALLX1; x += 4) for(int z = WALLZ0 + 2; z < WALLZ1; z += 4)
            points.push_back(vec(x, y, z));
        return points;
    }

    // Whether a surface anywhere in the world is drawn at full brightness,
    // and whether any cell's light is stale.
    void marks(cube *c, bool &bright, bool &stale)
    {
        loopi(8)
        {
            if(c[i].children) marks(c[i].children, bright, stale);
            if(stalesurfaces(c[i])) stale = true;
            else if(c[i].ext && c[i].ext->surfaces) loopj(6) if(c[i].ext->surfaces[j].lmid == LMID_BRIGHT) bright = true;
        }
    }

    struct editlight : edittest
    {
        std::vector<vec> points = frontpoints();
        std::vector<colour> before;

        // The wall's cubes.
        virtual void build()
        {
            for(int x = WALLX0; x < WALLX1; x += CELL) for(int y = WALLY; y < WALLY1; y += CELL)
                for(int z = WALLZ0; z < WALLZ1; z += CELL)
                {
                    cube &c = cellat(x, y, z, CELL);
                    solidfaces(c);
                    loopi(6) c.texture[i] = ushort(1 + (x / 32) % 2);
                }
        }

        void SetUp() override
        {
            edittest::SetUp();
            build();
            extentity *e = new extentity;
            e->type = ET_LIGHT;
            e->o = LIGHT;
            e->attr1 = 256;
            e->attr2 = 255;
            e->attr3 = 160;
            e->attr4 = 60;
            e->attr5 = 0;
            entities::storage.add(e);
            capturestdout([] { calclight(0); });
            before = sample();
        }

        // Undo as it goes where the world is shared: as edits every player
        // replays, the cells put back with the light the step kept of them,
        // and what was lit for the edit beside them made stale again.
        void sharedundo()
        {
            ASSERT_FALSE(undos.empty());
            sharededits edits;
            undoblock *u = nullptr, *r = swapnewest(undos, edits, u);
            ASSERT_NE(r, nullptr);
            staleagain(u);
            commitchanges();
            freeundo(u);
            freeundo(r);
        }

        void TearDown() override
        {
            entities::clear();
            resetlightmaps(true);
            edittest::TearDown();
        }

        std::vector<colour> sample()
        {
            std::vector<colour> out;
            for(const vec &p : points) out.push_back(lightat(p, O_BACK));
            return out;
        }

        // Every point outside the box (x0..x1, z0..z1 on the front, widened
        // by margin) keeps its light; how many points were compared.
        int keeps(const std::vector<colour> &now, float x0, float x1, float z0, float z1, float margin)
        {
            int compared = 0;
            for(size_t i = 0; i < points.size(); i++)
            {
                const vec &p = points[i];
                if(p.x > x0 - margin && p.x < x1 + margin && p.z > z0 - margin && p.z < z1 + margin) continue;
                compared++;
                EXPECT_TRUE(same(now[i], before[i])) << "at " << p.x << " " << p.z << ": " << now[i].c[0] << " "
                                                     << now[i].c[1] << " " << now[i].c[2] << " was " << before[i].c[0]
                                                     << " " << before[i].c[1] << " " << before[i].c[2];
            }
            return compared;
        }

        // A whole cube pulled out of the wall's front at (x, z).
        void pull(int x, int z)
        {
            select(ivec(x, WALLY, z), ivec(1, 1, 1), CELL, O_BACK);
            eval("CAPI.editface(-1, 1)");
        }
    };

    // The light before the fixture's edits: the front is lit from the page,
    // brighter near the light than away from it, and drawn by merged faces.
    TEST_F(editlight, thewallislitbymergedfaces)
    {
        int merged = 0;
        for(size_t i = 0; i < points.size(); i++)
        {
            ASSERT_TRUE(before[i].lit) << points[i].x << " " << points[i].z;
            ivec co;
            int size;
            cube &c = lookupcube(int(points[i].x), WALLY, int(points[i].z), 0, co, size);
            if(c.merged & (1 << O_BACK)) merged++;
        }
        EXPECT_GT(merged, int(points.size()) / 2);
        colour nearlight = lightat(vec(510, WALLY, 558), O_BACK), corner = lightat(vec(450, WALLY, 514), O_BACK);
        EXPECT_GT(nearlight.c[0], corner.c[0] + 40) << "the light's gradient shows";
    }

    // A cube pulled out of the front: the rest of the front keeps its light
    // (also where its merged faces gave way), the new cube waits for its
    // light drawn as ambient, nothing is full bright, and soon after the
    // new faces are lit from the page; undo gives every point its light
    // back, redo the lit cube.
    TEST_F(editlight, apullkeepsthelightofwhatitdidnotchange)
    {
        pull(496, 528);
        bool bright = false, stale = false;
        marks(worldroot, bright, stale);
        EXPECT_FALSE(bright);
        EXPECT_TRUE(stale) << "the new cube waits for its light";
        colour waiting = lightat(vec(504, WALLY - CELL, 536), O_BACK);
        EXPECT_FALSE(waiting.lit) << "drawn with the ambient light until it is lit";
        EXPECT_GT(keeps(sample(), 496, 512, 528, 544, 0.5f), int(points.size()) * 3 / 4);

        relightedits(true);
        bright = stale = false;
        marks(worldroot, bright, stale);
        EXPECT_FALSE(bright);
        EXPECT_FALSE(stale);
        colour lit = lightat(vec(504, WALLY - CELL, 536), O_BACK);
        EXPECT_TRUE(lit.lit);
        EXPECT_GT(lit.c[0], 60) << "lit by the light in front of it";
        keeps(sample(), 496, 512, 528, 544, 0.5f);

        eval("CAPI.undo()");
        relightedits(true);
        keeps(sample(), 0, 0, 0, 0, 0);
        eval("CAPI.redo()");
        relightedits(true);
        EXPECT_TRUE(same(lightat(vec(504, WALLY - CELL, 536), O_BACK), lit)) << "redo brings the cube back lit";
    }

    // An edit finer than the wall's cubes splits the cube it is in: the
    // split cube's other parts keep the light they had; so does the rest.
    TEST_F(editlight, afinereditkeepsthelightoftherestofthecube)
    {
        select(ivec(500, WALLY, 532), ivec(1, 1, 1), 4, O_BACK);
        eval("CAPI.editface(1, 0)");
        relightedits(true);
        ivec co;
        int size;
        lookupcube(500, WALLY, 532, 0, co, size);
        ASSERT_EQ(size, 4) << "the edit split the wall's cube";
        keeps(sample(), 500, 504, 532, 536, 0.5f);
    }

    // A saved map holds what the edit left: loaded again, the front and the
    // new cube show the same light.
    TEST_F(editlight, thesavedmapkeepsthelight)
    {
        pull(496, 528);
        eval("CAPI.editface(-1, 1)");
        relightedits(true);
        std::vector<colour> edited = sample();
        colour cube = lightat(vec(504, WALLY - 2 * CELL, 536), O_BACK);
        ASSERT_TRUE(cube.lit);
        ASSERT_TRUE(save_world("base/editlight"));
        resetlightmaps(true);
        // Read back as the client reads a map, its lightmaps included.
        setmapfilenames("base/editlight");
        stream *f = opengzfile(ogzname, "rb");
        ASSERT_TRUE(f);
        octaheader hdr;
        compatheader chdr;
        bool read = false;
        capturestdout([&] { read = readmapheader(f, ogzname, hdr, chdr) && readmapbody(f, ogzname, "base/editlight", hdr, chdr, true); });
        delete f;
        ASSERT_TRUE(read);
        before = edited;
        keeps(sample(), 0, 0, 0, 0, 0);
        EXPECT_TRUE(same(lightat(vec(504, WALLY - 2 * CELL, 536), O_BACK), cube));
    }

    // A cube pushed out of the wall opens a hole whose back was hidden: it
    // is lit soon after. Undone after the map was lit anew, the cube does
    // not name the pages that went: it comes back lit again, from the new
    // pages, as it was lit before.
    TEST_F(editlight, undoafterarelightlightsthecubesagain)
    {
        select(ivec(496, WALLY, 528), ivec(1, 1, 1), CELL, O_BACK);
        eval("CAPI.editface(1, 1)");
        relightedits(true);
        ASSERT_TRUE(isempty(lookupcube(504, WALLY + 8, 536)));
        colour back = lightat(vec(504, WALLY + CELL, 536), O_BACK);
        EXPECT_TRUE(back.lit) << "the hole's back is lit";
        EXPECT_GT(back.c[0], 60);
        capturestdout([] { calclight(0); });
        eval("CAPI.undo()");
        relightedits(true);
        bool bright = false, stale = false;
        marks(worldroot, bright, stale);
        EXPECT_FALSE(stale);
        std::function<void(cube *)> pages = [&](cube *c) {
            loopi(8)
            {
                if(c[i].children) pages(c[i].children);
                else if(c[i].ext && c[i].ext->surfaces)
                {
                    loopj(6) EXPECT_LT(c[i].ext->surfaces[j].lmid, LMID_RESERVED + lightmaps.length());
                }
            }
        };
        pages(worldroot);
        for(size_t i = 0; i < points.size(); i++)
        {
            const vec &p = points[i];
            if(p.x < 496 || p.x > 512 || p.z < 528 || p.z > 544) continue;
            EXPECT_TRUE(same(lightat(p, O_BACK), before[i], 8)) << "at " << p.x << " " << p.z;
        }
    }

    // Where the world is shared, undo goes back as edits every player
    // replays (the cells emptied, then pasted): the pasted cells take the
    // light the step kept of them at once, as they looked before.
    TEST_F(editlight, anundomadeofeditsgivesthecellstheirlightback)
    {
        select(ivec(496, WALLY, 528), ivec(1, 1, 1), CELL, O_BACK);
        eval("CAPI.editface(1, 1)");
        relightedits(true);
        sharedundo();
        int compared = 0;
        for(size_t i = 0; i < points.size(); i++)
        {
            const vec &p = points[i];
            if(p.x < 496 || p.x > 512 || p.z < 528 || p.z > 544) continue;
            compared++;
            EXPECT_TRUE(same(lightat(p, O_BACK), before[i])) << "at " << p.x << " " << p.z;
        }
        EXPECT_GT(compared, 0);
    }

    // The key path's new entity stands a grid step before the middle of the
    // selected face, whichever way the face looks, inside the world.
    TEST_F(editlight, anewentitystandsbeforetheselectedface)
    {
        struct placecase { ivec o, s; int grid, orient; vec at; };
        const placecase cases[] = {
            { ivec(496, 576, 528), ivec(1, 1, 1), 16, O_BACK, vec(504, 560, 536) },
            { ivec(496, 576, 528), ivec(1, 1, 1), 16, O_FRONT, vec(504, 608, 536) },
            { ivec(448, 576, 512), ivec(2, 1, 1), 8, O_TOP, vec(456, 580, 528) },
            { ivec(448, 576, 512), ivec(1, 1, 1), 8, O_BOTTOM, vec(452, 580, 504) },
            { ivec(0, 64, 64), ivec(1, 1, 1), 8, O_LEFT, vec(0, 68, 68) },
            { ivec(1016, 64, 64), ivec(1, 1, 1), 8, O_RIGHT, vec(1024, 68, 68) },
        };
        sendtap::recording = true;
        for(const placecase &c : cases)
        {
            sendtap::clear();
            select(c.o, c.s, c.grid, c.orient);
            eval("CAPI.spawnent('light')");
            ASSERT_EQ(sendtap::outbox.length(), 1);
            ucharbuf p(sendtap::outbox[0]->data.getbuf(), sendtap::outbox[0]->data.length());
            EXPECT_EQ(getint(p), 1010);
            char name[64];
            getstring(name, p, sizeof(name));
            EXPECT_STREQ(name, "light");
            vec at;
            loopk(3) at[k] = getint(p) / 16.0f;
            EXPECT_EQ(at, c.at) << "face " << c.orient << ": " << at.x << " " << at.y << " " << at.z;
        }
        sendtap::clear();
        sendtap::recording = false;
    }

    // A wall of cubes 32 across whose fronts are pushed in half their
    // depth, as the demo's walls are: a cube pulled out of such a front at
    // a finer grid splits the wall's cube, whose other parts are lit again
    // while the pulled cube shades them. Undone (alone, or as edits where
    // the world is shared), the wall's cube comes back whole and the wall
    // is lit as it was.
    struct deformedwall : editlight
    {
        static const int FRONT = WALLY + 16;

        void build() override
        {
            for(int x = WALLX0; x < WALLX1; x += 32) for(int z = WALLZ0; z < WALLZ1; z += 32)
            {
                cube &c = cellat(x, WALLY, z, 32);
                solidfaces(c);
                loop(a, 2) loop(b, 2) edgeset(cubeedge(c, 1, a, b), 0, 4);
                loopi(6) c.texture[i] = ushort(1 + (x / 32) % 2);
            }
            points = frontpoints(FRONT);
        }
    };

    TEST_F(deformedwall, undoputsbackthelightofthesplitcube)
    {
        ivec co;
        int size;
        lookupcube(504, FRONT + 2, 552, 0, co, size);
        ASSERT_EQ(size, 32) << "the wall's cubes are whole";
        for(bool shared : { false, true })
        {
            SCOPED_TRACE(shared ? "undo as edits" : "undo alone");
            select(ivec(504, FRONT, 552), ivec(1, 1, 1), 8, O_BACK);
            eval("CAPI.editface(-1, 1)");
            ASSERT_FALSE(isempty(lookupcube(508, FRONT - 4, 556, 0, co, size)));
            relightedits(true);
            int darker = 0;
            std::vector<colour> edited = sample();
            for(size_t i = 0; i < points.size(); i++) darker += edited[i].c[0] < before[i].c[0] - 20;
            EXPECT_GT(darker, 0) << "the pulled cube shades the wall";
            if(shared) sharedundo();
            else eval("CAPI.undo()");
            relightedits(true);
            std::vector<colour> now = sample();
            for(size_t i = 0; i < points.size(); i++)
            {
                const vec &p = points[i];
                EXPECT_TRUE(same(now[i], before[i], 8)) << "at " << p.x << " " << p.z << ": " << now[i].c[0] << " was "
                                                        << before[i].c[0];
            }
        }
    }
}
