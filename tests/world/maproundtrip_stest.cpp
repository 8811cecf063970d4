// A world with something in every section of the map file survives a save,
// a load and a second save byte for byte, and its file is a valid gzip
// stream.
#include "maptest.h"
#include "octaworld.h"
#include "editor.h"
#include "lighting.h"
#include "lightmap.h"
#include "mapfile.h"
#include "worldio.h"
#include "pvs.h"
#include "vslot.h"
#include "blend.h"
#include "octa.h"
#include "world.h"

// Registered during static initialisation, before a test runs. The numbers are minimum, default
// and maximum, and the references read the variables' own storage, so tests see what a load did to
// them. VAR_OVERRIDE is what lets a map set them.
static int &testmapint = *var::regivar("testmapint", 0, 5, 100, nullptr, nullptr, VAR_OVERRIDE);
static float &testmapfloat = *var::regfvar("testmapfloat", 0.0f, 1.5f, 10.0f, nullptr, nullptr, VAR_OVERRIDE);
// A reference to the pointer, not a copy of it, so the name still leads to the current text after
// the string has been replaced.
static char *&testmapstring = *var::regsvar("testmapstring", "plain", nullptr, nullptr, VAR_OVERRIDE);

namespace
{
    using namespace maptest;

    VSlot *addvslot()
    {
        // A slot's index has to equal its place in vslots, so the length is read before the slot
        // is added.
        VSlot *vs = new VSlot(nullptr, vslots.length());
        vslots.add(vs);
        return vs;
    }

    // Eight slots: 2 heads a chain 2 -> 5 -> 6; 7 is changed but unchained.
    void makevslots()
    {
        loopi(8) addvslot();
        VSlot &scaled = *vslots[5], &blended = *vslots[6], &moved = *vslots[7];
        // The change mask says which fields the file stores for a slot, so it is set together with
        // the fields it names.
        scaled.changed = 1 << VSLOT_SCALE;
        scaled.scale = 2;
        blended.changed = (1 << VSLOT_SHPARAM) | (1 << VSLOT_LAYER) | (1 << VSLOT_COLOR);
        ShaderParam &p = blended.params.add();
        p.name = getshaderparamname("specscale");
        p.type = 0;
        p.index = p.loc = -1;
        // The values 0.25, 0.5, 0.75 and 1 are exact in binary, as are most of the others here.
        loopk(4) p.val[k] = 0.25f * (k + 1);
        blended.layer = 3;
        blended.colorscale = vec(0.5f, 0.75f, 1);
        moved.changed = (1 << VSLOT_ROTATION) | (1 << VSLOT_OFFSET) | (1 << VSLOT_SCROLL) | (1 << VSLOT_ALPHA);
        moved.rotation = 3;
        moved.xoffset = 16;
        moved.yoffset = -8;
        moved.scrollS = 0.5f;
        moved.scrollT = -0.25f;
        moved.alphafront = 0.7f;
        moved.alphaback = 0.2f;
        // Slot 2 stays unchanged itself but heads the chain, so the links must survive even where
        // there is no field to store.
        vslots[2]->next = &scaled;
        scaled.next = &blended;
    }

    void addpage(int type, bool unlit, uchar seed)
    {
        LightMap &lm = lightmaps.add();
        lm.type = type;
        // The texel size follows from the type, and datasize() depends on it, so both are set
        // before the buffer is allocated.
        lm.bpp = LightMap::bppfor(type);
        lm.data = new uchar[lm.datasize()];
        // The pattern wraps at 256 and starts from the seed, so a page loaded in the wrong place
        // or shifted by a byte shows up in the comparison.
        loopi(lm.datasize()) lm.data[i] = uchar(seed + i * 7);
        if(unlit)
        {
            lm.unlitx = 10;
            lm.unlity = 12;
        }
    }

    // A cell with a lit face, a blended face and its extra surface.
    void lightcell(cube &c)
    {
        surfaceinfo surfs[7];
        // Surface records may reach the file as raw bytes, so everything not set below is cleared
        // to keep two saves comparable.
        memset(surfs, 0, sizeof(surfs));
        surfs[0].lmid = LMID_RESERVED;
        surfs[0].layer = LAYER_BLEND;
        surfs[0].w = 4;
        surfs[0].h = 5;
        surfs[0].x = 100;
        surfs[0].y = 200;
        loopi(8) surfs[0].texcoords[i] = uchar(i * 30);
        // Entry 6 lies past the six faces: it is the bottom layer belonging to face 0, which is
        // marked LAYER_BLEND. It uses the second page, while face 0 uses the first.
        surfs[6].lmid = LMID_RESERVED + 1;
        surfs[6].layer = LAYER_BOTTOM;
        surfs[3].lmid = LMID_RESERVED + 1;
        newsurfaces(c, surfs, 7);
        newnormals(c);
        c.ext->normals[0].normals[0] = bvec(10, 20, 30);
        c.ext->normals[3].normals[2] = bvec(200, 100, 50);
    }

    void mergecell(cube &c)
    {
        // Bit 2 of the mask goes with entry 2 of the merge records. The other five entries are
        // zeroed because new leaves them unset.
        c.merged = 1 << 2;
        cubeext *ext = newcubeext(c);
        ext->merges = new mergeinfo[6];
        memset(ext->merges, 0, 6 * sizeof(mergeinfo));
        ext->merges[2].u1 = 8;
        ext->merges[2].u2 = 64;
        ext->merges[2].v1 = 16;
        ext->merges[2].v2 = 128;
    }

    // One record with a water byte: a root whose children are all visible.
    void makepvs()
    {
        // The water byte, the root mask and eight child bytes make 10, the length given to the
        // record.
        pvsbuf.add(1);
        pvsbuf.add(0xFF);
        loopi(8) pvsbuf.add(i == 3 ? 0x0F : 0);
        pvsdata &d = pvs.add();
        d.offset = 0;
        d.len = 10;
        viewcells = new viewcellnode;
        // Bit 0 is clear, so child 0 holds a node and the others hold record indices. The nested
        // node lets the save and the load recurse once.
        viewcells->leafmask = 0xFE;
        viewcells->children[0].node = new viewcellnode;
        viewcells->children[0].node->children[5].pvs = 0;
        viewcells->children[1].pvs = 0;
        numwaterplanes = 2;
        waterplanes[0].height = 96;
        waterplanes[1].height = -1;
    }

    void makeworld()
    {
        // 1 << 11 gives a world of 2048 with its floor top at 1024, where most cells below are
        // placed. The tests load it over a 1024 world, so the size has to come from the file.
        emptymap(11, true, nullptr, false);
        octatest::heightcell(0, 0, 1024, 64, 5).texture[O_TOP] = 5;
        octatest::slopecell(64, 0, 1024, 64, 2, 7);
        octatest::solidcell(128, 128, 1024, 32, MAT_WATER);
        octatest::cellat(512, 512, 1500, 16).material = MAT_GLASS | MAT_DEATH;
        octatest::settextures(octatest::solidcell(256, 0, 1024, 128), 7);
        lightcell(octatest::solidcell(0, 512, 1024, 64));
        mergecell(octatest::solidcell(512, 0, 1024, 64));
        // The cells above already use slots 5 and 7 as textures. Without these slots, a load would
        // replace those faces with DEFAULT_GEOM.
        makevslots();
        addpage(LM_DIFFUSE, true, 3);
        addpage(LM_BUMPMAP0 | LM_ALPHA, false, 9);
        addpage(LM_BUMPMAP1 | LM_ALPHA, false, 11);
        makepvs();
        fillblendmap(10, 10, 100, 50, 128);
        uchar brush[9] = { 0, 50, 100, 150, 200, 250, 30, 60, 90 };
        // Mode 0 would paint nothing. The mode is a global, so it is put back after the blit.
        blendpaintmode = 1;
        blitblendmap(brush, 300, 300, 3, 3);
        blendpaintmode = 0;
        var::get("testmapint")->set(42, true, true);
        var::get("testmapfloat")->set(2.5f, true, true);
        var::get("testmapstring")->set("written by a test", true);
        var::get("maptitle")->set("Round Trip", true);
        texmru.add(5);
        texmru.add(1);
        texmru.add(7);
    }

    struct maproundtrip : maptest
    {
    };

    TEST_F(maproundtrip, savedloadedandsavedagainisidentical)
    {
        makeworld();
        ASSERT_TRUE(save_world("base/roundtrip"));
        std::string first = gunzipfile(mapfile("base/roundtrip"));
        // Three pages of at least 512 * 512 * 3 = 786432 bytes each set the lower bound, which
        // shows that the lightmaps were really written.
        ASSERT_GT(first.size(), 3u * 786432u);

        // The external tool checks the stream's checksum and length independently of the code that
        // wrote it.
        testsupport::runresult gz = testsupport::shell("gzip -t '" + mapfile("base/roundtrip") + "'");
        EXPECT_EQ(gz.status, 0) << gz.output;

        // A blank, smaller world comes in between, so nothing can pass merely by being left over
        // from makeworld.
        emptymap(10, true, nullptr, false);
        ASSERT_TRUE(loadmap("base/roundtrip"));
        EXPECT_EQ(worldsize, 2048);
        EXPECT_EQ(vslots.length(), 8);
        EXPECT_EQ(lightmaps.length(), 3);
        EXPECT_EQ(getnumviewcells(), 1);
        EXPECT_EQ(testmapint, 42);
        EXPECT_EQ(testmapfloat, 2.5f);
        EXPECT_STREQ(testmapstring, "written by a test");
        EXPECT_STREQ(maptitle, "Round Trip");

        ASSERT_TRUE(save_world("base/roundtrip"));
        std::string second = gunzipfile(mapfile("base/roundtrip"));
        EXPECT_EQ(first.size(), second.size());
        // Comparing to a plain bool keeps megabytes of binary data out of the failure message.
        EXPECT_TRUE(first == second) << "the second save differs from the first";
    }

    TEST_F(maproundtrip, loadedworldholdswhatwassaved)
    {
        makeworld();
        ASSERT_TRUE(save_world("base/roundtrip"));
        emptymap(10, true, nullptr, false);
        ASSERT_TRUE(loadmap("base/roundtrip"));

        cube &height = octatest::cellat(0, 0, 1024, 0);
        EXPECT_EQ(height.edges[8], edgemake(0, 5));
        EXPECT_EQ(height.texture[O_TOP], 5);
        EXPECT_EQ(lookupmaterial(vec(130, 130, 1030)), MAT_WATER);
        // The cell asked for at z 1500 with size 16 is aligned to 1488 and reaches 1504, so 1502
        // lies inside it.
        EXPECT_EQ(lookupmaterial(vec(514, 514, 1502)), MAT_GLASS | MAT_DEATH);

        cube &lit = octatest::cellat(0, 512, 1024, 0);
        ASSERT_TRUE(lit.ext && lit.ext->surfaces && lit.ext->normals);
        EXPECT_EQ(lit.ext->surfaces[0].layer, LAYER_BLEND);
        EXPECT_EQ(lit.ext->surfaces[0].x, 100);
        EXPECT_EQ(lit.ext->surfaces[6].lmid, LMID_RESERVED + 1);
        EXPECT_EQ(lit.ext->normals[3].normals[2], bvec(200, 100, 50));

        cube &merged = octatest::cellat(512, 0, 1024, 0);
        EXPECT_EQ(merged.merged, 1 << 2);
        ASSERT_TRUE(merged.ext && merged.ext->merges);
        EXPECT_EQ(merged.ext->merges[2].u2, 64);

        EXPECT_EQ(vslots[2]->next, vslots[5]);
        EXPECT_EQ(vslots[5]->next, vslots[6]);
        EXPECT_EQ(vslots[6]->layer, 3);
        EXPECT_EQ(vslots[7]->rotation, 3);
        EXPECT_EQ(lightmaps[0].unlitx, 10);
        // With alpha, the LM_BUMPMAP0 page takes 4 bytes a texel while the LM_BUMPMAP1 page stays
        // at 3.
        EXPECT_EQ(lightmaps[1].bpp, 4);
        EXPECT_EQ(lightmaps[2].bpp, 3);
        EXPECT_EQ(texmru.length(), 3);
        EXPECT_EQ(numwaterplanes, 2u);
        EXPECT_EQ(waterplanes[1].height, -1);

        BlendMapCache *cache = newblendmapcache();
        EXPECT_TRUE(setblendmaporigin(cache, ivec(20, 20, 0), 16));
        // World 41 is the centre of texel 20, inside the filled 10 to 109. It lies outside the 16
        // units given as size, but the cache holds the whole leaf, which reaches to world 128.
        EXPECT_EQ(lookupblendmap(cache, vec(41, 41, 0)), 128);
        freeblendmapcache(cache);
    }

    // A save without lightmaps drops pages, visibility and surfaces but
    // keeps the blend map.
    TEST_F(maproundtrip, savewithoutlightmapskeepsblendmaponly)
    {
        makeworld();
        ASSERT_TRUE(save_world("base/nolms", true));
        std::string raw = gunzipfile(mapfile("base/nolms"));
        // Makes sure there are enough bytes before the header is copied out of the string.
        ASSERT_GE(raw.size(), 40u);
        octaheader hdr;
        memcpy(&hdr, raw.data(), sizeof(hdr));
        EXPECT_EQ(hdr.version, 31);
        EXPECT_EQ(hdr.numpvs, 0);
        EXPECT_EQ(hdr.lightmaps, 0);
        EXPECT_EQ(hdr.blendmap, 1);
        // Less than one page in total, so no lightmap can have slipped in.
        EXPECT_LT(raw.size(), 786432u);

        emptymap(10, true, nullptr, false);
        ASSERT_TRUE(loadmap("base/nolms"));
        EXPECT_TRUE(shouldsaveblendmap());
        cube &lit = octatest::cellat(0, 512, 1024, 0);
        EXPECT_FALSE(lit.ext && lit.ext->surfaces);
    }

    TEST_F(maproundtrip, solidblendmapwritesnosectionunlessnot255)
    {
        ASSERT_TRUE(save_world("base/plain"));
        std::string plain = gunzipfile(mapfile("base/plain"));
        octaheader hdr;
        memcpy(&hdr, plain.data(), sizeof(hdr));
        EXPECT_EQ(hdr.blendmap, 0);
        EXPECT_EQ(hdr.numvslots, 0);

        fillblendmap(0, 0, 512, 512, 40);
        ASSERT_TRUE(save_world("base/solid40"));
        std::string solid = gunzipfile(mapfile("base/solid40"));
        memcpy(&hdr, solid.data(), sizeof(hdr));
        EXPECT_EQ(hdr.blendmap, 1);
        // The two files differ only by the blend section: type 1 for a solid and its value, 0x28 =
        // 40.
        ASSERT_EQ(solid.size(), plain.size() + 2);
        EXPECT_EQ(solid.substr(solid.size() - 2), std::string("\x01\x28", 2));
    }
}

namespace
{
    using namespace maptest;

    struct mapvariables : maptest
    {
    };

    // A map sets only variables meant for maps, within their range, and as
    // overrides that the next map reset gives back.
    TEST_F(mapvariables, onlymapvariablesapplyclampedandreset)
    {
        int octaentsize = var::get("octaentsize")->curv.i;
        // Seven entries, matching the header. The reader has to skip the value of a refused entry
        // by its type, and type 9 carries none, so the last entry is read correctly only if each
        // earlier one was passed over exactly.
        mapbytes vars;
        vars.u8(VAR_I).str("mapsize").i32(4096);
        vars.u8(VAR_I).str("octaentsize").i32(7);
        vars.u8(VAR_I).str("testmapint").i32(500);
        vars.u8(VAR_F).str("testmapint").f32(3);
        vars.u8(VAR_S).str("nosuchvariable").str("x");
        vars.u8(9).str("oddtype");
        vars.u8(VAR_F).str("testmapfloat").f32(-4);
        // Variables come between the header and the preamble, so currentmap() cannot place them
        // and the file is put together by hand.
        mapbytes b = octaheaderbytes(31, 1024, 0, 0, 0, 0, 7);
        b.bytes(vars.data).bytes(emptypreamble(31).data).bytes(floorbytes(31).data);
        writemap("base/vars", b.data);
        ASSERT_TRUE(loadmap("base/vars"));
        EXPECT_EQ(worldsize, 1024);
        EXPECT_EQ(var::get("octaentsize")->curv.i, octaentsize);
        // 500 is cut to the maximum of 100, and the float entry of the same name is ignored
        // because its type does not match. Likewise -4 rises to the minimum of 0.
        EXPECT_EQ(testmapint, 100);
        EXPECT_EQ(testmapfloat, 0.0f);
        resetmap();
        EXPECT_EQ(testmapint, 5);
        EXPECT_EQ(testmapfloat, 1.5f);
    }

    TEST_F(mapvariables, debugmessagesreporteveryvariable)
    {
        var::get("dbgvars")->set(1, false, false);
        var::get("testmapint")->set(8, true, true);
        std::string saved = capturestdout([] { save_world("base/dbg"); });
        EXPECT_NE(saved.find("wrote var testmapint: 8"), std::string::npos) << saved;
        // Only the overridden variable is written; those at their defaults are not counted.
        EXPECT_NE(saved.find("wrote 1 vars"), std::string::npos) << saved;
        std::string loaded = capturestdout([&] { loadmap("base/dbg"); });
        EXPECT_NE(loaded.find("read var testmapint: 8"), std::string::npos) << loaded;
        EXPECT_NE(loaded.find("read 1 vars"), std::string::npos) << loaded;
        // The switch is global and would add output to later tests if left on.
        var::get("dbgvars")->set(0, false, false);
    }
}
