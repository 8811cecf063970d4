// The light of the demo map as a player edits it, with the real client on
// map("demo"), the shipped binds and keys from xdotool. A cube pulled out of
// the lit wall leaves every other face as it looked (screenshots compared
// pixel for pixel away from the cube, out of edit mode, where the editor
// draws nothing over the world), lit as the wall beside it and far darker
// than its texture drawn at full brightness; undo gives the old look back,
// redo the lit cube, and the map saved with the save key shows the same
// once the client is started again. The light key makes a light before
// the selected wall: its icon shows in edit mode, and once the map is lit
// again from the command line the wall about it is brighter and the icon
// shows on it as it did.
#include "editview.h"

#include <fstream>
#include <sstream>

namespace
{
    using namespace editview;

    // The top of the window holds the console's lines, which come and go.
    const int CONSOLEROWS = 140;

    // A part of the window a comparison leaves out.
    struct area
    {
        float x0, y0, x1, y1;
        bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    };

    // The bottom of the window in edit mode: the editor's counts.
    area editcounts(const image &img) { return { 0, float(img.h - 110), float(img.w), float(img.h) }; }

    // The screen box of a world box, widened by margin pixels. A box
    // behind the eye covers nothing on the screen; one the eye's plane cuts
    // may cover any of it, so it is taken as the whole window.
    area boxof(const projection &p, const vec &lo, const vec &hi, float margin)
    {
        auto corner = [&](int i) { return vec(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z); };
        area a = { 1e9f, 1e9f, -1e9f, -1e9f };
        int behind = 0;
        loopi(8) behind += vec(corner(i)).sub(p.eye).dot(p.forward) <= 0;
        if(behind == 8) return a;
        if(behind) return { 0, 0, float(p.w), float(p.h) };
        loopi(8)
        {
            vec2 s = p(corner(i));
            a.x0 = min(a.x0, s.x - margin);
            a.y0 = min(a.y0, s.y - margin);
            a.x1 = max(a.x1, s.x + margin);
            a.y1 = max(a.y1, s.y + margin);
        }
        return a;
    }

    // Where the demo map's particle effects play (entities.json, one
    // entity a line): their moving pixels are left out of comparisons.
    std::vector<vec> effects()
    {
        std::vector<vec> found;
        std::ifstream in(std::string(KORVEX_SOURCE_DIR) + "/data/base/demo/entities.json");
        std::string line;
        while(std::getline(in, line))
        {
            size_t at = line.find("\"position\": [");
            if(line.find("\"particle_effect\"") == std::string::npos || at == std::string::npos) continue;
            vec p;
            if(sscanf(line.c_str() + at + 13, "%f, %f, %f", &p.x, &p.y, &p.z) == 3) found.push_back(p);
        }
        return found;
    }

    std::vector<area> effectareas(const projection &p)
    {
        std::vector<area> out;
        for(const vec &e : effects()) out.push_back(boxof(p, vec(e).sub(48), vec(e).add(48), 8));
        return out;
    }

    int difference(const image &a, const image &b, int x, int y)
    {
        int d = 0;
        loopk(3) d = max(d, abs(int(a.at(x, y)[k]) - int(b.at(x, y)[k])));
        return d;
    }

    // The share of the window's pixels below the console, outside the
    // areas left out, that differ by more than a rounding's worth.
    float changedshare(const image &a, const image &b, const std::vector<area> &out)
    {
        int all = 0, changed = 0;
        for(int y = CONSOLEROWS; y < a.h; y++) for(int x = 0; x < a.w; x++)
        {
            bool left = false;
            for(const area &o : out) left = left || o.holds(x, y);
            if(left) continue;
            all++;
            changed += difference(a, b, x, y) > 8;
        }
        return all ? float(changed) / all : 1;
    }

    float brightness(const unsigned char *p) { return (p[0] + p[1] + p[2]) / 3.0f; }

    // The mean brightness of the pixels of r, 2 in from its edges.
    float meanof(const image &img, const area &r)
    {
        float sum = 0;
        int n = 0;
        for(int y = int(r.y0) + 2; y <= int(r.y1) - 2; y++) for(int x = int(r.x0) + 2; x <= int(r.x1) - 2; x++)
        {
            if(x < 0 || y < 0 || x >= img.w || y >= img.h) continue;
            sum += brightness(img.at(x, y));
            n++;
        }
        return n ? sum / n : 0;
    }

    // The mean brightness of an image file's pixels (a texture as it is).
    float filebrightness(const std::string &file)
    {
        image t;
        if(!t.load(file)) return -1;
        area all = { -2, -2, float(t.w + 1), float(t.h + 1) };
        return meanof(t, all);
    }

    // Reports where each light the client is given stands.
    const char *const LIGHTS =
        "local given = entity_store.add\n"
        "function entity_store.add(class, uid, fields)\n"
        "    local e = given(class, uid, fields)\n"
        "    if class == 'light' and e then\n"
        "        local p = e.position\n"
        "        report(string.format('light %d at %.3f %.3f %.3f', uid, p[1], p[2], p[3]))\n"
        "    end\n"
        "    return e\n"
        "end\n";

    struct LightRoad : editroadtest
    {
        // Edit mode on or off with the edit key, as the client reports it.
        void editing(testsupport::running &c, bool on)
        {
            xdo("key e");
            ASSERT_TRUE(c.waitfor(std::string("mainroad: edit mode ") + (on ? "1" : "0"), 30)) << c.output;
        }

        // An edit key's work in edit mode (on what the cursor selects, or
        // on the last edit's place), then out of it again, and time for the
        // client to light what the edit left stale.
        void edit(testsupport::running &c, const char *key, bool select = false)
        {
            editing(c, true);
            if(select) click(c);
            xdo(std::string("key ") + key);
            xdo("key space");
            editing(c, false);
            c.waitfor("no such line", 2);
        }
    };
}

TEST_F(LightRoad, AnEditKeepsTheLightOfWhatItDidNotChange)
{
    auto first = client("a", viewer());
    ASSERT_TRUE(first->waitfor("mainroad: scenario started", 90)) << first->output;
    first->waitfor("no such line", 2);
    view v1, v2, v3, v4, v5;
    image original, pulled, undone, redone, restarted;
    look(*first, 1, v1, original);
    ASSERT_NEAR(v1.yaw, 0, 1) << "the player start faces the wall";
    projection p(v1, original.w, original.h);
    ivec at = wallcube(v1);
    std::vector<area> moving = effectareas(p);

    // The cube at the middle of the view, selected and pulled out of the
    // wall: a cube 8 before it.
    edit(*first, "Prior", true);
    look(*first, 2, v2, pulled);
    EXPECT_NEAR(v2.eye.dist(v1.eye), 0, 0.1f);
    EXPECT_NEAR(v2.yaw, v1.yaw, 0.1f);
    area cube = boxof(p, vec(at.x, WALL - 8, at.z), vec(at.x + 8, WALL, at.z + 8), 4);
    std::vector<area> out = moving;
    out.push_back(cube);
    EXPECT_LT(changedshare(original, pulled, out), 0.002f) << "the faces the edit did not change look as they did";
    area face = boxof(p, vec(at.x, WALL - 8.2f, at.z), vec(at.x + 8, WALL - 8.2f, at.z + 8), 0);
    float lit = meanof(pulled, face), wall = meanof(original, face);
    float fullbright = filebrightness(std::string(KORVEX_SOURCE_DIR) + "/data/textures/world/stone.png");
    ASSERT_GT(fullbright, 0);
    EXPECT_LT(lit, wall * 1.5f + 8) << "the new face is lit as the wall it came out of (" << wall << ")";
    EXPECT_LT(lit, fullbright / 2) << "and far darker than its stone at full brightness (" << fullbright << ")";
    EXPECT_GT(changedshare(original, pulled, moving), 0) << "the cube shows";

    // Undo: the old look everywhere; redo: the lit cube again.
    edit(*first, "z");
    look(*first, 3, v3, undone);
    EXPECT_LT(changedshare(original, undone, moving), 0.002f) << "undo gives the old faces their look back";
    edit(*first, "y");
    look(*first, 4, v4, redone);
    EXPECT_LT(changedshare(pulled, redone, moving), 0.002f) << "redo brings the lit cube back";

    // Saved with the save key; started again on the saved map, the view
    // from the start is the one the edit left.
    savemap(*first);
    quit(*first);
    auto again = client("a", viewer());
    ASSERT_TRUE(again->waitfor("mainroad: scenario started", 90)) << again->output;
    again->waitfor("no such line", 2);
    look(*again, 1, v5, restarted);
    EXPECT_NEAR(v5.eye.dist(v1.eye), 0, 0.1f);
    EXPECT_LT(changedshare(redone, restarted, moving), 0.002f) << "the saved map looks as the edited one did";
    EXPECT_LT(changedshare(original, restarted, out), 0.002f);
    quit(*again);
}

TEST_F(LightRoad, ALightMadeWithTheKeyShowsAndLightsTheWall)
{
    auto first = client("a", viewer(LIGHTS));
    ASSERT_TRUE(first->waitfor("mainroad: scenario started", 90)) << first->output;
    first->waitfor("no such line", 2);
    view v0, v1, v2, v3;
    image start, before, made, relit;
    look(*first, 1, v0, start);
    ivec at = wallcube(v0);

    // Select the wall's cube in the middle of the view, then turn away a
    // little, so that the cursor is elsewhere.
    editing(*first, true);
    click(*first);
    for(int i = 0; i < 10; i++) xdo("mousemove_relative -- 10 0");
    first->waitfor("no such line", 1);
    look(*first, 2, v1, before);
    ASSERT_GT(fabsf(v1.yaw - v0.yaw), 2) << "the view turned";

    // The light key: a light a grid step (8) before the middle of the
    // selected face, out of the wall.
    int lights = 0;
    for(size_t i = first->output.find("mainroad: light "); i != std::string::npos; i = first->output.find("mainroad: light ", i + 1))
        lights++;
    xdo("key l");
    ASSERT_TRUE(first->waitfor("mainroad: light ", 30, lights + 1)) << first->output;
    size_t report = first->output.rfind("mainroad: light ");
    vec light;
    int uid = 0;
    ASSERT_EQ(sscanf(first->output.c_str() + report, "mainroad: light %d at %f %f %f", &uid, &light.x, &light.y, &light.z), 4);
    EXPECT_EQ(light, vec(at.x + 4, WALL - 8, at.z + 4)) << light.x << " " << light.y << " " << light.z;
    first->waitfor("no such line", 1);
    look(*first, 3, v2, made);
    EXPECT_NEAR(v2.yaw, v1.yaw, 0.1f);

    // Its icon: pixels about the light's place change, and nowhere far
    // from it.
    projection p(v1, before.w, before.h);
    vec2 spot = p(light);
    area icon = { spot.x - 14, spot.y - 14, spot.x + 14, spot.y + 14 };
    int near = 0;
    for(int y = int(icon.y0); y <= int(icon.y1); y++) for(int x = int(icon.x0); x <= int(icon.x1); x++)
        near += difference(made, before, x, y) > 40;
    EXPECT_GE(near, 20) << "the icon at " << spot.x << " " << spot.y;
    area name = { spot.x - 60, spot.y - 60, spot.x + 60, spot.y + 30 };
    std::vector<area> moving = effectareas(p);
    moving.push_back(name);
    moving.push_back(editcounts(made));
    EXPECT_LT(changedshare(before, made, moving), 0.002f) << "nothing but the icon and its name is new";

    // Lit again from the command line: the wall about the light is
    // brighter than it was.
    xdo("key slash");
    xdo("type 'CAPI.calclight()'");
    xdo("key Return");
    ASSERT_TRUE(first->waitfor("generated ", 60)) << first->output;
    first->waitfor("no such line", 1);
    look(*first, 4, v3, relit);
    vec2 foot = p(vec(light.x, WALL, light.z));
    float gained = 0;
    int n = 0;
    for(int y = int(foot.y) - 40; y <= int(foot.y) + 40; y++) for(int x = int(foot.x) - 40; x <= int(foot.x) + 40; x++)
    {
        float r = sqrtf((x - foot.x) * (x - foot.x) + (y - foot.y) * (y - foot.y));
        if(r < 16 || r > 40 || y < CONSOLEROWS || x < 0 || x >= relit.w || y >= relit.h) continue;
        gained += brightness(relit.at(x, y)) - brightness(made.at(x, y));
        n++;
    }
    ASSERT_GT(n, 0);
    EXPECT_GT(gained / n, 20) << "the wall about the light at " << foot.x << " " << foot.y;
    // The icon looks on the lit wall as it did on the dark one: most of the
    // pixels it took over from the wall are as they were, where the wall
    // about them grew brighter.
    int kept = 0, taken = 0;
    for(int y = int(icon.y0); y <= int(icon.y1); y++) for(int x = int(icon.x0); x <= int(icon.x1); x++)
    {
        if(difference(made, before, x, y) <= 40) continue;
        taken++;
        kept += difference(relit, made, x, y) <= 24;
    }
    EXPECT_GE(kept, taken * 6 / 10) << "the icon at " << spot.x << " " << spot.y << " vanished into the lit wall";
    // The pointer goes back where it was: the display is the next test's.
    for(int i = 0; i < 10; i++) xdo("mousemove_relative -- -10 0");
    quit(*first, true);
}

// The demo's wall is made of large cubes whose fronts stand in the middle
// of their cells: a cube pulled out of it at the editor's grid splits the
// wall's cube, and its other parts are lit again with the pulled cube there
// (which holds the light that stands before the wall). Undo, which goes to
// the client's server as edits, puts back only the pulled cell; the other
// parts are lit again for the wall as it was, and the view is the one
// before the pull; redo lights them about the pulled cube again.
TEST_F(LightRoad, UndoGivesTheSplitWallItsLightBack)
{
    auto first = client("a", viewer(LIGHTS));
    ASSERT_TRUE(first->waitfor("mainroad: scenario started", 90)) << first->output;
    first->waitfor("no such line", 2);
    view v0, v1, v2, v3, v4;
    image start, lit, pulled, undone, redone;
    look(*first, 1, v0, start);
    ivec at = wallcube(v0);

    // A light before the wall's cube in the middle of the view, and the
    // map lit again from the command line.
    editing(*first, true);
    click(*first);
    xdo("key l");
    ASSERT_TRUE(first->waitfor("mainroad: light ", 30)) << first->output;
    xdo("key slash");
    xdo("type 'CAPI.calclight()'");
    xdo("key Return");
    ASSERT_TRUE(first->waitfor("generated ", 60)) << first->output;
    editing(*first, false);
    first->waitfor("no such line", 1);
    look(*first, 2, v1, lit);
    EXPECT_NEAR(v1.yaw, v0.yaw, 0.1f);
    projection p(v1, lit.w, lit.h);
    std::vector<area> moving = effectareas(p);

    // The cube the light stands in, pulled out of the selected face, and
    // undone.
    edit(*first, "Prior");
    look(*first, 3, v2, pulled);
    area cube = boxof(p, vec(at.x, WALL - 8, at.z), vec(at.x + 8, WALL, at.z + 8), 4);
    std::vector<area> out = moving;
    out.push_back(cube);
    EXPECT_GT(changedshare(lit, pulled, out), 0.002f) << "the pulled cube changes the light on the wall about it";
    edit(*first, "z");
    look(*first, 4, v3, undone);
    EXPECT_LT(changedshare(lit, undone, moving), 0.002f) << "undo gives the wall its look back";
    area near = boxof(p, vec(at.x - 24, WALL, at.z - 24), vec(at.x + 32, WALL, at.z + 32), 0);
    EXPECT_NEAR(meanof(undone, near), meanof(lit, near), 3) << "the wall about the light";
    // Redo: the wall is lit about the pulled cube again.
    edit(*first, "y");
    look(*first, 5, v4, redone);
    EXPECT_LT(changedshare(pulled, redone, moving), 0.002f) << "redo gives the pulled cube's look back";
    quit(*first, true);
}
