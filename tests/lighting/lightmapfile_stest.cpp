// The lightmap section of the map file: a lit map saved and loaded holds
// the same pages; what a downloaded map claims of its pages is checked as
// they are read; old bump directions are turned only where the pages can
// take it.
#include "litmaptest.h"
#include "stdoutcapture.h"
#include "vslot.h"
#include "worldio.h"

namespace
{
    using namespace lighttest;
    using ::maptest::mapbytes;

    struct lightmapfile : litmaptest {};

    TEST_F(lightmapfile, alitmapreloadstothesamepages)
    {
        capturestdout([] { calclight(-1); });
        ASSERT_GT(lightmaps.length(), 0);
        std::string pages = pagebytes();
        std::vector<std::pair<int, int>> unlit;
        loopv(lightmaps) unlit.push_back({ lightmaps[i].unlitx, lightmaps[i].unlity });
        ASSERT_TRUE(save_world("base/lit"));
        std::string saved = ::maptest::gunzipfile(mapfile("base/lit"));
        resetlightmaps(true);
        ASSERT_TRUE(loadmap("base/lit"));
        EXPECT_TRUE(pagebytes() == pages);
        loopv(lightmaps)
        {
            EXPECT_EQ(lightmaps[i].unlitx, unlit[i].first);
            EXPECT_EQ(lightmaps[i].unlity, unlit[i].second);
            // Loaded pages are closed: nothing more is packed into them.
            EXPECT_EQ(lightmaps[i].packroot->available, 0);
        }
        ASSERT_TRUE(save_world("base/lit"));
        EXPECT_TRUE(::maptest::gunzipfile(mapfile("base/lit")) == saved);
    }

    // A map of version 31 holding only the given pages (type byte, unlit
    // position when flagged, texels of one value each).
    struct page
    {
        int type;
        int unlitx, unlity;
    };

    std::string pagesmap(const std::vector<page> &pages)
    {
        mapbytes b = ::maptest::octaheaderbytes(31, 1024, 0, 0, int(pages.size()));
        b.bytes(::maptest::emptypreamble(31).data);
        b.bytes(::maptest::floorbytes(31).data);
        for(const page &p : pages)
        {
            b.u8(p.type | (p.unlitx >= 0 ? 0x80 : 0));
            if(p.unlitx >= 0) b.u16(p.unlitx).u16(p.unlity);
            int kind = p.type & LM_TYPE;
            int bpp = (p.type & LM_ALPHA) && kind != LM_BUMPMAP1 ? 4 : 3;
            b.fill(bpp * 512 * 512, 0x40);
        }
        return b.data;
    }

    TEST_F(lightmapfile, thepagesofadownloadedmaparechecked)
    {
        struct
        {
            const char *what;
            std::vector<page> pages;
            std::vector<int> types;
            int unlitx;
        } cases[] = {
            { "a bump pair", { { LM_BUMPMAP0, -1, -1 }, { LM_BUMPMAP1, -1, -1 } }, { LM_BUMPMAP0, LM_BUMPMAP1 }, -1 },
            { "an unknown kind", { { 7, -1, -1 } }, { LM_DIFFUSE }, -1 },
            { "a bump page without its partner", { { LM_BUMPMAP0 | LM_ALPHA, -1, -1 }, { LM_DIFFUSE, -1, -1 } },
              { LM_DIFFUSE | LM_ALPHA, LM_DIFFUSE }, -1 },
            { "a partner without its bump page", { { LM_BUMPMAP1, -1, -1 } }, { LM_DIFFUSE }, -1 },
            { "an unlit texel outside the page", { { LM_DIFFUSE, 600, 3 } }, { LM_DIFFUSE }, -1 },
            { "an unlit texel inside", { { LM_DIFFUSE, 511, 3 } }, { LM_DIFFUSE }, 511 },
        };
        for(const auto &k : cases)
        {
            SCOPED_TRACE(k.what);
            writemap("base/pages", pagesmap(k.pages));
            resetlightmaps(true);
            capturestdout([&] { ASSERT_TRUE(loadmap("base/pages")); });
            ASSERT_EQ(lightmaps.length(), int(k.types.size()));
            loopv(lightmaps)
            {
                EXPECT_EQ(lightmaps[i].type, k.types[i]);
                EXPECT_EQ(lightmaps[i].bpp, LightMap::bppfor(lightmaps[i].type));
            }
            EXPECT_EQ(lightmaps[0].unlitx, k.unlitx);
        }
    }

    // A face whose surface lies beyond its direction page, or names a page
    // that is no direction page, is left alone by the old-map fix; one that
    // fits has its directions turned.
    TEST_F(lightmapfile, oldbumpdirectionsareturnedonlywherethepagestakeit)
    {
        resetlightmaps(true);
        newlightmap(LM_BUMPMAP0, true);
        LightMap &dirs = newlightmap(LM_BUMPMAP1, true);
        memset(dirs.data, 0, dirs.datasize());
        uchar *t = &dirs.data[3 * (5 * LM_PACKW + 5)];
        t[0] = 10;
        t[1] = 20;
        t[2] = 30;
        // Slot 1's variant turned once.
        makevslots(2);
        vslots[1]->rotation = 1;
        cube &c = solidcell(0, 0, FLOOR);
        surfaceinfo surfs[6];
        memset(surfs, 0, sizeof(surfs));
        surfs[O_TOP].lmid = LMID_RESERVED;
        surfs[O_TOP].x = surfs[O_TOP].y = 5;
        surfs[O_TOP].w = surfs[O_TOP].h = 1;
        // Beyond the page's edge: must not be written.
        surfs[O_BOTTOM].lmid = LMID_RESERVED;
        surfs[O_BOTTOM].x = 510;
        surfs[O_BOTTOM].w = 200;
        surfs[O_BOTTOM].h = 1;
        // Names the direction page itself: it has no partner.
        surfs[O_LEFT].lmid = LMID_RESERVED + 1;
        surfs[O_LEFT].w = surfs[O_LEFT].h = 1;
        newsurfaces(c, surfs, 6);
        fixlightmapnormals();
        // Rotation 1: (x, y, z) becomes (y, 255 - x, z).
        EXPECT_EQ(t[0], 20);
        EXPECT_EQ(t[1], 245);
        EXPECT_EQ(t[2], 30);
        EXPECT_EQ(dirs.data[3 * 511], 0);
        clearslots();
    }
}

namespace
{
    using namespace lighttest;

    struct stalecells : litmaptest {};

    // The top face's lightmap id of the cell at a point.
    int toplmid(int x, int y, int z)
    {
        cube &c = lookupcube(x, y, z);
        return c.ext && c.ext->surfaces ? c.ext->surfaces[O_TOP].lmid : LMID_AMBIENT;
    }

    // A cell whose light an edit made stale is drawn with the map's ambient
    // light, never at full brightness, and is saved so: loaded again it is
    // ambient too, while its lit neighbours keep their pages.
    TEST_F(stalecells, astalecellcomesbackambientnotbright)
    {
        for(bool lit : { true, false })
        {
            SCOPED_TRACE(lit ? "lit map" : "unlit map");
            buildworld();
            if(lit) capturestdout([] { calclight(-1); });
            ASSERT_EQ(lightmaps.empty(), !lit);
            cube &edited = lookupcube(100, 100, FLOOR / 2, CELL);
            brightencube(edited);
            EXPECT_TRUE(stalesurfaces(edited));
            EXPECT_EQ(toplmid(100, 100, FLOOR / 2), LMID_AMBIENT);
            ASSERT_TRUE(save_world("base/edited"));
            resetlightmaps(true);
            capturestdout([&] { ASSERT_TRUE(loadmap("base/edited")); });
            EXPECT_EQ(toplmid(100, 100, FLOOR / 2), LMID_AMBIENT);
            if(lit)
            {
                EXPECT_GE(toplmid(900, 900, FLOOR / 2), LMID_RESERVED);
            }
        }
    }
}
