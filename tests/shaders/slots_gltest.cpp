// Texture slots, material slots and variant slots as a map script defines
// them, loaded on the render path of this run; variant edits, propagation
// and the compaction that renumbers the world, through a save and a reload.
#include "shaderenv.h"
#include "scriptrun.h"
#include "worldio.h"
#include "console.h"
#include "glcaps.h"
#include "shader.h"
#include "texture.h"
#include "vslot.h"
#include "world.h"

#include <functional>

using namespace shaderenv;

namespace
{
    // Each test starts on an empty map with no slots, no pending slot shader and an empty console,
    // with its images in the scratch home. The slot tables, the console and the load queue are
    // global, so whatever a test leaves there would reach the next one.
    struct Slots : ::testing::Test
    {
        void SetUp() override
        {
            // The home directory comes first, since the images written below are later found
            // through it. Scripts name them as test/ and the file name.
            sethomedir(home().c_str());
            emptymap(10, true, nullptr, false);
            reset(0);
            // A shader or uniform parameter still pending from another test would otherwise attach
            // itself to the first slot defined here.
            resetslotshader();
            shaderenv::clearconsole();
            solidimage("grey64x32.png", 64, 32, 128, 128, 128);
            solidimage("flat.png", 64, 32, 128, 128, 255);
            solidimage("specular.png", 64, 32, 200, 200, 200);
            solidimage("red.png", 64, 32, 255, 0, 0);
            solidimage("blue.png", 16, 16, 0, 0, 255);
        }

        // Requests still in the background queue are dropped with the map, so they cannot be
        // counted or loaded during a later test.
        void TearDown() override
        {
            emptymap(10, true, nullptr, false);
            resetbgload();
        }

        void run(const std::string &code) { scriptrun::eval(code); }

        // Slots are reset as a map's script resets them (nobody here may
        // enter edit mode, which would also allow it).
        static void reset(int n)
        {
            // The flag is global, so it is raised for this one call only and the commands a test
            // runs afterwards see the normal state.
            var::overridevars = true;
            texturereset(n);
            var::overridevars = false;
        }
    };

    // A cell of the world at (x, y, z) with every face textured with tex.
    void texturecell(int x, int y, int z, int size, int tex)
    {
        // Face textures hold variant slot indices, not slot indices: the compaction test passes
        // 300 with just ten slots defined. The index is stored as a ushort.
        ivec ro;
        int rsize;
        cube &c = lookupcube(x, y, z, size, ro, rsize);
        solidfaces(c);
        loopi(6) c.texture[i] = ushort(tex);
    }

    // The reference points into the octree, so it must not be kept across emptymap or a map load.
    cube &cellat(int x, int y, int z, int size)
    {
        ivec ro;
        int rsize;
        return lookupcube(x, y, z, size, ro, rsize);
    }
}

TEST_F(Slots, MapScriptDefinesSlotsWithModifiersShadersAndMaterials)
{
    // The shader and the parameter wait until a '0' texture opens a slot and takes them; 'n' and
    // 'g' then add layers to that slot, and texcolor changes its base variant. The second '0'
    // opens slot 1, which gets no parameter because the first slot used it up. The 'water' texture
    // goes to the material slots, so two slots are counted.
    run("CAPI.setshader('bumpglowworld')\n"
        "CAPI.defuniformparam('glowcolor', 0.5, 0.25, 2, 0)\n"
        "CAPI.texture('0', '<mad:0.5>test/grey64x32.png', 1, 4, 8, 2)\n"
        "CAPI.texture('n', 'test/flat.png')\n"
        "CAPI.texture('g', 'test/red.png')\n"
        "CAPI.texcolor(0.5, 2, -1)\n"
        "CAPI.setshader('stdworld')\n"
        "CAPI.texture('0', 'test/blue.png')\n"
        "CAPI.texture('water', 'test/blue.png')\n");
    EXPECT_EQ(scriptrun::eval("return CAPI.getnumslots()"), "2");
    Slot &s = *slots[0];
    ASSERT_EQ(s.sts.length(), 3);
    EXPECT_EQ(s.sts[0].type, TEX_DIFFUSE);
    EXPECT_EQ(s.sts[1].type, TEX_NORMAL);
    EXPECT_EQ(s.sts[2].type, TEX_GLOW);
    EXPECT_STREQ(s.sts[0].name, path("<mad:0.5>test/grey64x32.png", true));
    // The mask has one bit per layer type, whatever the order of the layers.
    EXPECT_EQ(s.texmask, uint((1 << TEX_DIFFUSE) | (1 << TEX_NORMAL) | (1 << TEX_GLOW)));
    EXPECT_EQ(s.shader, shaders.access("bumpglowworld"));
    ASSERT_EQ(s.params.length(), 1);
    VSlot &vs = *s.variants;
    EXPECT_EQ(vs.index, 0);
    // The numbers after the image name are, in order, rotation 1, offsets 4 and 8, and scale 2.
    EXPECT_EQ(vs.rotation, 1);
    EXPECT_EQ(vs.xoffset, 4);
    EXPECT_EQ(vs.yoffset, 8);
    EXPECT_EQ(vs.scale, 2.0f);
    // Each channel is clamped to 0..1, so (0.5, 2, -1) is stored as (0.5, 1, 0).
    EXPECT_EQ(vs.colorscale, vec(0.5f, 1, 0));
    EXPECT_EQ(slots[1]->shader, stdworldshader);
    EXPECT_EQ(slots[1]->params.length(), 0);
    EXPECT_EQ(materialslots[MAT_WATER].sts.length(), 1);

    // Loading links the glow colour, clamped to 0..1, and the mad modifier
    // halves the diffuse texels.
    VSlot &loaded = lookupvslot(0, true);
    EXPECT_EQ(&loaded, &vs);
    EXPECT_TRUE(s.loaded);
    EXPECT_EQ(vs.glowcolor, vec(0.5f, 0.25f, 1));
    ASSERT_TRUE(s.sts[0].t);
    EXPECT_NE(s.sts[0].t, notexture);
    EXPECT_EQ(s.sts[0].t->xs, 64);
    EXPECT_EQ(s.sts[2].t->xs, 64);
    // The fixed-function path folds the normal map into the diffuse texture.
    if(glslpath()) EXPECT_NE(s.sts[1].t, notexture);
    else EXPECT_EQ(s.sts[1].combined, 0);
}

TEST_F(Slots, UnsafeDefinitionsAreRefused)
{
    // Only the first line is valid. A path that climbs out is refused with or without a modifier
    // in front; slot 5 is far out of range and slot 1 is the nearest bad index, as only slot 0
    // exists; clip and alpha are materials without a texture slot.
    run("CAPI.texture('0', 'test/grey64x32.png')\n"
        "CAPI.texture('0', '../../../../etc/passwd')\n"
        "CAPI.texture('0', '<mad:1>../secret.png')\n"
        "CAPI.texture('0', 'test/blue.png', 0, 0, 0, 1, 5)\n"
        "CAPI.texture('0', 'test/blue.png', 0, 0, 0, 1, 1)\n"
        "CAPI.texture('clip', 'test/blue.png')\n"
        "CAPI.texture('alpha', 'test/blue.png')\n");
    EXPECT_EQ(slots.length(), 1);
    EXPECT_NE(console().find("outside the data tree"), std::string::npos) << console();
    EXPECT_NE(console().find("no slot 5"), std::string::npos) << console();
    EXPECT_NE(console().find("no slot 1"), std::string::npos) << console();
    EXPECT_NE(console().find("material clip has no material slot"), std::string::npos) << console();
    loopi(MATF_VOLUMESLOTS) EXPECT_EQ(materialslots[i].sts.length(), 0) << i;
    // A further layer before any slot exists does nothing.
    reset(0);
    run("CAPI.texture('n', 'test/flat.png')");
    EXPECT_EQ(slots.length(), 0);
}

TEST_F(Slots, LookupFallsBackAndQueuesBackgroundLoads)
{
    for(int i = 0; i < 5; i++) texture("0", "test/blue.png");
    // An index out of range, below or above, falls back to slot 1 and its base variant, not to
    // slot 0.
    EXPECT_EQ(&lookupslot(-1, false), slots[1]);
    EXPECT_EQ(&lookupvslot(99, false), slots[1]->variants);
    // The second request for the same slot must not queue it again. Until dobgload runs, the slot
    // shows notexture in place of its image.
    lookupslot(3, true);
    lookupslot(3, true);
    EXPECT_EQ(numrequestedslots(), 1);
    EXPECT_EQ(slots[3]->sts[0].t, notexture);
    dobgload(false);
    EXPECT_EQ(numrequestedslots(), 0);
    EXPECT_TRUE(slots[3]->loaded);
    EXPECT_NE(slots[3]->sts[0].t, notexture);
    // A second slot with the same image shares its texture.
    lookupvslot(4, true);
    EXPECT_EQ(slots[4]->sts[0].t, slots[3]->sts[0].t);
    // Only slot 0 is left, so the fallback slot 1 is gone too and the lookup ends at dummyslot.
    reset(1);
    EXPECT_EQ(&lookupslot(-1, false), &dummyslot);
}

TEST_F(Slots, SpecularMergesIntoDiffuseOnTheShaderPath)
{
    texture("0", "test/grey64x32.png");
    texture("s", "test/specular.png");
    loadslot(*slots[0], false);
    Slot &s = *slots[0];
    // The fixed-function path does not merge the layer: it keeps combined at -1 and gets
    // notexture.
    if(!glslpath())
    {
        EXPECT_EQ(s.sts[1].combined, -1);
        EXPECT_EQ(s.sts[1].t, notexture);
        return;
    }
    // The merged layer records the index of the layer that took it in, 0 for the diffuse one, and
    // has no texture of its own. The shared texture's name joins both files with "&", and it has
    // four bytes a texel.
    EXPECT_EQ(s.sts[1].combined, 0);
    EXPECT_EQ(s.sts[1].t, nullptr);
    EXPECT_STREQ(s.sts[0].t->name, path("data/test/grey64x32.png&data/test/specular.png", true));
    EXPECT_EQ(s.sts[0].t->bpp, 4);
}

TEST_F(Slots, EditsFindOrCreateVariantsAndMergeRelatively)
{
    texture("0", "test/grey64x32.png");
    VSlot &base = lookupvslot(0, true);
    // The changed mask tells which fields of a delta count; the others are ignored whatever they
    // hold.
    VSlot delta;
    delta.changed = 1 << VSLOT_SCALE;
    delta.scale = 2;
    VSlot *scaled = editvslot(base, delta);
    ASSERT_TRUE(scaled);
    EXPECT_NE(scaled, &base);
    EXPECT_EQ(scaled->scale, 2.0f);
    EXPECT_EQ(base.next, scaled);
    // Setting the scale back to 1 makes the result equal to the base variant, so the edit returns
    // that one instead of creating a third.
    delta.scale = 1;
    EXPECT_EQ(editvslot(*scaled, delta), &base);
    // A variant of a deleted slot is not edited.
    VSlot orphan(&dummyslot);
    // The edit must also leave the shared dummy variant's chain untouched, or every later deleted
    // slot would see the addition.
    EXPECT_EQ(editvslot(orphan, delta), nullptr);
    EXPECT_EQ(dummyvslot.next, nullptr);

    // A merge treats the delta as relative and then clamps: the scale is multiplied, 1 * 16 = 16,
    // and held at 8; the rotation is added, 4 + 3 = 7, and held at 5.
    VSlot merged, rel;
    rel.changed = (1 << VSLOT_SCALE) | (1 << VSLOT_ROTATION);
    rel.scale = 16;
    rel.rotation = 3;
    VSlot rotated(base.slot);
    rotated.rotation = 4;
    mergevslot(merged, rotated, rel);
    EXPECT_EQ(merged.scale, 8.0f);
    EXPECT_EQ(merged.rotation, 5);

    // Offsets wrap into the 64 x 32 texture; quarter turns use the height.
    VSlot off(base.slot);
    // Unrotated, x wraps at the width: -1 + 64 = 63.
    off.xoffset = -1;
    clampvslotoffset(off);
    EXPECT_EQ(off.xoffset, 63);
    off.rotation = 1;
    // With a quarter turn x runs along the height, so 33 wraps at 32 to 1.
    off.xoffset = 33;
    clampvslotoffset(off);
    EXPECT_EQ(off.xoffset, 1);

    // The slot's base properties reach the variants that do not override them.
    run("CAPI.texrotate(9)\nCAPI.texscale(-1)");
    EXPECT_EQ(base.rotation, 5);
    EXPECT_EQ(scaled->rotation, 5);
    EXPECT_EQ(base.scale, 1.0f);
    EXPECT_EQ(scaled->scale, 2.0f);
}

TEST_F(Slots, StubTexturesNeverReachARemainder)
{
    texture("0", "test/grey64x32.png");
    loadslot(*slots[0], false);
    Texture stub;
    stub.type = Texture::IMAGE | Texture::STUB;
    Texture *real = slots[0]->sts[0].t;
    // A stub gives no size to wrap by, and an integer remainder by zero is undefined. The offsets
    // are therefore just kept from going negative: -5 becomes 0 and 7 stays.
    slots[0]->sts[0].t = &stub;
    VSlot off(slots[0]);
    off.xoffset = -5;
    off.yoffset = 7;
    clampvslotoffset(off);
    EXPECT_EQ(off.xoffset, 0);
    EXPECT_EQ(off.yoffset, 7);
    // The stub lives on this function's stack, so the real texture has to be back in place before
    // the fixture clears the map.
    slots[0]->sts[0].t = real;
}

TEST_F(Slots, CompactionRenumbersTheWorldAndSurvivesASaveAndReload)
{
    // Each definition also creates a base variant, so indices 0 to 9 are taken and the variants
    // added below start at 10.
    for(int i = 0; i < 10; i++) texture("0", "test/blue.png");
    ASSERT_EQ(vslots.length(), 10);
    // Variants 10..300 of the slots, each with its own scale; only 57 and
    // 300 are on faces, 300 first in the octree's order.
    for(int i = 10; i <= 300; i++)
    {
        // The owner is the index modulo 10, so variant 300 belongs to slot 0 and variant 57 to
        // slot 7. Each variant must be in vslots, where faces look it up by index, and at the end
        // of its slot's chain, where the slot finds it.
        Slot &s = *slots[i % 10];
        VSlot *vs = vslots.add(new VSlot(&s, i));
        vs->changed = 1 << VSLOT_SCALE;
        vs->scale = float(i);
        VSlot **tail = &s.variants;
        while(*tail) tail = &(*tail)->next;
        *tail = vs;
    }
    texturecell(0, 0, 0, 64, 300);
    texturecell(512, 0, 0, 64, 57);
    // The ten base variants stay although no face uses them, and the two on faces join them: 10 +
    // 2 = 12. The used ones are numbered in the order the octree meets them, so 300 becomes 10 and
    // 57 becomes 11, and the faces are rewritten to match.
    int used = compactvslots();
    EXPECT_EQ(used, 12);
    ASSERT_EQ(vslots.length(), 12);
    loopi(12) EXPECT_EQ(vslots[i]->index, i);
    EXPECT_EQ(vslots[10]->scale, 300.0f);
    EXPECT_EQ(vslots[11]->scale, 57.0f);
    EXPECT_EQ(slots[0]->variants->next, vslots[10]);
    EXPECT_EQ(slots[7]->variants->next, vslots[11]);
    EXPECT_EQ(cellat(0, 0, 0, 64).texture[2], 10);
    EXPECT_EQ(cellat(512, 0, 0, 64).texture[5], 11);

    ASSERT_TRUE(save_world("base/compacted"));
    std::string file = home() + "/data/base/compacted.ogz";
    EXPECT_EQ(testsupport::shell("gzip -t '" + file + "'").status, 0);
    // The world is emptied first, so whatever is found after the load must have come from the
    // file.
    emptymap(10, true, nullptr, false);
    EXPECT_EQ(vslots.length(), 0);
    // This sets ogzname, which the open and both read calls below use. The header has to be read
    // before the body, which depends on it.
    setmapfilenames("base/compacted", nullptr);
    stream *f = opengzfile(ogzname, "rb");
    ASSERT_TRUE(f);
    octaheader hdr;
    compatheader chdr;
    bool ok = readmapheader(f, ogzname, hdr, chdr) && readmapbody(f, ogzname, "base/compacted", hdr, chdr, true);
    delete f;
    ASSERT_TRUE(ok);
    // The variants come back with the map, before any slot is defined again; the definitions
    // further down attach them to their slots.
    ASSERT_EQ(vslots.length(), 12);
    EXPECT_EQ(vslots[10]->changed, 1 << VSLOT_SCALE);
    EXPECT_EQ(vslots[10]->scale, 300.0f);
    EXPECT_EQ(vslots[11]->scale, 57.0f);
    EXPECT_EQ(cellat(0, 0, 0, 64).texture[0], 10);
    EXPECT_EQ(cellat(512, 0, 0, 64).texture[0], 11);
    // The slot definitions claim the base variants in order.
    for(int i = 0; i < 10; i++) texture("0", "test/blue.png");
    EXPECT_EQ(slots[0]->variants, vslots[0]);
    EXPECT_EQ(slots[0]->variants->next, vslots[10]);
    // Its base variant had index 7, so the eighth definition takes this variant over along with
    // it.
    EXPECT_EQ(vslots[11]->slot, slots[7]);
}

TEST_F(Slots, ThumbnailsAreAtMostSixtyFourTexels)
{
    solidimage("wide.png", 256, 128, 10, 20, 30);
    texture("0", "test/wide.png");
    texture("0", "test/blue.png");
    // Each side is capped separately, so 256 x 128 becomes 64 x 64 and loses its proportions,
    // while xs and ys keep the size of the image. A second call returns the same texture, and an
    // image of 16 x 16 is not enlarged.
    Texture *t = loadthumbnail(*slots[0]);
    ASSERT_NE(t, notexture);
    EXPECT_EQ(t->w, 64);
    EXPECT_EQ(t->h, 64);
    EXPECT_EQ(t->xs, 256);
    EXPECT_EQ(t->ys, 128);
    EXPECT_EQ(loadthumbnail(*slots[0]), t);
    Texture *small = loadthumbnail(*slots[1]);
    EXPECT_EQ(small->w, 16);
    EXPECT_EQ(small->h, 16);
}

TEST_F(Slots, ThumbnailShowsTheBlendLayerInItsLowerRightQuarter)
{
    texture("0", "test/red.png");
    texture("0", "test/blue.png");
    // The layer is a variant index, here the base variant of the blue slot.
    slots[0]->variants->layer = 1;
    Texture *t = loadthumbnail(*slots[0]);
    ASSERT_NE(t, notexture);
    EXPECT_NE(std::string(t->name).find("<layer>"), std::string::npos) << t->name;
    // Read the thumbnail back: red above and left, blue in the lower right.
    std::vector<unsigned char> texels(t->w * t->h * 4);
    glBindTexture(GL_TEXTURE_2D, t->id);
    // The lookup below counts on rows without padding, w * 4 bytes each. The samples lie two
    // texels in from the corners, away from the edges.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    auto at = [&](int x, int y) { return &texels[(y * t->w + x) * 4]; };
    // (Scaling may round a full channel down by a step.)
    EXPECT_GE(at(2, 2)[0], 250);
    EXPECT_GE(at(t->w - 2, t->h - 2)[2], 250);
    EXPECT_LE(at(t->w - 2, t->h - 2)[0], 5);
    EXPECT_GE(at(t->w - 2, 2)[0], 250);
}

TEST_F(Slots, GraphicsResetUnloadsEverySlot)
{
    texture("0", "test/grey64x32.png");
    texture("s", "test/specular.png");
    lookupvslot(0, true);
    ASSERT_TRUE(slots[0]->loaded);
    // The textures go, but the definitions stay, so the same lookup can load the slot again. The
    // combined index returns to -1 because the merged texture it referred to is gone.
    cleanupslots();
    EXPECT_FALSE(slots[0]->loaded);
    EXPECT_FALSE(slots[0]->variants->linked);
    EXPECT_EQ(slots[0]->sts[0].t, nullptr);
    EXPECT_EQ(slots[0]->sts[1].combined, -1);
    lookupvslot(0, true);
    EXPECT_TRUE(slots[0]->loaded);
    EXPECT_NE(slots[0]->sts[0].t, nullptr);
}

TEST_F(Slots, PropertyCommandsClampTheirValues)
{
    // With no slot to act on, a property command does nothing and creates none.
    EXPECT_EQ(scriptrun::eval("CAPI.texscale(2) return CAPI.getnumslots()"), "0");
    for(int i = 0; i < 5; i++) texture("0", "test/blue.png");
    VSlot &vs = *slots[4]->variants;
    struct row { const char *code; std::function<bool()> holds; };
    // The rows run in order on the same variant, the last slot's, and each checks just the
    // property it sets. Scroll values are given in thousandths, so 250 is stored as 0.25. A
    // negative layer counts back from the slot itself: 4 - 1 = 3.
    const row rows[] = {
        { "CAPI.texscale(0)", [&] { return vs.scale == 1; } },
        { "CAPI.texscale(-1)", [&] { return vs.scale == 1; } },
        { "CAPI.texrotate(9)", [&] { return vs.rotation == 5; } },
        { "CAPI.texoffset(-3, 2)", [&] { return vs.xoffset == 0 && vs.yoffset == 2; } },
        { "CAPI.texalpha(1.5, -0.5)", [&] { return vs.alphafront == 1 && vs.alphaback == 0; } },
        { "CAPI.texscroll(250, 0)", [&] { return vs.scrollS == 0.25f && vs.scrollT == 0; } },
        { "CAPI.texlayer(-1)", [&] { return vs.layer == 3; } },
        { "CAPI.texcolor(0.5, 0.5, 0.5)", [&] { return vs.colorscale == vec(0.5f, 0.5f, 0.5f); } },
        { "CAPI.texffenv(1)", [&] { return slots[4]->ffenv; } },
    };
    for(const row &r : rows)
    {
        scriptrun::eval(r.code);
        EXPECT_TRUE(r.holds()) << r.code;
    }
    // For slot 0 the same command would give layer -1, which is held at 0.
    reset(1);
    scriptrun::eval("CAPI.texlayer(-1)");
    EXPECT_EQ(slots[0]->variants->layer, 0);
    // Without a number the command removes every slot. It runs through the script here, so the
    // flag is raised by hand instead of by the fixture's reset.
    var::overridevars = true;
    scriptrun::eval("CAPI.texturereset()");
    var::overridevars = false;
    EXPECT_EQ(scriptrun::eval("return CAPI.getnumslots()"), "0");
}

TEST_F(Slots, HiddenFacesTakeTheRepairTexture)
{
    // Two solid cells side by side along x: the faces between them show
    // nothing, the outer ones do.
    texturecell(0, 0, 0, 512, 2);
    texturecell(512, 0, 0, 512, 2);
    // The walk starts at the root's eight children, hence half the world size, and 7 is the
    // texture given to hidden faces. Faces against the world's edge count as hidden too.
    fixinsidefaces(worldroot, ivec(0, 0, 0), worldsize >> 1, 7);
    cube &left = cellat(0, 0, 0, 512), &right = cellat(512, 0, 0, 512);
    EXPECT_EQ(left.texture[1], 7);  // +x face, against the right cell
    EXPECT_EQ(right.texture[0], 7); // -x face, against the left cell
    EXPECT_EQ(left.texture[0], 7);  // -x face, against the world's edge
    EXPECT_EQ(left.texture[5], 2);  // the top, open to the empty half above
}
