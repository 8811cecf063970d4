// Cube maps from six side images and the environment maps that entities
// mark: loading, refusals, choosing the nearest map and looking ids up.
#include "shaderenv.h"
#include "console.h"
#include "glcaps.h"
#include "texture.h"
#include "vslot.h"
#include "entities.h"

using namespace shaderenv;

namespace
{
    const char *const SIDES[] = { "lf", "rt", "ft", "bk", "dn", "up" };

    // Writes six images named after the base and the side, such as sky_lf.png, which cubemapload
    // finds from the base name alone.
    void sides(const std::string &base, int w, int h)
    {
        for(const char *side : SIDES) solidimage(base + "_" + side + ".png", w, h, 10, 20, 30);
    }

    // The entity is allocated here and its pointer handed to entities::storage, so the tests clear
    // the storage before and after use.
    extentity *envmapentity(const vec &o, int radius, int size, int blur)
    {
        extentity *e = new extentity;
        e->o = o;
        e->type = ET_ENVMAP;
        e->attr1 = short(radius);
        e->attr2 = short(size);
        e->attr3 = short(blur);
        e->attr4 = e->attr5 = 0;
        entities::storage.add(e);
        return e;
    }
}

TEST(CubeMaps, SixSidesLoadAtTheEnvironmentMapSize)
{
    sethomedir(home().c_str());
    if(!hasCM) GTEST_SKIP() << "environment maps need cube map textures";
    sides("sky", 256, 256);
    Texture *t = cubemapload("test/sky");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->type & Texture::TYPE, int(Texture::CUBEMAP));
    EXPECT_EQ(t->xs, 256);
    // The texture is sized by envmapsize whatever the images measure; xs above still tells the 256
    // of the source.
    EXPECT_EQ(t->w, 1 << envmapsize);
    EXPECT_NE(t->id, 0u);
    // A second load under the same name gives the same texture object.
    EXPECT_EQ(cubemapload("test/sky"), t);
}

TEST(CubeMaps, BadSidesAndNamesOutsideTheDataTreeGiveNoCubeMap)
{
    sethomedir(home().c_str());
    if(!hasCM) GTEST_SKIP() << "environment maps need cube map textures";
    // The check below reads conlines[0], so lines from earlier tests must be gone.
    shaderenv::clearconsole();
    sides("oblong", 64, 32);
    EXPECT_EQ(cubemapload("test/oblong"), nullptr);
    EXPECT_EQ(cubemapload("test/missing"), nullptr);
    EXPECT_NE(std::string(conlines.length() ? conlines[0].line : "").find("could not load envmap test/missing"), std::string::npos);
    EXPECT_EQ(cubemapload("../../test/sky"), nullptr);
    EXPECT_EQ(cubemapload("/etc/sky"), nullptr);
}

// The first entity has radius 0 and still wins at x = 110, 10 units away against 40, so 0 does not
// mean an empty range. At x = 145 the distances are 45 and 5, and the second wins. At x = 2000
// they are 1900 and 1850, beyond both.
TEST(EnvironmentMaps, EntitiesGiveMapsAndTheNearestIsChosen)
{
    if(!hasCM) GTEST_SKIP() << "environment maps need cube map textures";
    entities::clear();
    envmapentity(vec(100, 100, 100), 0, 2, 5);
    envmapentity(vec(150, 100, 100), 200, 0, 1);
    initenvmaps(nullptr);
    ASSERT_EQ(numenvmaps(), 2);
    // Inside both radii the nearer wins; outside every radius the sky.
    EXPECT_EQ(closestenvmap(vec(110, 100, 100)), EMID_RESERVED);
    EXPECT_EQ(closestenvmap(vec(145, 100, 100)), EMID_RESERVED + 1);
    EXPECT_EQ(closestenvmap(vec(2000, 100, 100)), EMID_SKY);
    // Nothing rendered and no sky: no textures, and none past the list.
    EXPECT_EQ(lookupenvmap(ushort(EMID_RESERVED)), 0u);
    EXPECT_EQ(lookupenvmap(ushort(EMID_RESERVED + 2)), 0u);
    EXPECT_EQ(lookupenvmap(ushort(EMID_NONE)), 0u);
    clearenvmaps();
    entities::clear();
}
