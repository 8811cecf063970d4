// The map life cycle: new empty worlds of every size, doubling the world,
// the reset of what a map owns, and finding entities. Halving it needs the
// editor, which the client has (worldedit_ctest.cpp).
#include "maptest.h"
#include "octaworld.h"
#include "editor.h"
#include "vslot.h"
#include "blend.h"
#include "octa.h"
#include "world.h"
#include "entities.h"

namespace
{
    using namespace maptest;

    // Counts the levels of children below the cell: 0 for a leaf, otherwise one more than the
    // deepest of the eight.
    int depth(const cube &c)
    {
        if(!c.children) return 0;
        int d = 0;
        loopi(8) d = max(d, depth(c.children[i]));
        return d + 1;
    }

    struct worldlife : maptest {};

    TEST_F(worldlife, emptymapsclampscaleandsplitlargeleaves)
    {
        // Scales are held between 10 and 16, so 0 gives 1 << 10 = 1024 and 20 gives 65536. Leaves
        // larger than 4096 are split: an octant of the 65536 world is 32768 wide and needs three
        // halvings, one of the 8192 world needs none.
        struct { int scale, size, depth; } cases[] = { { 0, 1024, 0 }, { 13, 8192, 0 }, { 14, 16384, 1 }, { 16, 65536, 3 }, { 20, 65536, 3 } };
        for(auto &c : cases)
        {
            SCOPED_TRACE(c.scale);
            ASSERT_TRUE(emptymap(c.scale, true, nullptr, false));
            EXPECT_EQ(worldsize, c.size);
            EXPECT_EQ(1 << worldscale, c.size);
            EXPECT_EQ(depth(worldroot[0]), c.depth);
            loopi(4) EXPECT_TRUE(isentirelysolid(worldroot[i]));
            for(int i = 4; i < 8; i++) EXPECT_TRUE(isempty(worldroot[i]));
        }
    }

    TEST_F(worldlife, newmapsneedtheeditorunlessforced)
    {
        std::string out = capturestdout([] { EXPECT_FALSE(emptymap(11, false, nullptr, false)); });
        EXPECT_NE(out.find("newmap only allowed in edit mode"), std::string::npos) << out;
        EXPECT_EQ(worldsize, 1024);
        out = capturestdout([] { EXPECT_FALSE(enlargemap(false)); });
        EXPECT_NE(out.find("mapenlarge only allowed in edit mode"), std::string::npos) << out;
        int scale = 12;
        newmap(&scale);
        EXPECT_EQ(worldsize, 4096) << "not connected: a new map is made without the editor";
    }

    TEST_F(worldlife, enlargingkeepstheoldworldattheorigin)
    {
        octatest::heightcell(0, 0, 512, 64, 3);
        // x = 1500 lies outside the 1024 world but inside the 2048 one, so this entity has to move
        // from outsideents into the octree when the world doubles.
        int outside = addent(ET_SOUND, vec(1500, 10, 10));
        int inside = addent(ET_SOUND, vec(10, 10, 600));
        addentity(outside);
        addentity(inside);
        ASSERT_TRUE(enlargemap(true));
        EXPECT_EQ(worldsize, 2048);
        EXPECT_EQ(octatest::cellat(0, 0, 512, 0).edges[8], edgemake(0, 3));
        // The old world becomes octant 0, which keeps its coordinates valid. The other seven are
        // filled like an empty map, solid below and empty above.
        for(int i = 1; i < 4; i++) EXPECT_TRUE(isentirelysolid(worldroot[i]));
        for(int i = 4; i < 8; i++) EXPECT_TRUE(isempty(worldroot[i]));
        EXPECT_TRUE(outsideents.empty());
        EXPECT_TRUE(entities::storage[outside]->inoctanode) << "the rebuild of the render data links every entity anew";
        EXPECT_EQ(entities::storage[inside]->o, vec(10, 10, 600));
    }

    TEST_F(worldlife, enlargingstopsatthelargestworld)
    {
        ASSERT_TRUE(emptymap(15, true, nullptr, false));
        EXPECT_TRUE(enlargemap(true));
        EXPECT_EQ(worldsize, 65536);
        // Octant 1 is new and 32768 wide, so it too must be split three times, down to 4096.
        EXPECT_EQ(depth(worldroot[1]), 3);
        EXPECT_FALSE(enlargemap(true));
        EXPECT_EQ(worldsize, 65536);
    }

    TEST_F(worldlife, resetgivesbackwhatthemapowned)
    {
        var::get("maptitle")->set("changed by a map", true);
        addent(ET_LIGHT, vec(2000, 0, 0));
        // x = 2000 is past the world's edge, so this fills outsideents and gives the reset a list
        // to clear.
        addentity(0);
        fillblendmap(0, 0, 10, 10, 3);
        vslots.add(new VSlot(nullptr, 0));
        resetmap();
        EXPECT_STREQ(maptitle, "Untitled Map by Unknown");
        EXPECT_TRUE(entities::storage.empty());
        EXPECT_TRUE(outsideents.empty());
        EXPECT_FALSE(shouldsaveblendmap());
        EXPECT_TRUE(vslots.empty());
    }

    TEST_F(worldlife, findentitywrapsaroundandmatchesattributes)
    {
        addent(ET_PLAYERSTART, vec(1, 1, 1), 0, 1);
        addent(ET_LIGHT, vec(2, 2, 2));
        addent(ET_PLAYERSTART, vec(3, 3, 3), 90, 2);
        // The search starts at the given index and wraps at the end: from 1 it passes the light
        // and finds 2, from 3 it goes round to 0.
        EXPECT_EQ(findentity(ET_PLAYERSTART, 1), 2);
        EXPECT_EQ(findentity(ET_PLAYERSTART, 3), 0);
        EXPECT_EQ(findentity(ET_PLAYERSTART, 50), 0) << "an index beyond the storage searches from 0";
        EXPECT_EQ(findentity(ET_PLAYERSTART, 0, 90), 2);
        // -1 matches any first attribute, which leaves the second one, 1, to decide.
        EXPECT_EQ(findentity(ET_PLAYERSTART, 0, -1, 1), 0);
        EXPECT_EQ(findentity(ET_SOUND, 0), -1);
    }

    TEST_F(worldlife, playerspawnwithoutastartisthecentre)
    {
        // A free spot keeps the body there, raised by its eye height.
        dynent d;
        findplayerspawn(&d, -1, 0);
        // The solid half of a 1024 world ends at z = 512. The body starts one unit above it, and o
        // is the position of the eyes.
        EXPECT_EQ(d.o, vec(512, 512, 513 + d.eyeheight));
        addent(ET_PLAYERSTART, vec(100, 200, 600), 45, 0);
        findplayerspawn(&d, -1, 0);
        EXPECT_EQ(d.o, vec(100, 200, 600 + d.eyeheight));
        EXPECT_EQ(d.yaw, 45);
    }

    TEST_F(worldlife, forcedspawnbeyondtheentitiesisthecentre)
    {
        addent(ET_PLAYERSTART, vec(100, 200, 600), 45, 0);
        dynent d;
        // Index 7 is past the only entity. A forced index that does not exist leads to the centre,
        // not to a search for the start that is there.
        findplayerspawn(&d, 7, 0);
        EXPECT_EQ(d.o, vec(512, 512, 513 + d.eyeheight));
        findplayerspawn(&d, 0, 0);
        EXPECT_EQ(d.o, vec(100, 200, 600 + d.eyeheight));
    }
}
