// The configuration commands a model's script calls, the format tables
// (obj, md5, iqm, smd) and the registry, through the shipped script
// library's CAPI and model scripts of the tests' own, as a map's models
// would use them.
#include "modeltest.h"
#include "formatcommands.h"
#include "models.h"
#include "entities.h"
#include "logic_system.h"
#include "ragdoll.h"
#include "world.h"

namespace
{
    // A model of the bar's ribbon whose script runs the given lines after
    // loading it.
    struct scripted : modelfixture
    {
        // Shared by ribbon and crate, so no two models of a test get the same directory: a ribbon
        // and then a crate make cmd/r0 and cmd/c1. GoogleTest builds a new fixture for each test,
        // so the count starts again at 0.
        int made = 0;

        // Each its own copy of the files: a mesh group, with its skeleton, is
        // shared by its file name, so what one script adds to a skeleton
        // would reach every other.
        animmodel *ribbon(const std::string &lines)
        {
            std::string name = "cmd/r" + std::to_string(made++), fixture = "tests/models/fixtures/data/models/test/bar/";
            writehome("data/models/" + name + "/bar.md5mesh", testsupport::readfile(fixture + "bar.md5mesh"));
            writehome("data/models/" + name + "/bar.md5anim", testsupport::readfile(fixture + "bar.md5anim"));
            // The load goes first because the given lines act on the part and the skeleton it
            // makes.
            writehome("data/models/" + name + "/md5.lua", "md5.load('bar.md5mesh')\n" + lines + "\n");
            return load(name);
        }

        // Unlike ribbon this copies no mesh: obj.dir points the loader at the crate's own
        // directory and only the script is new. It suits lines that set skins or model values, not
        // lines that change the mesh itself.
        animmodel *crate(const std::string &lines)
        {
            std::string name = "cmd/c" + std::to_string(made++);
            writehome("data/models/" + name + "/obj.lua", "obj.dir('crate') obj.load('crate.obj')\n" + lines + "\n");
            return load(name);
        }
    };

    // Expects a model with at least one part and one skin, so callers check for null first. The
    // reference points into the model and is good only as long as the model lives.
    const animmodel::skin &skin0(animmodel *m) { return m->parts[0]->skins[0]; }
}

TEST_F(scripted, themodelwidecommandstakepercentagesandclamp)
{
    struct expect { const char *lines; float scale, specular, ambient, glow, glowdelta, glowpulse, alphatest; };
    // Each row gives all seven values, so a command that also changes a value it should leave
    // alone fails too. Glow is stored as a start and a difference: (50, 150, 2000) gives 0.5, 1.5
    // - 0.5 = 1 and 2000 / 1000 = 2. With (0, 0, 0) the start falls back to 3, so the difference
    // is 0 - 3 = -3. A specular of 0 likewise means the default 1, and it takes -1 to get a real
    // 0.
    const expect cases[] = {
        { "CAPI.mdlscale(0)", 0.3f, 1, 0.3f, 3, 0, 0, 0.9f },
        { "CAPI.mdlscale(-5)", 0, 1, 0.3f, 3, 0, 0, 0.9f },
        { "CAPI.mdlscale(250) CAPI.mdlspec(0) CAPI.mdlambient(0) CAPI.mdlglow(0, 0, 0)", 2.5f, 1, 0.3f, 3, -3, 0, 0.9f },
        { "CAPI.mdlglow(50, 150, 2000) CAPI.mdlspec(-1) CAPI.mdlambient(40)", 1, 0, 0.4f, 0.5f, 1, 2, 0.9f },
        { "CAPI.mdlalphatest(1.5)", 1, 1, 0.3f, 3, 0, 0, 1 },
        { "CAPI.mdlalphatest(-1)", 1, 1, 0.3f, 3, 0, 0, 0 },
    };
    for(const expect &c : cases)
    {
        SCOPED_TRACE(c.lines);
        animmodel *m = ribbon(c.lines);
        ASSERT_NE(m, nullptr) << printed;
        // The model keeps a quarter of the scale asked for: 250 percent ends as 2.5 * 0.25 =
        // 0.625.
        EXPECT_FLOAT_EQ(m->scale, c.scale * 0.25f);
        const animmodel::skin &s = skin0(m);
        EXPECT_FLOAT_EQ(s.spec, c.specular);
        EXPECT_FLOAT_EQ(s.ambient, c.ambient);
        EXPECT_FLOAT_EQ(s.glow, c.glow);
        EXPECT_FLOAT_EQ(s.glowdelta, c.glowdelta);
        EXPECT_FLOAT_EQ(s.glowpulse, c.glowpulse);
        EXPECT_FLOAT_EQ(s.alphatest, c.alphatest);
    }
    animmodel *m = ribbon("CAPI.mdlenvmap(1, 0.2, '') CAPI.mdlbb(3, 8, 0.75) CAPI.mdlextendbb(1, 2, 3) CAPI.mdlspin(10, 20)");
    ASSERT_NE(m, nullptr);
    // The command takes the maximum before the minimum.
    EXPECT_FLOAT_EQ(skin0(m).envmapmin, 0.2f);
    EXPECT_FLOAT_EQ(skin0(m).envmapmax, 1);
    EXPECT_EQ(skin0(m).envmap, nullptr);
    EXPECT_EQ(m->collideradius, 3);
    EXPECT_EQ(m->collideheight, 8);
    EXPECT_FLOAT_EQ(m->eyeheight, 0.75f);
    EXPECT_EQ(m->bbextend, vec(1, 2, 3));
    vec center, radius;
    m->collisionbox(0, center, radius);
    // The box stands on the model's origin: a height of 8 gives a centre at 4 and a half height of
    // 4. The radius stays 3, so mdlextendbb does not widen this box.
    EXPECT_EQ(center, vec(0, 0, 4));
    EXPECT_EQ(radius, vec(3, 3, 4));
}

TEST_F(scripted, commandswithoutaloadingmodelsaysoandchangenothing)
{
    EXPECT_EQ(eval("CAPI.mdlscale(50) CAPI.mdlcollide(0) return CAPI.mdlname()"), "nil");
    EXPECT_NE(printed.find("not loading a model"), std::string::npos) << printed;
    // Emptied so that the searches below can't be met by a message from the calls above.
    printed.clear();
    eval("CAPI.rdvert(0, 0, 0, 1) obj.spec('*', 10) md5.tag('a', 'b') iqm.pitch('a')");
    EXPECT_NE(printed.find("not loading a skeletal model"), std::string::npos) << printed;
    EXPECT_NE(printed.find("not loading an obj"), std::string::npos) << printed;
    EXPECT_NE(printed.find("not loading an md5"), std::string::npos) << printed;
    EXPECT_NE(printed.find("not loading an iqm"), std::string::npos) << printed;
    printed.clear();
    // Here a model is loading, but one without a skeleton: the ragdoll command only prints its
    // message and the load still succeeds.
    animmodel *m = crate("CAPI.rdvert(0, 0, 5, 0) CAPI.mdlname()");
    ASSERT_NE(m, nullptr);
    EXPECT_NE(printed.find("not loading a skeletal model"), std::string::npos) << "an OBJ model has no ragdoll: " << printed;
}

TEST_F(scripted, theragdollcommandsfillthedescription)
{
    animmodel *m = ribbon("CAPI.rdvert(0, 0, 5, 0) CAPI.rdvert(0, 0, 16, 2) CAPI.rdvert(2, 0, 16, 1) CAPI.rdtri(0, 1, 2)\n"
                          "CAPI.rdjoint(1, 0, '0x2', '', '01') CAPI.rdlimitdist(1, 2, 8, 3) CAPI.rdlimitrot(0, 0, 90, 0, 0, 0, 1)\n"
                          "CAPI.rdeye(2) CAPI.rdanimjoints(1)");
    ASSERT_NE(m, nullptr) << printed;
    // The ragdoll hangs on the skeleton, which models of the same mesh file share. That is why
    // ribbon gives every script its own copy.
    ragdollskel *r = modeltest::skeletonof(m)->ragdoll;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->verts[0].radius, 1) << "a radius of 0 reads as 1";
    // The vertices of a joint arrive as text and are read as numbers: '0x2' is hexadecimal 2 and
    // '01' is 1.
    EXPECT_EQ(r->joints[0].vert[0], 2);
    EXPECT_EQ(r->joints[0].vert[1], -1);
    EXPECT_EQ(r->joints[0].vert[2], 1);
    EXPECT_EQ(r->distlimits[0].mindist, 8);
    EXPECT_EQ(r->distlimits[0].maxdist, 8) << "the larger of the two";
    // The limit is given in degrees and kept in radians: 90 becomes pi / 2.
    EXPECT_NEAR(r->rotlimits[0].maxangle, 1.5708f, 1e-4f);
    // The last four arguments are a quaternion. (0, 0, 0, 1) is no rotation, so the first row of
    // the matrix is the x axis.
    EXPECT_EQ(r->rotlimits[0].middle.a, vec(1, 0, 0));
    EXPECT_EQ(r->eye, 2);
    EXPECT_TRUE(r->animjoints);
    EXPECT_TRUE(r->valid) << printed;
    // The weight is one over the number of vertices in use, here 1 / 2; the slot left at -1 does
    // not count.
    EXPECT_EQ(r->joints[0].weight, 0.5f) << "two vertices";
}

TEST_F(scripted, themeshcommandsreachthemeshestheyname)
{
    animmodel *m = ribbon("md5.spec('*', 0) md5.spec('nothing', 50) md5.ambient('ribbon', 50) md5.glow('ribbon', 50, 150, 1)\n"
                          "md5.alphatest('*', 2) md5.alphablend('*', 0) md5.scroll('*', 0.5, 1) md5.noclip('ribbon', 1)\n"
                          "md5.fullbright('*', 0.5) md5.glare('*', 2, 3) md5.skin('*', 'skin.png', '', 5, 6)");
    ASSERT_NE(m, nullptr) << printed;
    const animmodel::skin &s = skin0(m);
    // The 0 for every mesh reads as the default 1, and the 50 goes to a name no mesh has. Had it
    // reached the ribbon, this would be 0.5.
    EXPECT_FLOAT_EQ(s.spec, 1);
    EXPECT_FLOAT_EQ(s.ambient, 0.5f);
    EXPECT_FLOAT_EQ(s.glow, 0.5f);
    EXPECT_FLOAT_EQ(s.glowdelta, 1);
    EXPECT_FLOAT_EQ(s.glowpulse, 0.001f);
    EXPECT_FLOAT_EQ(s.alphatest, 1);
    EXPECT_FALSE(s.alphablend);
    EXPECT_FLOAT_EQ(s.scrollv, 1);
    EXPECT_FLOAT_EQ(s.fullbright, 0.5f);
    EXPECT_FLOAT_EQ(s.glowglare, 3);
    EXPECT_FLOAT_EQ(s.envmapmax, 0) << "without masks the environment strengths stay";
    EXPECT_TRUE(m->parts[0]->meshes->meshes[0]->noclip);
    vector<BIH::tri> tris[2];
    // The triangles are sorted into two lists by whether their mesh clips. Both are checked, so a
    // triangle that was dropped rather than moved to the second list shows up.
    m->gentris(0, tris);
    EXPECT_EQ(tris[0].length(), 0);
    EXPECT_EQ(tris[1].length(), 4) << "a no-clip mesh's triangles only shadow";
}

TEST_F(scripted, theskeletalcommandsfollowtheirrules)
{
    animmodel *m = ribbon("md5.pitch(nil, 0.5, 10, 0, 0) md5.pitch('tip', 2, 0, -30, 40) md5.pitch('nobone', 1)\n"
                          "md5.tag('tip', 'plain', 0, 0, 0, 0, 0, 0) md5.tag('tip', 'plain', 5, 5, 5, 0, 0, 0)\n"
                          "md5.anim('hold*', 'bar.md5anim', 5, 2) md5.anim('nosuchanim', 'bar.md5anim')\n"
                          "md5.animpart('root') md5.animpart('tip') md5.animpart('!tip') md5.animpart('root')\n"
                          "md5.adjust('tip', 10, 0, 0, 4, 0, 0) md5.pitchcorrect('tip', 'root', 1, 0, 0) md5.link(0, 5, 'end')");
    ASSERT_NE(m, nullptr) << printed;
    animmodel::part *p = m->parts[0];
    // A nil bone sets the pitch of the part itself. Limits of 0 and 0 mean a full turn either way,
    // scaled and then offset: -360 * 0.5 + 10 = -170 and 360 * 0.5 + 10 = 190.
    EXPECT_FLOAT_EQ(p->pitchscale, 0.5f);
    EXPECT_FLOAT_EQ(p->pitchmin, -170);
    EXPECT_FLOAT_EQ(p->pitchmax, 190);
    skelmodel::skeleton *s = modeltest::skeletonof(m);
    EXPECT_FLOAT_EQ(s->bones[1].pitchscale, 2);
    // Limits that are given are kept as they are, not multiplied by the scale of 2.
    EXPECT_FLOAT_EQ(s->bones[1].pitchmin, -30);
    EXPECT_NE(printed.find("could not find bone nobone to pitch"), std::string::npos) << printed;
    int tag = s->findtag("plain");
    // Stops the test here if the tag is missing, as the result is used as an index next.
    ASSERT_GE(tag, 0);
    EXPECT_EQ(s->tags[tag].matrix, matrix3x4().identity()) << "the first tag of a name stays";
    // One pattern fills the lists of all seven hold animations. The false only looks a list up;
    // true would make it and the check would prove nothing.
    loopi(7) EXPECT_TRUE(p->animlist(0, ANIM_HOLD1 + i, false)) << "hold" << i + 1;
    EXPECT_FALSE(p->animlist(0, ANIM_IDLE, false) && p->animlist(0, ANIM_IDLE, false)->length());
    EXPECT_NE(printed.find("could not find animation nosuchanim"), std::string::npos);
    // Four calls leave three parts: those past the limit print a message and add nothing.
    EXPECT_EQ(p->numanimparts, 3);
    EXPECT_NE(printed.find("too many animation parts"), std::string::npos) << printed;
    // Being a bone is not enough: root is in the skeleton, but nothing has made it a pitch target.
    EXPECT_NE(printed.find("could not find pitch target root to pitch correct tip"), std::string::npos) << printed;
    // The model has only part 0, so a link to part 5 has nothing to join.
    EXPECT_NE(printed.find("no models loaded to link"), std::string::npos) << printed;
}

TEST_F(scripted, thesmoothingangleturnsintoacosine)
{
    // No cosine is greater than 1, so a limit of 2 can't be reached by any pair of normals.
    EXPECT_FLOAT_EQ(formatcommands::smoothlimit(0), 2);
    EXPECT_FLOAT_EQ(formatcommands::smoothlimit(-5), 2);
    EXPECT_NEAR(formatcommands::smoothlimit(60), 0.5f, 1e-6f);
    // The angle is held to 180 degrees first, and cos 180 is -1. Taken as it is, 400 degrees would
    // wrap round to cos 40, about 0.77.
    EXPECT_FLOAT_EQ(formatcommands::smoothlimit(400), -1);
}

TEST_F(scripted, scriptnamedfilesstayinsidethedatatree)
{
    writehome("data/models/cmd/escape/bar.md5mesh", testsupport::readfile("tests/models/fixtures/data/models/test/bar/bar.md5mesh"));
    writehome("data/models/cmd/escape/md5.lua", "md5.load('../../../../../../../etc/passwd.md5mesh')\n"
                                                 "md5.load('bar.md5mesh') md5.anim('idle', '../../../../../../../../tmp/x.md5anim')");
    animmodel *m = load("cmd/escape");
    // The second md5.load names a file that is there, yet the model as a whole is given up because
    // of the first part.
    EXPECT_EQ(m, nullptr) << "a part without meshes fails the script's model";
    EXPECT_NE(printed.find("could not load data/models/cmd/escape/../../../../../../../etc/passwd.md5mesh"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("could not load md5 anim file"), std::string::npos) << printed;
}

namespace
{
    // Adds an empty map and an empty slot table to the scripted fixture, so slot numbers start at
    // 0 and entities have a world to be placed in.
    struct registry : scripted
    {
        void SetUp() override
        {
            scripted::SetUp();
            capturestdout([] { emptymap(10, true, nullptr, false); });
            // The slot commands in these tests run with overridevars set, and it is cleared
            // straight after so that the other scripts run without it.
            var::overridevars = true;
            eval("CAPI.mapmodelreset(0)");
            var::overridevars = false;
        }

        // The world entities a test made go with it.
        void TearDown() override
        {
            capturestdout([] { LogicSystem::clear(); });
            // This needs the storage still filled, as it goes by index, so the list is cleared
            // only afterwards. The base fixture is torn down last, the reverse of SetUp.
            loopv(entities::storage) removeentity(i);
            entities::clear();
            scripted::TearDown();
        }
    };
}

TEST_F(registry, mapmodelslotsresolvetomodels)
{
    var::overridevars = true;
    // Slots are numbered in the order of the calls: crate is 0 and test/bar is 1.
    eval("CAPI.mapmodelreset(0) CAPI.mapmodel('crate') CAPI.mapmodel('test/bar')");
    var::overridevars = false;
    EXPECT_EQ(eval("return CAPI.nummapmodels()"), "2");
    // With no name the number picks the slot, and one past the end gives null.
    EXPECT_EQ(loadmodel(nullptr, 3), nullptr);
    model *bar = loadmodel(nullptr, 1);
    ASSERT_NE(bar, nullptr);
    EXPECT_STREQ(bar->name(), "test/bar");
    // By slot or by name, a loaded model comes back as the same object.
    EXPECT_EQ(loadmodel(nullptr, 1), bar);
    EXPECT_EQ(loadmodel("test/bar"), bar);
    var::overridevars = true;
    // A negative count empties the table just as 0 does.
    eval("CAPI.mapmodelreset(-4)");
    var::overridevars = false;
    EXPECT_EQ(eval("return CAPI.nummapmodels()"), "0");
}

TEST_F(registry, clearingamodelleavesnoonepointingatit)
{
    // Three map-model entities showing one model, and one slot.
    var::overridevars = true;
    eval("CAPI.mapmodel('test/bar')");
    var::overridevars = false;
    eval("for i = 1, 3 do local e = entity_store.new('static_entity', { position = { 512, 512, 512 } }, 100 + i, true)"
         " CAPI.setmodelname(e, 'test/bar') end");
    model *old = loadmodel("test/bar");
    ASSERT_NE(old, nullptr);
    // Looking the slot up also makes it resolve to the model, so it too holds the pointer before
    // the reload.
    ASSERT_EQ(loadmodel(nullptr, 0), old);
    for(int uid : { 101, 102, 103 })
    {
        CLogicEntity *e = LogicSystem::getLogicEntity(uid);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->theModel, old);
    }
    // Reloading gives all three the new model.
    eval("CAPI.reloadmodel('test/bar')");
    // The old pointer must not be followed from here on. It isn't compared with the new one
    // either, since a new model may be placed at the same address.
    model *fresh = loadmodel("test/bar");
    ASSERT_NE(fresh, nullptr);
    for(int uid : { 101, 102, 103 }) EXPECT_EQ(LogicSystem::getLogicEntity(uid)->theModel, fresh);
    EXPECT_NE(printed.find("cleared model test/bar"), std::string::npos) << printed;
    // Clearing it leaves none of them, nor the slot, holding it.
    eval("CAPI.clearmodel('test/bar') CAPI.clearmodel('test/bar')");
    // The first of the two calls does the clearing; the second finds no such model and prints the
    // message looked for below.
    for(int uid : { 101, 102, 103 }) EXPECT_EQ(LogicSystem::getLogicEntity(uid)->theModel, nullptr);
    EXPECT_NE(printed.find("model test/bar is not loaded"), std::string::npos) << printed;
    // A name with quotes is only an argument, never script text.
    eval("CAPI.reloadmodel('x\") os = nil --')");
    EXPECT_EQ(eval("return type(CAPI)"), "table");
}

TEST_F(registry, queuednamesloadoncewiththemap)
{
    eval("CAPI.preloadmodel('crate') CAPI.preloadmodel('test/fork') CAPI.preloadmodel('crate')");
    // Queuing only notes the names; the flush loads them. Its output is captured apart from that
    // of eval and so is added to printed by hand.
    printed += capturestdout([] { flushpreloadedmodels(false); });
    model *crate = loadmodel("crate"), *fork = loadmodel("test/fork");
    ASSERT_TRUE(crate && fork);
    eval("CAPI.preloadmodel('crate')");
    printed += capturestdout([] { flushpreloadedmodels(false); });
    EXPECT_EQ(loadmodel("crate"), crate) << "a registered name is not queued again";
    // A name that could never load is refused as it is queued.
    printed.clear();
    eval("CAPI.preloadmodel('../queued')");
    EXPECT_NE(printed.find("model name refused: ../queued"), std::string::npos) << printed;
}

TEST_F(registry, theboxesandtrianglesofamodelforscripts)
{
    EXPECT_EQ(eval("local b = CAPI.scriptmdlbb('crate') return b.center.x .. ' ' .. b.radius.z"), "0 8");
    // The ribbon's corners lie at x = 2 and at z from 0 to 16 in its file. At a quarter scale that
    // is a half width of 0.5 and a height of 4 with its centre at 2.
    EXPECT_EQ(eval("local b = CAPI.scriptmdlcb('test/bar') return b.center.z .. ' ' .. b.radius.x"), "2 0.5");
    EXPECT_EQ(eval("return CAPI.scriptmdlbb('no/such')"), "nil");
    // The triangles are keyed by text, and in Lua '0' and 0 are different keys, so t[0] finds
    // nothing. A box of six sides has 12 triangles.
    EXPECT_EQ(eval("local t = CAPI.mdlmesh('crate') return t.length .. ' ' .. type(t['0']) .. ' ' .. type(t[0])"), "12 table nil");
    EXPECT_EQ(eval("return CAPI.findanims('attack*|pain')"), "14 15 16 17 18 19 20 21");
    // A plain number is taken as the animation's own number.
    EXPECT_EQ(eval("return CAPI.findanims('3')"), "3");
    // The brackets show that a string comes back even without a match: joining nil would be an
    // error in Lua.
    EXPECT_EQ(eval("return '[' .. CAPI.findanims('nothing') .. ']'"), "[]");
}
