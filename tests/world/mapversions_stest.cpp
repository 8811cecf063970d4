// Hand-made map files of older versions load into the cells they describe:
// one case for each header form and for each version boundary where the
// bytes change.
#include "maptest.h"
#include "octaworld.h"
#include "lightmap.h"
#include "vslot.h"
#include "blend.h"
#include "octa.h"
#include "world.h"
#include "entities.h"

namespace
{
    using namespace maptest;

    // A case builds the bytes of one raw map and checks the world that loading them leaves. Both
    // parts are functions, so nothing is built until the case's turn comes, and check reads the
    // global world state, so it has to run straight after the load and before the next emptymap.
    struct versioncase
    {
        const char *name;
        std::function<std::string()> bytes;
        std::function<void()> check;
    };

    // Matches floorbytes: roots 0 to 3 solid, 4 to 7 empty. The version 5 case uses it too, so the
    // x and z swap of old octrees must leave the order of the roots alone.
    void expectfloor()
    {
        loopi(4) EXPECT_TRUE(isentirelysolid(worldroot[i])) << "root " << i;
        for(int i = 4; i < 8; i++) EXPECT_TRUE(isempty(worldroot[i])) << "root " << i;
    }

    // A root of kind 0 whose first child is the given record and whose other
    // children are empty; the other seven roots are a floor.
    std::string splitroot(int version, const std::string &firstchild)
    {
        mapbytes b;
        // Kind 0 is followed directly by its eight children, with no textures or mask of its own.
        // Records carry no length, so the counts below must add up to eight children and then
        // eight roots, or every later byte is read as something else.
        b.u8(0).bytes(firstchild);
        loopi(7) b.bytes(leafbytes(version, 1).data);
        loopi(3) b.bytes(leafbytes(version, 2).data);
        loopi(4) b.bytes(leafbytes(version, 1).data);
        return b.data;
    }

    // A leaf with explicit edges: x edges full, z edges from 0 to 4.
    std::string edgedleaf(int version)
    {
        mapbytes b;
        b.u8(3);
        // Twelve edge bytes, four for each axis in the order x, y, z. The low half of a byte is
        // where the edge starts and the high half where it ends: 0x80 runs from 0 to 8, 0x40 from
        // 0 to 4.
        loopi(4) b.u8(0x80);
        loopi(4) b.u8(0x80);
        loopi(4) b.u8(0x40);
        loopi(6) { if(version <= 13) b.u8(1); else b.u16(1); }
        // Up to version 6 a node ends in three skipped bytes; from version 7 a mask byte stands
        // there, and 0 means that nothing follows it.
        if(version <= 6) b.fill(3, 0);
        else b.u8(0);
        return b.data;
    }

    std::string compatmap(int version, const std::string &octree, const compatfields &c = compatfields(), int lightmaps = 0)
    {
        // The header announces no entities, so the octree can follow the preamble at once; maps
        // with entities are put together by hand in their tests. A caller that passes a lightmap
        // count must append the pages to octree itself.
        mapbytes b = compatheaderbytes(version, 1024, c, 0, lightmaps);
        return b.bytes(emptypreamble(version).data).bytes(octree).data;
    }

    const std::vector<versioncase> &versioncases()
    {
        // Static, so the table is built on the first call and the returned reference stays valid.
        static const std::vector<versioncase> cases = {
            { "v5 skips three bytes per node and uses one-byte textures",
              [] { return compatmap(5, floorbytes(5).data); }, expectfloor },
            { "v7 has a mask byte and no lightmap type",
              [] {
                  mapbytes leaf;
                  // Six one-byte textures of slot 9, then mask 0x80, which announces the material
                  // byte 4. All six are alike, so the face swap of old versions cannot disturb the
                  // texture check.
                  leaf.u8(2).fill(6, 9).u8(0x80).u8(4);
                  mapbytes b;
                  b.bytes(leaf.data);
                  loopi(3) b.bytes(leafbytes(7, 2).data);
                  loopi(4) b.bytes(leafbytes(7, 1).data);
                  return compatmap(7, b.data);
              },
              [] {
                  EXPECT_EQ(worldroot[0].material, MAT_NOCLIP);
                  EXPECT_EQ(worldroot[0].texture[3], 9);
              } },
            { "v9 lightmap ids are renumbered three times (and x and z swap faces 0 and 4)",
              [] {
                  mapbytes leaf;
                  // Mask bit 0 announces one surface record, for face 0. The record is copied
                  // below as it lies in memory.
                  leaf.u8(2).fill(6, 1).u8(0x01);
                  surfaceinfo s = {};
                  s.lmid = 1;
                  leaf.bytes(std::string((const char *)&s, sizeof(s)));
                  mapbytes b;
                  b.bytes(leaf.data);
                  loopi(3) b.bytes(leafbytes(9, 2).data);
                  loopi(4) b.bytes(leafbytes(9, 1).data);
                  // One RGB page of 512 by 512, placed after the octree with no type byte before
                  // it. It matches the lightmap count of 1 given to compatmap.
                  b.fill(3 * 512 * 512, 7);
                  return compatmap(9, b.data, compatfields(), 1);
              },
              [] {
                  // A failed ASSERT here leaves only this check function, so the remaining cases
                  // still run.
                  ASSERT_TRUE(worldroot[0].ext && worldroot[0].ext->surfaces);
                  // The surface was stored for face 0 with id 1; it is found on face 4 only if the
                  // swap was done, and with this id only if the renumbering was.
                  EXPECT_EQ(worldroot[0].ext->surfaces[4].lmid, LMID_RESERVED);
                  ASSERT_EQ(lightmaps.length(), 1);
                  EXPECT_EQ(lightmaps[0].type, LM_DIFFUSE);
                  EXPECT_EQ(lightmaps[0].data[1000], 7);
              } },
            { "v11 octrees are stored with x and z swapped",
              [] { return compatmap(11, splitroot(11, edgedleaf(11))); },
              [] {
                  cube &c = worldroot[0].children[0];
                  // edgedleaf stored 0x80 for the x edges and 0x40 for the z edges, so after the
                  // swap the two have changed places.
                  EXPECT_EQ(c.faces[0], 0x40404040u);
                  EXPECT_EQ(c.faces[2], 0x80808080u);
              } },
            { "v13 maps old material codes",
              [] {
                  mapbytes b;
                  b.bytes(leafbytes(13, 2, 1, 3).data);
                  loopi(3) b.bytes(leafbytes(13, 2).data);
                  loopi(4) b.bytes(leafbytes(13, 1, 1, 5).data);
                  return compatmap(13, b.data);
              },
              [] {
                  // The stored codes 3 and 5 each become a pair of flags here, whereas the version
                  // 27 case expects its byte back unchanged.
                  EXPECT_EQ(worldroot[0].material, MAT_CLIP | MAT_GLASS);
                  EXPECT_EQ(worldroot[4].material, MAT_DEATH | MAT_LAVA);
              } },
            { "v16 reads the game identifier and two-byte textures",
              [] {
                  mapbytes b;
                  // Slot 300 is 0x012C and needs both bytes; reading only the low one would give
                  // 44.
                  b.bytes(leafbytes(16, 2, 300).data);
                  loopi(3) b.bytes(leafbytes(16, 2).data);
                  loopi(4) b.bytes(leafbytes(16, 1).data);
                  return compatmap(16, b.data);
              },
              [] { EXPECT_EQ(worldroot[0].texture[0], 300); } },
            { "v20 reads old merge rectangles",
              [] {
                  mapbytes leaf;
                  // Bit 0x80 on the kind byte announces merge data after the textures and the
                  // mask.
                  leaf.u8(2 | 0x80).fill(12, 0).u8(0);
                  // In 0x84 the low bits are the merged faces (0x04, face 2) and 0x80 says that a
                  // mask of rectangles follows; that mask, 0x04, gives one for face 2. Its four
                  // values are u1, u2, v1 and v2.
                  leaf.u8(0x84).u8(0x04).u16(0x2000 + 3).u16(0x2000 + 9).u16(0x4000 + 1).u16(0x4000 + 5);
                  mapbytes b;
                  b.bytes(leaf.data);
                  loopi(3) b.bytes(leafbytes(20, 2).data);
                  loopi(4) b.bytes(leafbytes(20, 1).data);
                  return compatmap(20, b.data);
              },
              [] {
                  EXPECT_EQ(worldroot[0].merged, 0x04);
                  ASSERT_TRUE(worldroot[0].ext && worldroot[0].ext->merges);
                  const mergeinfo &m = worldroot[0].ext->merges[2];
                  // The origin in the top three bits is dropped and the rest multiplied by 4:
                  // 0x2000 + 3 gives 12, 0x2000 + 9 gives 36, 0x4000 + 1 gives 4 and 0x4000 + 5
                  // gives 20.
                  EXPECT_EQ(m.u1, 12);
                  EXPECT_EQ(m.u2, 36);
                  EXPECT_EQ(m.v1, 4);
                  EXPECT_EQ(m.v2, 20);
              } },
            { "v21 reads the old header without the old-format warning",
              [] { return compatmap(21, floorbytes(21).data); }, expectfloor },
            { "v27 keeps material codes as stored",
              [] {
                  mapbytes b;
                  b.bytes(leafbytes(27, 2, 1, MAT_GLASS).data);
                  loopi(3) b.bytes(leafbytes(27, 2).data);
                  loopi(4) b.bytes(leafbytes(27, 1).data);
                  return compatmap(27, b.data);
              },
              [] { EXPECT_EQ(worldroot[0].material, MAT_GLASS); } },
            { "v28 carries the blend map flag in the old header",
              [] {
                  compatfields c;
                  c.blendmap = 1;
                  mapbytes b;
                  b.bytes(compatmap(28, floorbytes(28).data, c));
                  // The blend map comes last, after the octree: a single solid node, so one value
                  // covers the whole map.
                  b.u8(BM_SOLID).u8(77);
                  return b.data;
              },
              [] {
                  BlendMapCache *cache = newblendmapcache();
                  setblendmaporigin(cache, ivec(0, 0, 0), 64);
                  // EXPECT rather than ASSERT, so that the cache is freed even when the value is
                  // wrong.
                  EXPECT_EQ(lookupblendmap(cache, vec(5, 5, 0)), 77);
                  freeblendmapcache(cache);
              } },
            { "v29 has a 36-byte header, variables and no variant slots",
              [] {
                  mapbytes b = octaheaderbytes(29, 1024, 0, 0, 0, 0, 1);
                  // The one variable announced in the header: a type byte, then name and value,
                  // each behind a two-byte length. Variables stand before the preamble.
                  b.u8(VAR_S).str("maptitle").str("twenty-nine");
                  b.bytes(emptypreamble(29).data).bytes(floorbytes(29).data);
                  return b.data;
              },
              [] {
                  EXPECT_STREQ(maptitle, "twenty-nine");
                  EXPECT_EQ(vslots.length(), 0);
                  expectfloor();
              } },
            { "v30 reads the variant slot section",
              [] {
                  mapbytes b = octaheaderbytes(30, 1024, 0, 0, 0, 0, 0, 3);
                  b.bytes(emptypreamble(30).data);
                  // A negative count stands for that many unchanged slots, here 0 and 1. Slot 2
                  // follows as a mask of changed fields, the index of the slot it is chained after
                  // (1) and its scale. Together they make the 3 slots of the header.
                  b.i32(-2).i32(1 << VSLOT_SCALE).i32(1).f32(4.0f);
                  b.bytes(floorbytes(30).data);
                  return b.data;
              },
              [] {
                  ASSERT_EQ(vslots.length(), 3);
                  EXPECT_EQ(vslots[2]->scale, 4.0f);
                  EXPECT_EQ(vslots[1]->next, vslots[2]);
              } },
            { "v31 is the current form",
              [] {
                  // The other cases use 1024. A size of 2048, which is 2 to the power 11, shows
                  // that size and scale come from the file.
                  mapbytes b = octaheaderbytes(31, 2048);
                  b.bytes(emptypreamble(31).data).bytes(floorbytes(31).data);
                  return b.data;
              },
              [] {
                  EXPECT_EQ(worldsize, 2048);
                  EXPECT_EQ(worldscale, 11);
                  EXPECT_EQ(mapversion, 31);
                  expectfloor();
              } },
        };
        return cases;
    }

    struct mapversions : maptest
    {
    };

    TEST_F(mapversions, oldfilesloadtotheircells)
    {
        for(const versioncase &c : versioncases())
        {
            SCOPED_TRACE(c.name);
            // SetUp runs once for the whole test, so the world is emptied here; otherwise cells or
            // lightmaps of the previous case could satisfy this one's check.
            emptymap(10, true, nullptr, false);
            writemap("base/old", c.bytes());
            std::string out;
            bool loaded = false;
            out = capturestdout([&] { loaded = loadmap("base/old"); });
            // Unlike a failure inside check, this one ends the test and skips the cases that are
            // left.
            ASSERT_TRUE(loaded) << out;
            EXPECT_EQ(out.find("corrupt"), std::string::npos) << out;
            c.check();
        }
    }

    TEST_F(mapversions, version20warnsandversion21doesnot)
    {
        writemap("base/v20", compatmap(20, floorbytes(20).data));
        std::string out20 = capturestdout([&] { loadmap("base/v20"); });
        EXPECT_NE(out20.find("loading older / less efficient map format, may benefit from \"calclight\", then \"savecurrentmap\""),
                  std::string::npos) << out20;
        writemap("base/v21", compatmap(21, floorbytes(21).data));
        std::string out21 = capturestdout([&] { loadmap("base/v21"); });
        // Only a fragment of the warning is searched for, so a slightly different wording would be
        // caught too.
        EXPECT_EQ(out21.find("less efficient"), std::string::npos) << out21;
    }

    TEST_F(mapversions, oldheaderlerpvariablesfollowlerpsubdivsize)
    {
        var::cvar *angle = var::get("lerpangle"), *subdiv = var::get("lerpsubdiv"), *size = var::get("lerpsubdivsize");
        ASSERT_TRUE(angle && subdiv && size);
        // Taken before any load, since both the untouched case and the reset at the end are
        // compared with these values.
        int oldangle = angle->curv.i, oldsubdiv = subdiv->curv.i, oldsize = size->curv.i;
        // The default compatfields leave lerpsubdivsize at 0, which makes the loader ignore all
        // three fields.
        writemap("base/nolerp", compatmap(25, floorbytes(25).data));
        ASSERT_TRUE(loadmap("base/nolerp"));
        EXPECT_EQ(angle->curv.i, oldangle);
        EXPECT_EQ(subdiv->curv.i, oldsubdiv);
        EXPECT_EQ(size->curv.i, oldsize);

        compatfields c;
        c.lerpsubdivsize = 8;
        c.lerpsubdiv = 3;
        writemap("base/lerp", compatmap(25, floorbytes(25).data, c));
        ASSERT_TRUE(loadmap("base/lerp"));
        // With a nonzero size even the angle of 0 is taken from the file, then forced into the
        // variable's range like the others.
        EXPECT_EQ(angle->curv.i, clamp(0, angle->minv.i, angle->maxv.i));
        EXPECT_EQ(subdiv->curv.i, clamp(3, subdiv->minv.i, subdiv->maxv.i));
        EXPECT_EQ(size->curv.i, clamp(8, size->minv.i, size->maxv.i));

        // They came from the map, so the map reset gives them back.
        resetmap();
        EXPECT_EQ(angle->curv.i, oldangle);
        EXPECT_EQ(size->curv.i, oldsize);
    }

    // Old entities are printed, not kept; their types and yaw follow the
    // renumbering of their version, and the lines count on across maps.
    TEST_F(mapversions, oldentitiesbecomeentitylines)
    {
        auto record = [](int type, int attr1, int attr2, int attr3, float x) {
            mapbytes b;
            // An entity record is 24 bytes: three floats, five 16-bit attributes, the type and one
            // byte of padding.
            b.f32(x).f32(10).f32(20).u16(attr1).u16(attr2).u16(attr3).u16(0).u16(0).u8(type).u8(0);
            return b.data;
        };
        mapbytes v14 = compatheaderbytes(14, 1024, compatfields(), 2);
        // The header count of 2 must match these records. The second lies at x 2000, beyond the
        // world's 1024, yet must bring no warning because it is a light; the teleporter at 5000
        // below must bring one.
        v14.bytes(emptypreamble(14).data).bytes(record(16, 90, 0, 0, 100)).bytes(record(1, 5, 0, 0, 2000));
        v14.bytes(floorbytes(14).data);
        writemap("base/ents14", v14.data);
        std::string out = capturestdout([&] { EXPECT_TRUE(loadmap("base/ents14")); });
        EXPECT_NE(out.find("\"mapmodel\", {\"attr1\":\"270\""), std::string::npos) << out;
        EXPECT_NE(out.find("\"light\", {\"attr1\":\"5\""), std::string::npos) << out;
        EXPECT_EQ(out.find("ent outside of world"), std::string::npos) << out;
        EXPECT_EQ(entities::storage.length(), 0);

        mapbytes v12 = compatheaderbytes(12, 1024, compatfields(), 1);
        v12.bytes(emptypreamble(12).data).bytes(record(7, 0, -1, 0, 5000)).bytes(floorbytes(12).data);
        writemap("base/ents12", v12.data);
        std::string out12 = capturestdout([&] { EXPECT_TRUE(loadmap("base/ents12")); });
        EXPECT_NE(out12.find("\"teleporter\", {\"target\":\"[0|0|0]\""), std::string::npos) << out12;
        EXPECT_NE(out12.find("\"model_name\":\"areatrigger\""), std::string::npos) << out12;
        EXPECT_NE(out12.find("warning: ent outside of world: enttype[] index 0 (5000.000000, 10.000000, 20.000000)"),
                  std::string::npos) << out12;

        // The number in the first bracket is the running index of the first printed line. This map
        // prints two lines, so the next map has to start at first + 2.
        int first = atoi(out.c_str() + out.find('[') + 1);
        size_t pos = out12.find("[");
        while(pos != std::string::npos && !isdigit(uchar(out12[pos + 1]))) pos = out12.find("[", pos + 1);
        // The loop above passes over brackets without a number, such as the one in the warning's
        // "enttype[]".
        ASSERT_NE(pos, std::string::npos);
        EXPECT_EQ(atoi(out12.c_str() + pos + 1), first + 2);
    }

    TEST_F(mapversions, jumppadlineholdsitsvelocity)
    {
        mapbytes b = compatheaderbytes(25, 1024, compatfields(), 1);
        b.bytes(emptypreamble(25).data);
        // Type 16 is a jumppad at version 25, though it was a mapmodel at version 14. The velocity
        // is attr3 times 10, the low byte of attr2 times 10 and attr1 times 12.5: -3 gives -30,
        // 0x0105 gives 50 and 8 gives 100.
        b.f32(1).f32(2).f32(3).u16(8).u16(0x0105).u16(-3).u16(0).u16(0).u8(16).u8(0);
        b.bytes(floorbytes(25).data);
        writemap("base/jumppad", b.data);
        std::string out = capturestdout([&] { loadmap("base/jumppad"); });
        EXPECT_NE(out.find("\"jumppad\", {\"jumpvel\":\"[-30.000000|50.000000|100.000000]\""), std::string::npos) << out;
        EXPECT_NE(out.find("\"persistent\":\"true\"}],\r\n"), std::string::npos) << out;
    }
}
