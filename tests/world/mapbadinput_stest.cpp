// Map files that are damaged or lie about their contents are refused or
// clamped with a message naming the file; none of them ends the program.
#include "maptest.h"
#include "octaworld.h"
#include "worldio.h"
#include "pvs.h"
#include "vslot.h"
#include "blend.h"
#include "octa.h"
#include "world.h"
#include "kx_world.h"

namespace
{
    using namespace maptest;

    // The version argument shapes only the preamble, since the header carries its own. That lets a
    // header claiming version 32 stand before a version 31 body.
    std::string currentmap(const mapbytes &header, const std::string &afterpreamble, int version = 31)
    {
        mapbytes b = header;
        return b.bytes(emptypreamble(version).data).bytes(afterpreamble).data;
    }

    std::string validmap() { return currentmap(octaheaderbytes(31, 1024), floorbytes(31).data); }

    // A chain of kind-0 records deeper than a world of 1024 allows.
    std::string deepoctree(int depth)
    {
        // Each 0 byte opens a cell whose first child follows at once. After the innermost leaf
        // come seven siblings for every open level, then the seven other root cells, so the stream
        // is complete and only its depth is wrong. The root cells of a 1024 world are 512 wide,
        // and halving that ten times goes below 1.
        mapbytes b;
        loopi(depth) b.u8(0);
        b.bytes(leafbytes(31, 2).data);
        loopi(depth) loopj(7) b.bytes(leafbytes(31, 1).data);
        loopi(7) b.bytes(leafbytes(31, 1).data);
        return b.data;
    }

    // The root 0 leaf with a face record naming lightmap lmid, its patch at
    // x of width w; the rest a floor.
    std::string litroot(int lmid, int x = 0, int w = 0)
    {
        // Kind 2 is followed by twelve bytes, the six 16-bit texture slots, and a mask whose bit 0
        // announces one surface record for face 0. Zeroing the record first keeps its unused
        // fields and padding fixed.
        mapbytes b;
        b.u8(2).fill(12, 0).u8(0x01);
        surfaceinfo s = {};
        s.lmid = uchar(lmid);
        s.x = ushort(x);
        s.w = uchar(w);
        b.bytes(std::string((const char *)&s, sizeof(s)));
        loopi(3) b.bytes(leafbytes(31, 2).data);
        loopi(4) b.bytes(leafbytes(31, 1).data);
        return b.data;
    }

    // A damaged file and the refusal it must cause. The bytes come from a function, so each file
    // is built only when its case runs.
    struct refusal
    {
        const char *name;
        std::function<std::string()> bytes;
        const char *message;      // what the console says, after the file name
        bool headerrefused;       // refused before the world is touched
    };

    const std::vector<refusal> &refusals()
    {
        // Header arguments after the world size count entities, visibility records, lightmaps,
        // blend maps, variables and variant slots. The limits follow from field widths: a face
        // names a slot in 16 bits, so 0x10001 slots is one too many, and a surface names its
        // lightmap in one byte with the ids below LMID_RESERVED taken. The later cases pass the
        // header check and fail while the body is read. Being static, the list outlives the
        // returned reference.
        static const std::vector<refusal> cases = {
            { "wrong magic", [] { std::string m = validmap(); m[0] = 'X'; return m; }, "has malformatted header", true },
            { "newer version", [] { return currentmap(octaheaderbytes(32, 1024), floorbytes(31).data); },
              "requires a newer version of Drovik 2: Mekelbrand", true },
            { "version zero", [] { return currentmap(octaheaderbytes(0, 1024), ""); }, "has malformatted header", true },
            { "header cut short", [] { return validmap().substr(0, 33); }, "has malformatted header", true },
            { "world size not a power of two", [] { return currentmap(octaheaderbytes(31, 1000), floorbytes(31).data); },
              "has malformatted header", true },
            { "world size too large", [] { return currentmap(octaheaderbytes(31, 1 << 20), floorbytes(31).data); },
              "has malformatted header", true },
            { "negative entity count", [] { return currentmap(octaheaderbytes(31, 1024, -1), floorbytes(31).data); },
              "has malformatted header", true },
            { "negative visibility count", [] { return currentmap(octaheaderbytes(31, 1024, 0, -5), floorbytes(31).data); },
              "has malformatted header", true },
            { "more lightmaps than surfaces can name",
              [] { return currentmap(octaheaderbytes(31, 1024, 0, 0, 251), floorbytes(31).data); },
              "has malformatted header", true },
            { "negative variable count", [] { return currentmap(octaheaderbytes(31, 1024, 0, 0, 0, 0, -1), floorbytes(31).data); },
              "has malformatted header", true },
            { "negative variant slot count",
              [] { return currentmap(octaheaderbytes(31, 1024, 0, 0, 0, 0, 0, -3), floorbytes(31).data); },
              "has malformatted header", true },
            { "more variant slots than faces can name",
              [] { return currentmap(octaheaderbytes(31, 1024, 0, 0, 0, 0, 0, 0x10001), floorbytes(31).data); },
              "has malformatted header", true },
            { "octree cut short", [] { std::string m = validmap(); return m.substr(0, m.size() - 5); },
              "has a corrupt octree and was not loaded", false },
            { "invalid node kind", [] { mapbytes b; b.u8(5); return currentmap(octaheaderbytes(31, 1024), b.data); },
              "has a corrupt octree and was not loaded", false },
            { "octree nested deeper than the world", [] { return currentmap(octaheaderbytes(31, 1024), deepoctree(10)); },
              "has a corrupt octree and was not loaded", false },
            { "entity count larger than the data",
              [] { return currentmap(octaheaderbytes(31, 1024, 1 << 30), floorbytes(31).data); },
              "is cut short or damaged and was not loaded", false },
            { "variable count larger than the data",
              [] { return currentmap(octaheaderbytes(31, 1024, 0, 0, 0, 0, 1 << 30), floorbytes(31).data); },
              "is cut short or damaged and was not loaded", false },
            { "variant slot run beyond the count",
              [] {
                  // A negative number stands for a run of that many unchanged slots, so this run
                  // claims 100 where the header declares 4.
                  mapbytes b;
                  b.i32(-100).bytes(floorbytes(31).data);
                  return currentmap(octaheaderbytes(31, 1024, 0, 0, 0, 0, 0, 4), b.data);
              },
              "is cut short or damaged and was not loaded", false },
        };
        return cases;
    }

    // The state expected after a failed body: the lower four root cells solid, the upper four
    // empty and undivided.
    void expectemptyfloor()
    {
        loopi(4) EXPECT_TRUE(isentirelysolid(worldroot[i]));
        for(int i = 4; i < 8; i++) EXPECT_TRUE(isempty(worldroot[i]) && !worldroot[i].children);
    }

    struct mapbadinput : maptest
    {
        // Loads through the real first load step.
        std::string loadrefused(const std::string &raw, bool &loaded)
        {
            // The map is written outside the capture, so the returned text holds just what the
            // load printed.
            writemap("base/bad", raw);
            return capturestdout([&] { loaded = load_world("base/bad"); });
        }
    };

    TEST_F(mapbadinput, damagedfilesarerefusedwithamessagenamingthefile)
    {
        for(const refusal &r : refusals())
        {
            SCOPED_TRACE(r.name);
            emptymap(10, true, nullptr, false);
            // A marker block standing on the floor. It must survive a header refusal, while a
            // failure in the body replaces the world and the marker with it.
            octatest::solidcell(0, 0, 512, 64);
            world::loading = false;
            // Starting from true means a load that never reports its result cannot pass as a
            // refusal.
            bool loaded = true;
            std::string out = loadrefused(r.bytes(), loaded);
            EXPECT_FALSE(loaded);
            // ogzname is set by the load, so the expected text can only be put together
            // afterwards.
            std::string expected = std::string("map ") + ogzname + " " + r.message;
            EXPECT_NE(out.find(expected), std::string::npos) << out;
            EXPECT_FALSE(world::loading);
            if(r.headerrefused) EXPECT_TRUE(isentirelysolid(octatest::cellat(0, 0, 512, 0))) << "the world was touched";
            else
            {
                EXPECT_EQ(worldsize, 1024);
                expectemptyfloor();
            }
        }
    }

    TEST_F(mapbadinput, missingfileisreported)
    {
        bool loaded = true;
        std::string out = capturestdout([&] { loaded = load_world("base/nosuchmap"); });
        EXPECT_FALSE(loaded);
        EXPECT_NE(out.find("could not read map data\\base\\nosuchmap.ogz"), std::string::npos) << out;
    }

    TEST_F(mapbadinput, mapnamesthatleavethedatatreearerefused)
    {
        // The names cover climbing out of the tree at the start and in the middle, an absolute
        // path, an empty path part, a space and an empty name.
        for(const char *name : { "../../etc/passwd", "/abs/map", "base/../../x", "base//x", "base/na me", "" })
        {
            SCOPED_TRACE(name);
            bool loaded = true, saved = true;
            std::string out = capturestdout([&] {
                loaded = load_world(name);
                // Saving swaps the empty name for one with a parent step, so every pass hands
                // save_world a name it has to refuse.
                saved = save_world(*name ? name : "a/../b");
            });
            EXPECT_FALSE(loaded);
            EXPECT_FALSE(saved);
            EXPECT_NE(out.find("is not valid"), std::string::npos) << out;
        }
        // Had "a/../b" been resolved instead of refused, the save could have ended up as b.ogz in
        // the home directory.
        EXPECT_FALSE(testsupport::fileexists(home.file("b.ogz")));
    }

    TEST_F(mapbadinput, mapidsmustbebaseassets)
    {
        EXPECT_TRUE(validmapid("base/my_map-2.tar.gz"));
        // In turn: no stem, an extra directory, a parent step, another top directory, a wrong
        // ending, no directory, nothing at all, and a space.
        for(const char *id : { "base/.tar.gz", "base/a/b.tar.gz", "base/../x.tar.gz", "other/x.tar.gz", "base/x.tar",
                               ".tar.gz", "", "base/x y.tar.gz" })
            EXPECT_FALSE(validmapid(id)) << id;
        EXPECT_FALSE(validmapid(nullptr));
    }

    // Indices into tables are checked against what the map holds; a bad one
    // is replaced and the map still loads.
    TEST_F(mapbadinput, outofrangeindicesareclamped)
    {
        // A solid first root cell whose face 2 names slot 9 where the map has four. The zero byte
        // after the textures says that no surface records follow.
        mapbytes tex;
        tex.u8(2);
        loopi(6) tex.u16(i == 2 ? 9 : 1);
        tex.u8(0);
        loopi(3) tex.bytes(leafbytes(31, 2).data);
        loopi(4) tex.bytes(leafbytes(31, 1).data);
        mapbytes slots;
        // Read as slot 0 unchanged, slot 1 with no predecessor and blend layer 40, slot 2 with no
        // predecessor and rotation 99, and slot 3 unchanged. That makes the four slots the header
        // promises, so only the values are bad and the octree still starts at the right byte.
        slots.i32(-1).i32(1 << VSLOT_LAYER).i32(-1).i32(40).i32(1 << VSLOT_ROTATION).i32(-1).i32(99).i32(-1);
        writemap("base/indices", currentmap(octaheaderbytes(31, 1024, 0, 0, 0, 0, 0, 4), slots.data + tex.data));
        bool loaded = false;
        std::string out = capturestdout([&] { loaded = loadmap("base/indices"); });
        ASSERT_TRUE(loaded) << out;
        // Each bad index falls back to a usable default: DEFAULT_GEOM for the face, 0 for the
        // layer and the rotation.
        EXPECT_EQ(worldroot[0].texture[2], DEFAULT_GEOM);
        EXPECT_EQ(vslots[1]->layer, 0);
        EXPECT_EQ(vslots[2]->rotation, 0);
        EXPECT_NE(out.find("map data\\base\\indices.ogz: 1 faces name a variant slot that does not exist"), std::string::npos) << out;
        EXPECT_NE(out.find("variant slots name a blend layer that does not exist"), std::string::npos) << out;
        EXPECT_NE(out.find("1 variant slots name a rotation that does not exist"), std::string::npos) << out;

        mapbytes page;
        // One page is a type byte and 512 by 512 texels of 3 bytes. The second case has this page,
        // but its patch runs from 500 to 520, past the edge at 512.
        page.u8(0).fill(3 * 512 * 512, 0);
        struct { const char *name; std::string raw; } lit[] = {
            { "a page the file lacks", currentmap(octaheaderbytes(31, 1024), litroot(LMID_RESERVED + 3)) },
            { "a patch beyond its page",
              currentmap(octaheaderbytes(31, 1024, 0, 0, 1), litroot(LMID_RESERVED, 500, 20) + page.data) },
        };
        for(auto &c : lit)
        {
            SCOPED_TRACE(c.name);
            writemap("base/lmid", c.raw);
            out = capturestdout([&] { loaded = loadmap("base/lmid"); });
            ASSERT_TRUE(loaded) << out;
            EXPECT_NE(out.find("1 surfaces name a lightmap that does not exist"), std::string::npos) << out;
            // Holds whether the surfaces were dropped altogether or only the lightmap id was
            // reset.
            EXPECT_FALSE(worldroot[0].ext && worldroot[0].ext->surfaces && worldroot[0].ext->surfaces[0].lmid >= LMID_RESERVED);
        }
    }

    TEST_F(mapbadinput, variantslotchainsthatloopareopened)
    {
        mapbytes slots;
        // Each slot is a change mask of 0 and its predecessor. Slot 0 follows slot 1 and slot 1
        // follows slot 0, which closes the loop.
        slots.i32(0).i32(1).i32(0).i32(0);
        writemap("base/loop", currentmap(octaheaderbytes(31, 1024, 0, 0, 0, 0, 0, 2), slots.data + floorbytes(31).data));
        bool loaded = false;
        std::string out = capturestdout([&] { loaded = loadmap("base/loop"); });
        ASSERT_TRUE(loaded) << out;
        EXPECT_NE(out.find("variant slot chains loop back on themselves"), std::string::npos) << out;
        int steps = 0;
        // The cap of ten ends the walk even on a closed loop, so a regression fails the check
        // below instead of hanging the test.
        for(VSlot *vs = vslots[0]; vs && steps < 10; vs = vs->next) steps++;
        EXPECT_LT(steps, 10);
        EXPECT_TRUE(save_world("base/loopsaved"));
    }

    // After the octree only drawing data follows: a damaged section there is
    // dropped or cut, the world stays.
    TEST_F(mapbadinput, damageaftertheoctreekeepstheworld)
    {
        mapbytes pages;
        // The first page is whole; the second has its type byte and only 1000 of its 786432 bytes.
        // The header promises three, and the face names the third, so once that page is gone its
        // surface must fall back to LMID_AMBIENT.
        pages.u8(0).fill(3 * 512 * 512, 1).u8(0).fill(1000, 2);
        writemap("base/pages", currentmap(octaheaderbytes(31, 1024, 0, 0, 3), litroot(LMID_RESERVED + 2) + pages.data));
        bool loaded = false;
        std::string out = capturestdout([&] { loaded = loadmap("base/pages"); });
        ASSERT_TRUE(loaded) << out;
        EXPECT_NE(out.find("lightmaps cut short, 1 of 3 kept"), std::string::npos) << out;
        EXPECT_EQ(lightmaps.length(), 1);
        ASSERT_TRUE(worldroot[0].ext && worldroot[0].ext->surfaces);
        EXPECT_EQ(worldroot[0].ext->surfaces[0].lmid, LMID_AMBIENT);

        mapbytes pvsdata;
        // A buffer of 9 bytes holds one record of length 9. The tree node after it marks all eight
        // children as leaves, and the second names record 77. The tree still has its full length,
        // so the reader stands at the blend map when it drops this section.
        pvsdata.i32(9).u16(9).u8(0xFF).fill(8, 0).u8(0xFF).i32(0).i32(77).fill(24, 0);
        mapbytes blend;
        blend.u8(BM_SOLID).u8(9);
        writemap("base/pvs", currentmap(octaheaderbytes(31, 1024, 0, 1, 0, 1), floorbytes(31).data + pvsdata.data + blend.data));
        out = capturestdout([&] { loaded = loadmap("base/pvs"); });
        ASSERT_TRUE(loaded) << out;
        EXPECT_NE(out.find("visibility data is malformed and was dropped"), std::string::npos) << out;
        EXPECT_EQ(getnumviewcells(), 0);
        EXPECT_TRUE(shouldsaveblendmap()) << "a dropped section that ends where it should lets the blend map load";

        mapbytes image;
        // An image fits only at the leaf size of 64, and the root of this map is 512 wide.
        image.u8(BM_IMAGE).fill(4096, 3);
        writemap("base/blend", currentmap(octaheaderbytes(31, 1024, 0, 0, 0, 1), floorbytes(31).data + image.data));
        out = capturestdout([&] { loaded = loadmap("base/blend"); });
        ASSERT_TRUE(loaded) << out;
        EXPECT_NE(out.find("blend map is malformed or cut short"), std::string::npos) << out;
        EXPECT_FALSE(shouldsaveblendmap());
    }

    TEST_F(mapbadinput, visibilitytreesdeeperthantheworldorcutshortaredropped)
    {
        mapbytes deep;
        deep.i32(9).u16(9).u8(0xFF).fill(8, 0);
        // 0xFE leaves bit 0 clear, so child 0 is another node, which is read before its leaf
        // siblings. Ten such bytes therefore go ten levels down without a single record index in
        // between.
        loopi(10) deep.u8(0xFE);
        mapbytes cut;
        // 0x7F announces seven leaf indices, but the data ends halfway through the third.
        cut.i32(9).u16(9).u8(0xFF).fill(8, 0).u8(0x7F).i32(0).i32(0).u16(0);
        for(const mapbytes *tree : { &deep, &cut })
        {
            writemap("base/badpvs", currentmap(octaheaderbytes(31, 1024, 0, 1), floorbytes(31).data + tree->data));
            bool loaded = false;
            std::string out = capturestdout([&] { loaded = loadmap("base/badpvs"); });
            ASSERT_TRUE(loaded) << out;
            EXPECT_NE(out.find("visibility data is malformed and was dropped"), std::string::npos) << out;
            EXPECT_EQ(getnumviewcells(), 0);
            // A tree that was partly read when the error came must not be left behind either.
            EXPECT_EQ(viewcells, nullptr);
        }
    }

    // The first load step only marks the world as loading, and empties the
    // logic entities, once the file has been accepted; the server build
    // finishes at once and announces it.
    TEST_F(mapbadinput, acceptedloadfinishesontheserver)
    {
        writemap("base/good", validmap());
        bool loaded = false;
        std::string out = capturestdout([&] { loaded = load_world("base/good"); });
        EXPECT_TRUE(loaded) << out;
        EXPECT_FALSE(world::loading);
        EXPECT_NE(out.find("[[MAP LOADING]] - Success."), std::string::npos) << out;
        EXPECT_TRUE(testsupport::fileexists(home.file("SERVER_READY")));
    }
}
