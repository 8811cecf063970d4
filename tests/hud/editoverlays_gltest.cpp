// The shapes the editor draws in edit mode, caught in GL's feedback mode in
// world coordinates: face boxes on their faces (0.2 outside while the
// world's outline shows), wire boxes, cell grids, the entity radii (light,
// sound and environment-map spheres of three 16-point rings, arrows of
// length 4 along the yaw, spotlight cones from their light), the entity
// selection with where a dragged entity lies on each axis, and the cursor
// and selection in their colours.
#include "feedback.h"
#include "editscene.h"
#include "shaderenv.h"
#include "cameraworld.h"
#include "editdisplay.h"
#include "editor.h"
#include "entedit.h"
#include "entities.h"
#include "kx_vars.h"
#include "localplayer.h"
#include "octaedit.h"
#include "rendercull.h"
#include "renderer.h"
#include "shader.h"
#include "texture.h"
#include "vaneeds.h"
#include "world.h"
#include "editentry.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace
{
    using feedback::primitive;
    using editscene::addentity;
    typedef std::vector<primitive> prims;
    const float EPS = 0.05f;

    bool same(const vec &a, const vec &b, float eps = EPS) { return a.dist(b) <= eps; }
    bool samecolor(const vec &a, const vec &b) { return a.dist(b) <= 0.01f; }

    // Draws as the editor's display does: with the line shader on the
    // shader path.
    template<class Draw> prims caught(Draw draw)
    {
        if(shaderpath() && lineshader) lineshader->set();
        prims all = feedback::capture(draw);
        if(shaderpath() && notextureshader) notextureshader->set();
        return all;
    }

    // The distinct vertices of primitives, in the order first met.
    std::vector<vec> corners(const prims &all)
    {
        std::vector<vec> found;
        for(const primitive &p : all) for(const feedback::vertex &v : p.v)
        {
            bool known = false;
            for(const vec &f : found) known = known || same(f, v.o);
            if(!known) found.push_back(v.o);
        }
        return found;
    }

    bool holds(const std::vector<vec> &points, const vec &p)
    {
        for(const vec &q : points) if(same(q, p)) return true;
        return false;
    }

    int count(const prims &all, bool line, const vec &color)
    {
        int n = 0;
        for(const primitive &p : all) if(p.line == line && samecolor(p.v[0].color, color)) n++;
        return n;
    }

    prims ofcolor(const prims &all, const vec &color)
    {
        prims out;
        for(const primitive &p : all) if(samecolor(p.v[0].color, color)) out.push_back(p);
        return out;
    }

    // The smallest box holding every vertex.
    void bounds(const prims &all, vec &lo, vec &hi)
    {
        lo = vec(1e9f, 1e9f, 1e9f);
        hi = vec(-1e9f, -1e9f, -1e9f);
        for(const primitive &p : all) for(const feedback::vertex &v : p.v) loopk(3)
        {
            lo[k] = min(lo[k], v.o[k]);
            hi[k] = max(hi[k], v.o[k]);
        }
    }

    const vec CYAN(0, 1, 1);

    // The player logs in before the world is made.
    struct overlays : editentry::loggedin<cameraworld::cameratest>
    {
        int oldoutline = 0, oldediting = 0, oldshadow = 0, oldradius = 0;

        void SetUp() override
        {
            loggedin::SetUp();
            oldoutline = outline;
            outline = 0;
            oldediting = entediting;
            ASSERT_TRUE(user.edit(true));
            entediting = 1;
            oldshadow = entmovingshadow;
            oldradius = showentradius;
            entgroup.shrink(0);
            enthover = efocus = -1;
            entorient = -1;
            xtraverts = 0;
        }

        void TearDown() override
        {
            entgroup.shrink(0);
            enthover = efocus = -1;
            entities::clear();
            entediting = oldediting;
            outline = oldoutline;
            entmovingshadow = oldshadow;
            showentradius = oldradius;
            havesel = false;
            loggedin::TearDown();
        }
    };

    // Every face of a box, on and off the outline: the four corners of the
    // face in the plane o[d] + s[d] for an odd face, o[d] for an even one,
    // moved 0.2 outward while the outline shows; a loop of four sides, or
    // a filled face over the same corners.
    TEST_F(overlays, afaceboxliesonitsfaceorjustoutsideitwhiletheoutlineshows)
    {
        const vec o(100, 200, 300), s(10, 20, 30);
        for(int lift : { 0, 1 }) loop(orient, 6) for(bool solid : { false, true })
        {
            outline = lift;
            int d = orient / 2;
            float plane = o[d] + (orient % 2 ? s[d] : 0) + (lift ? (orient % 2 ? 0.2f : -0.2f) : 0);
            std::vector<vec> expected;
            loop(a, 2) loop(b, 2)
            {
                vec p;
                int axes[2] = { (d + 1) % 3, (d + 2) % 3 };
                p[d] = plane;
                p[axes[0]] = o[axes[0]] + a * s[axes[0]];
                p[axes[1]] = o[axes[1]] + b * s[axes[1]];
                expected.push_back(p);
            }
            int before = xtraverts;
            prims all = caught([&] { boxs(orient, o, s, solid); });
            std::string what = "face " + std::to_string(orient) + (lift ? " lifted" : "") + (solid ? " filled" : "");
            EXPECT_EQ(xtraverts - before, 4) << what;
            std::vector<vec> found = corners(all);
            ASSERT_EQ(found.size(), 4u) << what;
            for(const vec &p : expected) EXPECT_TRUE(holds(found, p)) << what << ": " << p.x << " " << p.y << " " << p.z;
            for(const primitive &p : all) EXPECT_EQ(p.line, !solid) << what;
            if(solid) continue;
            ASSERT_EQ(all.size(), 4u) << what;
            // Each side joins two corners that differ along one axis.
            for(const primitive &p : all)
            {
                int differ = 0;
                loopk(3) if(fabsf(p.v[0].o[k] - p.v[1].o[k]) > EPS) differ++;
                EXPECT_EQ(differ, 1) << what;
            }
        }
    }

    // A box of 1 x 2 x 3 cells of 16 from (64, 64, 64): six loops, each of
    // its twelve edges drawn twice, nothing but its eight corners. The grid
    // over the top face of 3 x 2 cells of 8 from (16, 32, 48): at z 56,
    // three lines along y at x 16, 24, 32 and two along x at y 32, 40, each
    // across the whole face; ten vertices counted.
    TEST_F(overlays, awireboxisitssixfacesandagridmarkseverycellofaface)
    {
        prims box = caught([] { boxs3D(vec(64, 64, 64), vec(1, 2, 3), 16); });
        EXPECT_EQ(box.size(), 24u);
        std::vector<vec> found = corners(box);
        EXPECT_EQ(found.size(), 8u);
        loop(x, 2) loop(y, 2) loop(z, 2) EXPECT_TRUE(holds(found, vec(64 + 16 * x, 64 + 32 * y, 64 + 48 * z)));
        EXPECT_EQ(xtraverts, 24);

        xtraverts = 0;
        prims grid = caught([] { boxsgrid(O_TOP, vec(16, 32, 48), vec(3, 2, 1), 8); });
        EXPECT_EQ(xtraverts, 10);
        std::set<std::tuple<int, int, int, int>> lines;
        for(const primitive &p : grid)
        {
            ASSERT_TRUE(p.line);
            EXPECT_NEAR(p.v[0].o.z, 56, EPS);
            EXPECT_NEAR(p.v[1].o.z, 56, EPS);
            vec a = p.v[0].o, b = p.v[1].o;
            if(a.x > b.x || a.y > b.y) swap(a, b);
            lines.insert(std::make_tuple(int(roundf(a.x)), int(roundf(a.y)), int(roundf(b.x)), int(roundf(b.y))));
        }
        const std::set<std::tuple<int, int, int, int>> expected =
        {
            { 16, 32, 16, 48 }, { 24, 32, 24, 48 }, { 32, 32, 32, 48 },
            { 16, 32, 40, 32 }, { 16, 40, 40, 40 },
        };
        EXPECT_EQ(lines, expected);
    }

    struct radiuscase
    {
        const char *what;
        int type, a1, a2, a3, a4;
        int lines, polygons;  // what is drawn
        float radius;         // of each ring, 0 when there are none
        vec color;
    };

    const radiuscase radii[] =
    {
        { "a light", ET_LIGHT, 32, 255, 128, 0, 48, 0, 32, vec(1, 128 / 255.0f, 0) },
        { "a light of radius 0", ET_LIGHT, 0, 255, 255, 255, 0, 0, 0, vec(0, 0, 0) },
        { "a sound", ET_SOUND, 0, 24, 0, 0, 48, 0, 24, CYAN },
        { "a sound of radius 0", ET_SOUND, 50, 0, 0, 0, 0, 0, 0, CYAN },
        { "an environment map", ET_ENVMAP, 40, 0, 0, 0, 48, 0, 40, CYAN },
        { "an environment map of the default radius", ET_ENVMAP, 0, 0, 0, 0, 48, 0, 128, CYAN },
        { "an environment map of a negative radius", ET_ENVMAP, -5, 0, 0, 0, 0, 0, 0, CYAN },
        { "an environment map beyond the largest radius", ET_ENVMAP, 20000, 0, 0, 0, 48, 0, 10000, CYAN },
        { "a map model", ET_MAPMODEL, 90, 0, 0, 0, 1, 4, 0, CYAN },
        { "a player start", ET_PLAYERSTART, 0, 0, 0, 0, 1, 4, 0, CYAN },
        { "an unattached spotlight", ET_SPOTLIGHT, 30, 0, 0, 0, 0, 0, 0, CYAN },
        { "a particle emitter", ET_PARTICLES, 10, 10, 10, 10, 0, 0, 0, CYAN },
        { "an empty entity", ET_EMPTY, 10, 10, 10, 10, 0, 0, 0, CYAN },
    };

    // Each kind's extent in its colour: the spheres are three rings of 16
    // points at the radius in the planes xy, xz and yz; the arrows one line
    // and a fan of four; the rest nothing.
    TEST_F(overlays, eachkindshowsitsextentinitscolour)
    {
        const vec o(300, 400, 500);
        for(const radiuscase &c : radii)
        {
            extentity &e = addentity(c.type, o, c.a1, c.a2, c.a3, c.a4);
            prims all = caught([&] { renderentradius(e, true); });
            int lines = 0, polygons = 0;
            for(const primitive &p : all)
            {
                (p.line ? lines : polygons)++;
                EXPECT_TRUE(samecolor(p.v[0].color, c.color)) << c.what;
            }
            EXPECT_EQ(lines, c.lines) << c.what;
            EXPECT_EQ(polygons, c.polygons) << c.what;
            if(c.radius <= 0) continue;
            // Ring k of 16 segments lies in its plane at the radius.
            const int planes[3][3] = { { 0, 1, 2 }, { 0, 2, 1 }, { 1, 2, 0 } };
            loopk(3)
            {
                std::vector<float> angles;
                loopi(16)
                {
                    const primitive &p = all[16 * k + i];
                    vec r = vec(p.v[0].o).sub(o);
                    EXPECT_NEAR(r[planes[k][2]], 0, EPS) << c.what << " ring " << k;
                    EXPECT_NEAR(r.magnitude(), c.radius, c.radius * 1e-4f + EPS) << c.what << " ring " << k;
                    float a = atan2f(r[planes[k][1]], r[planes[k][0]]) / RAD;
                    angles.push_back(a < -EPS ? a + 360 : a);
                }
                std::sort(angles.begin(), angles.end());
                loopi(16) EXPECT_NEAR(angles[i], 22.5f * i, 0.01f) << c.what << " ring " << k;
            }
        }
        // Without colour, the shapes take the current one.
        extentity &sound = addentity(ET_SOUND, o, 0, 24);
        prims grey = caught([&] {
            glColor3f(0.25f, 0.25f, 0.25f);
            renderentradius(sound, false);
        });
        ASSERT_EQ(grey.size(), 48u);
        EXPECT_TRUE(samecolor(grey[0].v[0].color, vec(0.25f, 0.25f, 0.25f)));
    }

    // The arrow of a map model turned by 90 degrees points along -x (the
    // yaw turns from +y towards -x): a line of 4 from the entity, and a
    // head of 4 triangles from the tip to five points 0.5 around the axis,
    // 0.5 before the tip (the fifth closing the fan onto the first).
    TEST_F(overlays, anarrowpointsalongtheyaw)
    {
        const vec o(300, 400, 500);
        extentity &e = addentity(ET_MAPMODEL, o, 90);
        prims all = caught([&] { renderentradius(e, true); });
        ASSERT_EQ(all.size(), 5u);
        ASSERT_TRUE(all[0].line);
        const vec tip(296, 400, 500), base(296.5f, 400, 500);
        EXPECT_TRUE(same(all[0].v[0].o, o));
        EXPECT_TRUE(same(all[0].v[1].o, tip));
        std::vector<vec> rim;
        for(size_t i = 1; i < all.size(); i++)
        {
            ASSERT_EQ(all[i].v.size(), 3u);
            EXPECT_TRUE(holds({ all[i].v[0].o, all[i].v[1].o, all[i].v[2].o }, tip));
            for(const feedback::vertex &v : all[i].v)
            {
                if(same(v.o, tip)) continue;
                vec r = vec(v.o).sub(base);
                EXPECT_NEAR(r.x, 0, EPS) << "the rim lies across the arrow";
                EXPECT_NEAR(r.magnitude(), 0.5f, EPS);
                if(!holds(rim, v.o)) rim.push_back(v.o);
            }
        }
        EXPECT_EQ(rim.size(), 4u) << "four distinct points around the head";
    }

    // A spotlight attached to a light of radius 0, 30 away along x: the
    // attachment line, then eight lines from the light, each 60 long (twice
    // the distance) at the spotlight's angle from the axis towards it, and
    // a loop through their ends. The angle is the spotlight's first
    // attribute held to 1 ... 90; a light with a radius gives the length.
    TEST_F(overlays, aspotlightconeopensfromitslight)
    {
        const vec lo(300, 400, 500), so(330, 400, 500);
        struct { int angle, lightradius; float wantangle, length; } cases[] =
        {
            { 30, 0, 30, 60 }, { 0, 0, 1, 60 }, { 120, 0, 90, 60 }, { 45, 100, 45, 100 },
        };
        for(const auto &c : cases)
        {
            entities::clear();
            extentity &light = addentity(ET_LIGHT, lo, c.lightradius, 255, 255, 255);
            extentity &spot = addentity(ET_SPOTLIGHT, so, c.angle);
            spot.attached = &light;
            prims all = caught([&] { renderentradius(spot, true); });
            std::string what = "angle " + std::to_string(c.angle) + ", light radius " + std::to_string(c.lightradius);
            ASSERT_EQ(all.size(), 17u) << what;
            EXPECT_TRUE(same(all[0].v[0].o, so)) << what;
            EXPECT_TRUE(same(all[0].v[1].o, lo)) << what;
            for(int i = 1; i <= 8; i++)
            {
                EXPECT_TRUE(same(all[i].v[0].o, lo)) << what;
                vec r = vec(all[i].v[1].o).sub(lo);
                EXPECT_NEAR(r.magnitude(), c.length, 0.01f * c.length) << what;
                EXPECT_NEAR(acosf(clamp(r.x / r.magnitude(), -1.0f, 1.0f)) / RAD, c.wantangle, 0.1f) << what;
            }
            for(int i = 9; i < 17; i++) EXPECT_TRUE(holds(corners({ all[1], all[2], all[3], all[4], all[5], all[6], all[7], all[8] }),
                                                         all[i].v[0].o)) << what << ": the loop runs through the rim";
            for(const primitive &p : all) EXPECT_TRUE(samecolor(p.v[0].color, CYAN)) << what;
        }
        // Attached to what is not a light: no cone.
        entities::clear();
        extentity &marker = addentity(ET_SOUND, lo, 0, 0);
        extentity &spot = addentity(ET_SPOTLIGHT, so, 30);
        spot.attached = &marker;
        EXPECT_TRUE(caught([&] { renderentradius(spot, true); }).empty());
    }

    // A selected light and a hovered player start being dragged: both boxes
    // in (0, 40, 0); the hovered one stretched over the whole world along
    // each axis in (20, 20, 20) and its face under the cursor in
    // (150, 0, 0); then the radii: hidden parts of both in grey (0.25),
    // visible parts in their own colours.
    TEST_F(overlays, theselectionshowsboxesshadowsandradii)
    {
        extentity &light = addentity(ET_LIGHT, vec(100, 200, 300), 16, 0, 255, 0);
        addentity(ET_PLAYERSTART, vec(600, 700, 800), 0);
        entgroup.add(0);
        enthover = 1;
        entorient = O_TOP;
        entmovingshadow = 1;
        showentradius = 1;
        prims all = caught([] { renderentselection(vec(0, 0, 0), vec(0, 1, 0), true); });
        const vec boxcolor(0, 40 / 255.0f, 0), shadow(20 / 255.0f, 20 / 255.0f, 20 / 255.0f), face(150 / 255.0f, 0, 0),
            grey(0.25f, 0.25f, 0.25f), green(0, 1, 0);
        EXPECT_EQ(count(all, true, boxcolor), 48);
        vec lo, hi;
        bounds(ofcolor(all, boxcolor), lo, hi);
        EXPECT_TRUE(same(lo, vec(98, 198, 298))) << "the light's box of entselradius 2";
        EXPECT_TRUE(same(hi, vec(602, 702, 802))) << "the player start's box";

        prims shadows = ofcolor(all, shadow);
        ASSERT_EQ(shadows.size(), 72u);
        loopk(3)
        {
            prims one(shadows.begin() + 24 * k, shadows.begin() + 24 * (k + 1));
            bounds(one, lo, hi);
            vec wantlo(598, 698, 798), wanthi(602, 702, 802);
            wantlo[k] = 0;
            wanthi[k] = float(worldsize);
            EXPECT_TRUE(same(lo, wantlo)) << "axis " << k;
            EXPECT_TRUE(same(hi, wanthi)) << "axis " << k;
        }
        prims top = ofcolor(all, face);
        ASSERT_EQ(top.size(), 4u);
        for(const primitive &p : top) EXPECT_NEAR(p.v[0].o.z, 802, EPS) << "the top face";

        EXPECT_EQ(count(all, true, grey), 48 + 1);
        EXPECT_EQ(count(all, false, grey), 4);
        EXPECT_EQ(count(all, true, green), 48);
        EXPECT_EQ(count(all, true, CYAN), 1);
        EXPECT_EQ(count(all, false, CYAN), 4);
        EXPECT_EQ(efocus, 1) << "the focus ends on the hovered entity";

        // Not dragged, or without the shadows: no shadows; without the
        // radii: none of the radius shapes.
        EXPECT_EQ(count(caught([] { renderentselection(vec(0, 0, 0), vec(0, 1, 0), false); }), true, shadow), 0);
        entmovingshadow = 0;
        EXPECT_EQ(count(caught([] { renderentselection(vec(0, 0, 0), vec(0, 1, 0), true); }), true, shadow), 0);
        showentradius = 0;
        prims plain = caught([] { renderentselection(vec(0, 0, 0), vec(0, 1, 0), false); });
        EXPECT_EQ(plain.size(), 48u + 4u);
        // A hover without a face under the cursor outlines no face.
        entorient = -1;
        EXPECT_EQ(caught([] { renderentselection(vec(0, 0, 0), vec(0, 1, 0), false); }).size(), 48u);
        // Entity editing off: nothing at all.
        entediting = 0;
        EXPECT_TRUE(caught([] { renderentselection(vec(0, 0, 0), vec(0, 1, 0), false); }).empty());
        (void)light;
    }

    // The cursor and the selection over a world: a camera above the solid
    // lower half looking straight down puts the cursor on the top face of
    // the grid cube under it. Without a selection: the face's loop in
    // (120, 120, 120) and the face filled in (96, 96, 96) (with the
    // height-map brush on a face it may edit, (0, 255, 0) and (0, 128, 0)). With one: its grid in (50, 50, 50), the small cube
    // at its origin in (200, 0, 0), the chosen half cubes in (200, 200, 200)
    // and filled in (64, 64, 64), the box in (0, 0, 120) (green with the
    // brush).
    struct cursorcase
    {
        const char *what;
        bool selection;
        int hmapedit;
        vec cursorline, cursorfill, box;
    };

    const cursorcase cursorcases[] =
    {
        { "the cursor", false, 0, vec(120, 120, 120), vec(96, 96, 96), vec(0, 0, 0) },
        { "the height-map cursor", false, 1, vec(0, 255, 0), vec(0, 128, 0), vec(0, 0, 0) },
        { "a selection", true, 0, vec(120, 120, 120), vec(96, 96, 96), vec(0, 0, 120) },
        { "a height-map selection", true, 1, vec(0, 255, 0), vec(0, 128, 0), vec(0, 120, 0) },
    };

    struct cursordisplay : overlays
    {
        float olddepthoffset = 0;

        void SetUp() override
        {
            overlays::SetUp();
            // Lines lifted by GL's polygon offset, not by a projection of
            // the frame's own that would replace the capture's.
            olddepthoffset = depthoffset;
            depthoffset = 0;
            loopi(4) solidfaces(worldroot[i]);
            cam.o = vec(516, 532, 700);
            camdir = vec(0, 0, -1);
            var::get("gridpower")->set(3, true, true);
        }

        void TearDown() override
        {
            var::get("hmapedit")->set(0, true, true);
            camdir = vec(0, 1, 0);
            depthoffset = olddepthoffset;
            overlays::TearDown();
        }

        static vec scaled(const vec &c) { return vec(c).div(255); }
    };

    TEST_F(cursordisplay, thecursorandtheselectionshowintheircolours)
    {
        for(const cursorcase &c : cursorcases)
        {
            editscene::selectcubes(ivec(480, 480, 504), ivec(2, 2, 1), 8, O_TOP);
            havesel = c.selection;
            // The brush works on the selection's face, which the camera
            // looks at: the cursor is on a face the brush may edit.
            var::get("hmapedit")->set(c.hmapedit, true, true);
            prims all = feedback::capture([] { rendereditcursor(); });
            // The cursor cube: the grid-8 cell under the camera, its top
            // face at z 512.
            std::vector<vec> face;
            loop(x, 2) loop(y, 2) face.push_back(vec(512 + 8 * x, 528 + 8 * y, 512));
            prims line = ofcolor(all, scaled(c.cursorline)), fill = ofcolor(all, scaled(c.cursorfill));
            ASSERT_EQ(line.size(), 4u) << c.what;
            for(const vec &p : corners(line)) EXPECT_TRUE(holds(face, p)) << c.what;
            ASSERT_FALSE(fill.empty()) << c.what;
            for(const vec &p : corners(fill)) EXPECT_TRUE(holds(face, p)) << c.what;
            if(!c.selection)
            {
                EXPECT_EQ(all.size(), line.size() + fill.size()) << c.what << ": nothing but the cursor";
                continue;
            }
            vec lo, hi;
            prims box = ofcolor(all, scaled(c.box));
            ASSERT_EQ(box.size(), 24u) << c.what;
            bounds(box, lo, hi);
            EXPECT_TRUE(same(lo, vec(480, 480, 504))) << c.what;
            EXPECT_TRUE(same(hi, vec(496, 496, 512))) << c.what;
            EXPECT_EQ(ofcolor(all, scaled(vec(50, 50, 50))).size(), 4u) << c.what << ": two grid lines each way";
            prims origin = ofcolor(all, scaled(vec(200, 0, 0)));
            ASSERT_EQ(origin.size(), 24u) << c.what;
            bounds(origin, lo, hi);
            EXPECT_TRUE(same(lo, vec(479, 479, 503))) << c.what << ": a cube of 2 around the origin";
            EXPECT_TRUE(same(hi, vec(481, 481, 505))) << c.what;
            prims half = ofcolor(all, scaled(vec(200, 200, 200))), halffill = ofcolor(all, scaled(vec(64, 64, 64)));
            EXPECT_EQ(half.size(), 4u) << c.what;
            ASSERT_FALSE(halffill.empty()) << c.what;
            bounds(half, lo, hi);
            EXPECT_TRUE(same(lo, vec(480, 480, 512))) << c.what << ": the chosen half cubes cover the top face";
            EXPECT_TRUE(same(hi, vec(496, 496, 512))) << c.what;
        }
    }

    // An entity under the cursor takes the cursor's place: its box shows,
    // the cursor face does not; moving the selection hides it too.
    TEST_F(cursordisplay, anentityunderthecursororamovehidesthecursorface)
    {
        havesel = false;
        const vec cursorline = scaled(vec(120, 120, 120)), boxcolor = scaled(vec(0, 40, 0));
        prims shown = feedback::capture([] { rendereditcursor(); });
        EXPECT_EQ(count(shown, true, cursorline), 4);
        EXPECT_EQ(enthover, -1);

        addentity(ET_SOUND, vec(516, 532, 600), 0, 0);
        ASSERT_TRUE(::addentity(0));
        prims hovering = feedback::capture([] { rendereditcursor(); });
        removeentity(0);
        EXPECT_EQ(enthover, 0);
        EXPECT_EQ(count(hovering, true, cursorline), 0);
        EXPECT_EQ(count(hovering, true, boxcolor), 24) << "the hovered entity's box";

        enthover = -1;
        editscene::selectcubes(ivec(512, 528, 504), ivec(1, 1, 1), 8, O_TOP);
        var::get("moving")->set(1, true, true);
        ASSERT_EQ(moving, 1) << "the cursor cube lies in the selection";
        prims moving = feedback::capture([] { rendereditcursor(); });
        var::get("moving")->set(0, true, true);
        EXPECT_EQ(count(moving, true, cursorline), 0);
    }
}
