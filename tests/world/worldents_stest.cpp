// World entities in the octree: which cells list them, the list outside the
// world, spotlights on lights, and the search by type and ellipsoid.
#include "maptest.h"
#include "octaworld.h"
#include "octa.h"
#include "world.h"
#include "entities.h"

namespace
{
    using namespace maptest;

    // The entity goes into the storage alone, not into the octree, so a test must link it with
    // addentity when it needs that. The returned index is the id that the linking calls take.
    int addent(int type, const vec &o)
    {
        extentity *e = new extentity;
        e->type = uchar(type);
        e->o = o;
        e->spawned = 1;
        entities::storage.add(e);
        return entities::storage.length() - 1;
    }

    extentity &ent(int id) { return *entities::storage[id]; }

    // Looks at this one cell and not at its children. A cell without entities may have no ext or
    // no ents, hence the checks before the list is read.
    bool listedin(const cube &c, int id)
    {
        return c.ext && c.ext->ents && c.ext->ents->other.find(id) >= 0;
    }

    struct worldents : maptest
    {
        void SetUp() override
        {
            maptest::SetUp();
            // Cells down to 16 around the origin, so lists can go deep.
            octatest::cellat(0, 0, 0, 16);
            octatest::cellat(128, 0, 0, 16);
        }
    };

    TEST_F(worldents, boxesgotocellsnosmallerthanthemselves)
    {
        // The box spans 10 to 14 on each axis and would fit a 16 cell, but it is expected in the
        // 128 cell: small boxes do not go down to the smallest cells.
        int small = addent(ET_LIGHT, vec(12, 12, 12));
        // The box spans 126 to 130 in x and crosses the border at 128, so the 256 cell is the
        // smallest that holds it whole.
        int straddling = addent(ET_LIGHT, vec(128, 12, 12));
        ASSERT_TRUE(addentity(small));
        ASSERT_TRUE(addentity(straddling));
        cube &c128 = octatest::cellat(0, 0, 0, 128), &c256 = octatest::cellat(0, 0, 0, 256);
        EXPECT_TRUE(listedin(c128, small));
        EXPECT_FALSE(listedin(c256, small));
        EXPECT_TRUE(listedin(c256, straddling));
        EXPECT_FALSE(listedin(c128, straddling));
        EXPECT_FALSE(listedin(octatest::cellat(128, 0, 0, 128), straddling));

        ivec o, r;
        ASSERT_TRUE(getentboundingbox(ent(straddling), o, r));
        EXPECT_EQ(o, ivec(126, 10, 10));
        EXPECT_EQ(r, ivec(4, 4, 4));
    }

    TEST_F(worldents, linkingisonceandemptyentitiesneverlink)
    {
        int id = addent(ET_PARTICLES, vec(40, 40, 40));
        int none = addent(ET_EMPTY, vec(40, 40, 40));
        EXPECT_TRUE(addentity(id));
        EXPECT_FALSE(addentity(id));
        EXPECT_FALSE(addentity(none));
        // Ids beyond either end of the storage are refused with false.
        EXPECT_FALSE(addentity(99));
        EXPECT_FALSE(removeentity(-1));
        cube &c = octatest::cellat(0, 0, 0, 128);
        ASSERT_TRUE(c.ext && c.ext->ents);
        EXPECT_EQ(c.ext->ents->other.length(), 1);
        EXPECT_TRUE(removeentity(&ent(id)));
        EXPECT_FALSE(removeentity(id));
        EXPECT_FALSE(c.ext && c.ext->ents) << "the last entity of a cell frees its lists";
    }

    TEST_F(worldents, positionsoutsidetheworldgoontheirownlist)
    {
        // Coordinates of the 1024 world end below 1024, so this position is already outside, as is
        // -1.
        int edge = addent(ET_SOUND, vec(1024, 5, 5));
        int below = addent(ET_SOUND, vec(5, -1, 5));
        int inside = addent(ET_SOUND, vec(5, 5, 5));
        loopi(3) ASSERT_TRUE(addentity(i));
        EXPECT_EQ(outsideents.length(), 2);
        EXPECT_GE(outsideents.find(edge), 0);
        EXPECT_GE(outsideents.find(below), 0);
        EXPECT_LT(outsideents.find(inside), 0);
        EXPECT_TRUE(removeentity(edge));
        EXPECT_EQ(outsideents.length(), 1);
        EXPECT_EQ(outsideents[0], below);
    }

    TEST_F(worldents, mapmodelswithoutamodelarelistedasothers)
    {
        int id = addent(ET_MAPMODEL, vec(60, 60, 60));
        ASSERT_TRUE(addentity(id));
        cube &c = octatest::cellat(0, 0, 0, 128);
        ASSERT_TRUE(c.ext && c.ext->ents);
        // Without a model the entity must stay out of the mapmodels list. Its selection box is 4
        // wide around the position, from 60 - 2 = 58.
        EXPECT_TRUE(c.ext->ents->mapmodels.empty());
        EXPECT_TRUE(listedin(c, id));
        vec eo, es;
        entselectionbox(ent(id), eo, es);
        EXPECT_EQ(eo, vec(58, 58, 58));
        EXPECT_EQ(es, vec(4, 4, 4));
    }

    // A cell size of 0 cannot grow by doubling; it counts as 1.
    TEST_F(worldents, zerocellsizedoesnothang)
    {
        var::cvar *size = var::get("octaentsize");
        ASSERT_TRUE(size);
        size->set(0, true, true);
        int id = addent(ET_LIGHT, vec(20, 20, 20));
        EXPECT_TRUE(addentity(id));
        EXPECT_TRUE(removeentity(id));
        // Other tests here expect entities in 128 cells, so the setting must not stay at 0. The
        // checks above are EXPECT, so a failure still reaches this line.
        size->set(128, true, true);
    }

    TEST_F(worldents, freeingacellunlinksitsentities)
    {
        int a = addent(ET_LIGHT, vec(20, 20, 20)), b = addent(ET_SOUND, vec(30, 30, 30));
        addentity(a);
        addentity(b);
        cube &c = octatest::cellat(0, 0, 0, 128);
        // Freeing must also clear the inoctanode marks, or both entities would count as linked in
        // a cell that no longer lists them.
        freeoctaentities(c);
        EXPECT_FALSE(ent(a).inoctanode);
        EXPECT_FALSE(ent(b).inoctanode);
        EXPECT_FALSE(c.ext && c.ext->ents);
    }

    TEST_F(worldents, spotlightstaketheirnearestfreelight)
    {
        int light = addent(ET_LIGHT, vec(100, 100, 100));
        int farlight = addent(ET_LIGHT, vec(100, 100, 180));
        int first = addent(ET_SPOTLIGHT, vec(100, 100, 110));
        // Nearer to light than first is, 5 against 10, but spotlights are served in storage order.
        // First already holds light, so second gets farlight, 75 away.
        int second = addent(ET_SPOTLIGHT, vec(100, 100, 105));
        int lonely = addent(ET_SPOTLIGHT, vec(900, 900, 900));
        attachentities();
        EXPECT_EQ(ent(first).attached, &ent(light));
        EXPECT_EQ(ent(light).attached, &ent(first));
        EXPECT_EQ(ent(second).attached, &ent(farlight));
        EXPECT_EQ(ent(lonely).attached, nullptr);
        // Both sides hold the link, so detaching must clear the light's pointer too.
        detachentity(ent(first));
        EXPECT_EQ(ent(light).attached, nullptr);
    }

    TEST_F(worldents, findentsmatchestypespawnandellipsoid)
    {
        int near = addent(ET_SOUND, vec(50, 50, 50));
        int squashed = addent(ET_SOUND, vec(50, 50, 58));
        int unspawned = addent(ET_SOUND, vec(52, 50, 50));
        int wrongtype = addent(ET_LIGHT, vec(50, 52, 50));
        ent(unspawned).spawned = 0;
        loopi(4) addentity(i);
        vector<int> found;
        // Only near passes: squashed lies 8 up where the z radius is 4, unspawned is skipped
        // because of the false, and the light is outside the type range.
        findents(ET_SOUND, ET_SOUND, false, vec(50, 50, 50), vec(10, 10, 4), found);
        EXPECT_EQ(found.length(), 1);
        EXPECT_GE(found.find(near), 0);
        found.setsize(0);
        // The type range includes both its ends, true lets unspawned entities in, and squashed is
        // now 8 up within a radius of 10, so all four match.
        findents(ET_LIGHT, ET_SOUND, true, vec(50, 50, 50), vec(10, 10, 10), found);
        EXPECT_EQ(found.length(), 4);
        EXPECT_GE(found.find(squashed), 0);
        EXPECT_GE(found.find(wrongtype), 0);
    }
}
