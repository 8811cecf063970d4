// Blend brushes and painting through the blend family. Brush images are
// grey PGM files written here; a fresh world's blend map is 255 everywhere.
#include "editortest.h"
#include "blendbrush.h"
#include "renderer.h"
#include "blend.h"
#include "octa.h"
#include "renderpasses.h"
#include "ui.h"

namespace
{
    using namespace editortest;

    // Fixture for the blend tests. It runs each one in blend paint mode with an empty brush list
    // and a reset blend map, and puts these back afterwards, because they are globals the next
    // test would inherit. The helpers write an image, load it as a brush through the script call,
    // and read back either the brush's bytes or single texels of the map.
    struct blendtest : edittest
    {
        void SetUp() override
        {
            edittest::SetUp();
            clearblendbrushes();
            // Brush commands such as rotateblendbrush refuse to run while this is 0.
            blendpaintmode = 1;
            resetblendmap();
        }

        void TearDown() override
        {
            clearblendbrushes();
            blendpaintmode = 0;
            // The held-key test sets paintingblendmap by hand, so a stroke may still be under way
            // here.
            stoppaintblendmap();
            resetblendmap();
            edittest::TearDown();
        }

        // A w x h grey image of the given values, rows first.
        std::string image(const std::string &name, int w, int h, const std::vector<int> &values)
        {
            // Binary PGM: the pixels start right after the newline behind 255, one byte each with
            // no padding between rows. The caller must pass exactly w * h values in 0..255;
            // nothing here checks it.
            std::string data = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
            for(int v : values) data.push_back(char(v));
            // Images are read through the data-tree lookup, which finds the
            // home directory's files by their relative name.
            testsupport::writefile(home.file(name + ".pgm"), data);
            return name + ".pgm";
        }

        void add(const std::string &name, const std::string &file)
        {
            // Both strings are pasted into a quoted Lua literal, so they must hold no quote or
            // backslash.
            eval("CAPI.addblendbrush('" + name + "', '" + file + "')");
        }

        std::vector<int> values(int n)
        {
            // The index is not checked. The bytes are copied out as ints, so a result stays
            // comparable after a later turn changes the brush.
            BlendBrush &b = *brushes[n];
            return std::vector<int>(b.data, b.data + b.w * b.h);
        }

        // The blend value of texel (x, y), read at its centre.
        static int blendat(int x, int y)
        {
            BlendMapCache *cache = newblendmapcache();
            // A texel spans 2 world units: texel 45 starts at 90 and is read at 91.
            setblendmaporigin(cache, ivec(2 * x, 2 * y, 0), 2);
            int v = lookupblendmap(cache, vec(2 * x + 1, 2 * y + 1, 0));
            freeblendmapcache(cache);
            return v;
        }
    };

    TEST_F(blendtest, thebrushlist)
    {
        std::string one = image("one", 1, 1, { 7 });
        add("a", one);
        add("b", one);
        add("c", one);
        ASSERT_EQ(brushes.length(), 3);
        EXPECT_EQ(curbrush, 0);
        eval("CAPI.nextblendbrush(-1)");
        EXPECT_EQ(curbrush, 2) << "backwards from the first wraps to the last";
        eval("CAPI.nextblendbrush(1)");
        EXPECT_EQ(curbrush, 0);
        // The list goes from a, b, c to b, c, a; the width of 2 shows that the new image came with
        // it.
        add("a", image("two", 2, 1, { 1, 2 }));
        EXPECT_EQ(eval("return CAPI.getblendbrushname(2)"), "a") << "a brush of an existing name goes to the end";
        EXPECT_EQ(brushes[2]->w, 2);
        EXPECT_EQ(eval("return CAPI.getblendbrushname(-1)"), "");
        // The old b is dropped before the load fails, which leaves c, a. That is why a is at index
        // 1 below.
        std::string log = output("CAPI.addblendbrush('b', '" + std::string("missing.pgm") + "')");
        EXPECT_NE(log.find("could not load blend brush image"), std::string::npos) << log;
        EXPECT_EQ(brushes.length(), 2) << "the old brush of that name went all the same";
        eval("CAPI.setblendbrush('a')");
        EXPECT_EQ(eval("return CAPI.curblendbrush()"), "1");
        eval("CAPI.delblendbrush('a')");
        EXPECT_EQ(curbrush, 0) << "deleting the current last brush moves to the new last";
        eval("CAPI.delblendbrush('c')");
        EXPECT_EQ(curbrush, -1);
    }

    TEST_F(blendtest, turningandmirroringbrushes)
    {
        add("row", image("row", 3, 1, { 10, 20, 30 }));
        // A quarter turn is clockwise with rows read downwards: the left end of the row becomes
        // the top, so the bytes keep their order and only w and h swap.
        eval("CAPI.rotateblendbrush(1)");
        EXPECT_EQ(brushes[0]->w, 1);
        EXPECT_EQ(brushes[0]->h, 3);
        EXPECT_EQ(values(0), (std::vector<int> { 10, 20, 30 }));

        add("sq", image("sq", 2, 2, { 1, 2, 3, 4 }));
        // Adding a brush leaves the current one alone, so sq has to be chosen first. Its rows 1 2
        // / 3 4 become 3 1 / 4 2.
        eval("CAPI.setblendbrush('sq') CAPI.rotateblendbrush(1)");
        EXPECT_EQ(values(1), (std::vector<int> { 3, 1, 4, 2 }));
        // The 0 counts as a quarter turn too: with the turn above, these three calls make four.
        eval("CAPI.rotateblendbrush(0) CAPI.rotateblendbrush(1) CAPI.rotateblendbrush(1)");
        EXPECT_EQ(values(1), (std::vector<int> { 1, 2, 3, 4 })) << "four quarter turns restore";
        eval("CAPI.rotateblendbrush(-7)");
        std::vector<int> back = values(1);
        EXPECT_EQ(back, (std::vector<int> { 2, 4, 1, 3 })) << "-7 turns like 3, a quarter turn back";
        eval("CAPI.rotateblendbrush(1)");
        EXPECT_EQ(values(1), (std::vector<int> { 1, 2, 3, 4 }));
        eval("CAPI.rotateblendbrush(9)");
        EXPECT_EQ(values(1), (std::vector<int> { 3, 4, 1, 2 })) << "9 mirrors like 5, along y";
        eval("CAPI.rotateblendbrush(4)");
        EXPECT_EQ(values(1), (std::vector<int> { 4, 3, 2, 1 })) << "4 mirrors along x";
    }

    TEST_F(blendtest, paintingstampsthebrushunderthemouse)
    {
        add("dot", image("dot", 9, 9, std::vector<int>(81, 0)));
        worldpos = vec(100, 100, 0);
        paintblendmap(true);
        // First column floor(100 / 2 - 4.5) = 45, nine texels wide.
        EXPECT_EQ(blendat(45, 45), 0);
        EXPECT_EQ(blendat(53, 53), 0);
        // The stamp covers texels 45 to 53, so 44 and 54 are its nearest untouched neighbours.
        EXPECT_EQ(blendat(44, 49), 255);
        EXPECT_EQ(blendat(54, 49), 255);
        // The fixture does not reset worldpos, so the test does it.
        worldpos = vec(0, 0, 0);
    }

    TEST_F(blendtest, aheldkeyrepeatsonitsgrid)
    {
        add("dot", image("dot", 1, 1, { 0 }));
        paintblendmapdelay = 500;
        paintblendmapinterval = 30;
        paintingblendmap = 1000;
        lastpaintblendmap = 0;
        struct step { int millis, last; };
        // The stroke starts at 1000 and repeats from 1500 on. At 1400 the delay still runs, and
        // 1520 is only 20 ms after the last paint. 1535 is recorded as 1530, the grid point it
        // passed, so late frames do not shift the rhythm.
        const step steps[] = { { 1400, 0 }, { 1500, 1500 }, { 1520, 1500 }, { 1535, 1530 }, { 1561, 1560 }, { 1650, 1650 } };
        // A map runs: the main menu is down.
        int oldmenu = gui::mainmenu;
        gui::mainmenu = 0;
        for(const step &s : steps)
        {
            totalmillis = s.millis;
            tryedit();
            EXPECT_EQ(lastpaintblendmap, s.last) << s.millis;
        }
        // Painting goes on only where the user sees it: not while the HUD
        // is hidden or the main menu shows.
        totalmillis = 1700;
        // 1700 is 50 ms after the last paint, more than the interval, so only the hidden HUD can
        // hold the painting back.
        hidehud = 1;
        tryedit();
        EXPECT_EQ(lastpaintblendmap, 1650) << "the HUD hidden";
        hidehud = 0;
        gui::mainmenu = 1;
        tryedit();
        EXPECT_EQ(lastpaintblendmap, 1650) << "the main menu shown";
        gui::mainmenu = oldmenu;
        eval("CAPI.paintblendmap()");
        EXPECT_EQ(paintingblendmap, 0) << "called outside a key bind, the stroke ends and none starts";
    }

    TEST_F(blendtest, selectionsandguards)
    {
        // Two cubes of 16 make 32 world units, which is texels 0 to 15 on each axis; texel 16 is
        // the first outside.
        select(ivec(0, 0, 0), ivec(2, 2, 1), 16, O_TOP);
        eval("CAPI.invertblendmapsel()");
        EXPECT_EQ(blendat(0, 0), 0);
        EXPECT_EQ(blendat(15, 15), 0);
        EXPECT_EQ(blendat(16, 0), 255);
        eval("CAPI.clearblendmapsel()");
        EXPECT_EQ(blendat(0, 0), 255);
        eval("CAPI.invertblendmap()");
        EXPECT_EQ(blendat(300, 300), 0);
        blendpaintmode = 0;
        std::string log = output("CAPI.rotateblendbrush(1)");
        EXPECT_NE(log.find("operation only allowed in blend paint mode"), std::string::npos) << log;
        blendpaintmode = 1;
        // This test adds no brush, so once the mode check passes, the missing brush is what gets
        // reported.
        log = output("CAPI.rotateblendbrush(1)");
        EXPECT_NE(log.find("no blend brush selected"), std::string::npos) << log;
        // Leaves edit mode. The map is all 0 from the inversion, so a clear that went through
        // would show as 255.
        eval("CAPI.edittoggle()");
        log = output("CAPI.clearblendmap()");
        EXPECT_NE(log.find("operation only allowed in edit mode"), std::string::npos) << log;
        EXPECT_EQ(blendat(300, 300), 0) << "refused, nothing changed";
        eval("CAPI.edittoggle() CAPI.clearblendmap()");
        EXPECT_EQ(blendat(300, 300), 255);
    }
}
