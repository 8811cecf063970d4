// Entity selection and editing through the world family, with undo; and
// copying and pasting entities through their logic entities, which asks
// the server (here the send tap's outbox) for new ones.
#include "editortest.h"
#include "outbox.h"
#include "logic_system.h"
#include "physics.h"
#include "editor.h"
#include "entedit.h"
#include "octaedit.h"
#include "world.h"
#include "entities.h"
#include "localplayer.h"

namespace
{
    using namespace editortest;

    // Tests of the logic side and of the world side share this fixture. It works with two kinds of
    // id: the uid under which a logic entity is stored, and the index of its world entity in
    // entities::storage, which the selection, hover and focus use.
    struct enttest : edittest
    {
        // The tap starts recording after the base fixture has logged in and entered edit mode, so
        // the outbox holds nothing from those steps.
        void SetUp() override
        {
            edittest::SetUp();
            sendtap::clear();
            sendtap::recording = true;
            entcancel();
            // These globals outlive a test and hold indices into entities::storage, which TearDown
            // empties; a value left over would name an entity that is gone.
            efocus = enthover = oldhover = -1;
            entlooplevel = 0;
        }

        void TearDown() override
        {
            entcancel();
            efocus = enthover = -1;
            // Logic entities go first, then the world entities, then their storage, all before the
            // base fixture replaces the map. Tests reuse uids such as 70 and 71, so none may
            // remain from the test before.
            capturestdout([] { LogicSystem::clear(); });
            loopv(entities::storage) removeentity(i);
            entities::clear();
            sendtap::recording = false;
            sendtap::clear();
            edittest::TearDown();
        }

        // A static logic entity with its world entity at p; its id.
        int addstatic(int uid, const vec &p)
        {
            char code[256];
            snprintf(code, sizeof(code), "entity_store.add('static_entity', %d, { position = { %f, %f, %f } })", uid, p.x, p.y, p.z);
            eval(code);
            CLogicEntity *le = LogicSystem::getLogicEntity(uid);
            if(!le || !le->staticEntity) return -1;
            // The index in storage is the id that entadd, enthover and efocus take; uid is known
            // only to the logic system. A failed creation gives -1, which tests check before they
            // index with it.
            return entities::storage.find(le->staticEntity);
        }

        // Returns a copy, so a position noted before an edit still holds the old value afterwards.
        vec pos(int id) { return entities::storage[id]->o; }
    };

    TEST_F(enttest, selectingtogglingandimplicitselection)
    {
        int a = addstatic(50, vec(100, 100, 600)), b = addstatic(51, vec(200, 100, 600));
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        EXPECT_EQ(entediting, 1) << "edit mode allows entity editing";
        EXPECT_EQ(eval("return CAPI.enthavesel()"), "0");
        // With an empty group, a call works on the hovered entity as if it were selected, and the
        // group is empty again once the call returns.
        enthover = a;
        EXPECT_EQ(eval("return CAPI.enthavesel()"), "1") << "the hovered entity counts";
        EXPECT_TRUE(entgroup.empty()) << "only for the call";
        enthover = -1;
        // entadd does not look for duplicates, so the group becomes a, b, a. The toggle finds a,
        // removes its first occurrence and returns false, which leaves b, a.
        entadd(a);
        entadd(b);
        entadd(a);
        EXPECT_FALSE(enttoggle(a));
        ASSERT_EQ(entgroup.length(), 2);
        EXPECT_EQ(entgroup[0], b) << "only the first occurrence goes";
        EXPECT_EQ(entgroup[1], a);
    }

    TEST_F(enttest, flipsturnsandpusheswithundo)
    {
        int a = addstatic(60, vec(100, 40, 600)), b = addstatic(61, vec(30, 90, 620));
        ASSERT_GE(b, 0);
        // Four cubes of 64 from (0, 0, 512) reach (256, 256, 768), so both entities lie inside.
        // The top face makes z the axis of the flip and of the turns, and the grid of 64 is the
        // length of a push.
        select(ivec(0, 0, 512), ivec(4, 4, 4), 64, O_TOP);
        eval("CAPI.entcancel()");
        entadd(a);
        entadd(b);
        vec pa = pos(a), pb = pos(b);
        // Edits made at one value of totalmillis are undone together. Advancing it before each
        // edit leaves the undo at the end only the push to take back.
        totalmillis++;
        eval("CAPI.entflip()");
        // The middle plane along z: 4 x 64 / 2 + 512 = 640.
        EXPECT_FLOAT_EQ(pos(a).z, 680);
        // The flip mirrors each entity about that plane: 2 x 640 - 600 = 680 for a, 2 x 640 - 620
        // = 660 for b.
        EXPECT_FLOAT_EQ(pos(b).z, 660);
        totalmillis++;
        eval("CAPI.entflip()");
        EXPECT_EQ(pos(a), pa);
        totalmillis++;
        // Four quarter turns end where they began, apart from float rounding, hence the tolerance.
        eval("CAPI.entrotate(1) CAPI.entrotate(1) CAPI.entrotate(1) CAPI.entrotate(1)");
        EXPECT_NEAR(pos(a).x, pa.x, 1e-3);
        EXPECT_NEAR(pos(a).y, pa.y, 1e-3);
        EXPECT_NEAR(pos(b).x, pb.x, 1e-3);
        entorient = O_TOP;
        totalmillis++;
        eval("CAPI.entpush(1)");
        EXPECT_FLOAT_EQ(pos(a).z, pa.z - 64) << "pushing the top face moves down one grid step";
        totalmillis++;
        eval("CAPI.undo()");
        EXPECT_FLOAT_EQ(pos(a).z, pa.z);
        EXPECT_EQ(entgroup.length(), 2) << "undo selects the entities of the step";
    }

    TEST_F(enttest, pushingahoveredentitymovesonlyit)
    {
        int a = addstatic(70, vec(100, 100, 600)), b = addstatic(71, vec(200, 100, 600));
        // The selection matters here only for its grid, which sets the push length: 100 - 2 x 8 =
        // 84.
        select(ivec(0, 0, 512), ivec(1, 1, 1), 8, O_TOP);
        enthover = a;
        entorient = O_RIGHT;
        totalmillis++;
        eval("CAPI.entpush(1) CAPI.entpush(1)");
        EXPECT_FLOAT_EQ(pos(a).x, 84) << "two steps of 8 towards smaller x on an odd face";
        EXPECT_FLOAT_EQ(pos(b).x, 200);
        EXPECT_TRUE(entgroup.empty());
        int steps = 0;
        // Counts the entries of the undo list itself, so a second entry would show even if one
        // undo call took both back.
        for(undoblock *u = undos.first; u; u = u->next) steps++;
        EXPECT_EQ(steps, 1) << "two pushes of one hovered entity are one step";
    }

    TEST_F(enttest, settinganunknowntypeunlinksandundorestores)
    {
        int a = addstatic(80, vec(100, 100, 600));
        entadd(a);
        int type = entities::storage[a]->type;
        totalmillis++;
        // Type names are case sensitive: the known name is "light". An unknown name turns the
        // entity into ET_EMPTY, yet the attributes are still stored, the fifth being 5.
        std::string log = output("CAPI.entset('Light', 1, 2, 3, 4, 5)");
        EXPECT_NE(log.find("unknown entity type \"Light\""), std::string::npos) << log;
        EXPECT_EQ(entities::storage[a]->type, ET_EMPTY);
        EXPECT_EQ(entities::storage[a]->attr5, 5);
        totalmillis++;
        eval("CAPI.undo()");
        EXPECT_EQ(entities::storage[a]->type, type);
        EXPECT_TRUE(entgroup.empty() || entgroup.find(a) >= 0);
    }

    TEST_F(enttest, scriptloopsoverthegroup)
    {
        int a = addstatic(90, vec(100, 100, 600)), b = addstatic(91, vec(300, 100, 600));
        // The script runs once for each entity, with entindex giving the storage index of the one
        // visited; those for which it returns true are selected.
        eval("CAPI.entselect('return CAPI.entindex() == " + std::to_string(b) + "')");
        ASSERT_EQ(entgroup.length(), 1);
        EXPECT_EQ(entgroup[0], b);
        eval("CAPI.entcancel()");
        eval("CAPI.entselect('return false')");
        EXPECT_TRUE(entgroup.empty());
        EXPECT_EQ(efocus, entities::storage.length() - 1) << "focus stays on the last entity visited";
        enthover = a;
        // The group is empty, so the loop falls back on the hovered entity and runs once: seen
        // holds a alone.
        EXPECT_EQ(eval("seen = {} CAPI.entloop('seen[#seen + 1] = CAPI.entindex()') return seen[1] .. ',' .. #seen"),
                  std::to_string(a) + ",1");
        EXPECT_TRUE(entgroup.empty());
        // entget describes the focused entity, and with no focus it gives an empty string instead
        // of failing.
        efocus = -1;
        EXPECT_EQ(eval("return CAPI.entget()"), "");
        efocus = a;
        EXPECT_NE(eval("return CAPI.entget()"), "");
    }

    TEST_F(enttest, deletingasksforoneremovalperselectedentity)
    {
        int a = addstatic(120, vec(100, 100, 600)), b = addstatic(121, vec(200, 100, 600));
        entadd(a);
        entadd(b);
        entadd(a);
        // Drops whatever creating the entities sent, so that the outbox counts only the removal
        // requests: the group a, b, a gives three.
        sendtap::clear();
        eval("CAPI.delent()");
        EXPECT_EQ(sendtap::outbox.length(), 3) << "duplicates included";
        EXPECT_TRUE(entgroup.empty());
        EXPECT_NE(entities::storage[a]->type, ET_EMPTY) << "the entity stays until its logic entity goes";
    }

    TEST_F(enttest, copyandpasteasksforneweentitiesatthegrid)
    {
        int a = addstatic(100, vec(72, 80, 520));
        ASSERT_GE(a, 0);
        select(ivec(64, 64, 512), ivec(1, 1, 1), 8, O_TOP);
        entadd(a);
        eval("CAPI.entcopy()");
        // The paste scales by the ratio of the grids, 16 / 8 = 2. The offset (8, 16, 8) becomes
        // (16, 32, 16), and added to (128, 128, 512) it gives (144, 160, 528).
        select(ivec(128, 128, 512), ivec(1, 1, 1), 16, O_TOP);
        sendtap::clear();
        eval("CAPI.entpaste()");
        ASSERT_EQ(sendtap::outbox.length(), 1) << "one request to the server";
        const sendtap::sent &s = *sendtap::outbox[0];
        // The message is binary and may hold zero bytes, so the string is built with its length
        // and not as a C string.
        std::string bytes((const char *)s.data.getbuf(), s.data.length());
        // Offsets (8, 16, 8) from the copy's origin, doubled by the grid.
        EXPECT_NE(bytes.find("[144.000000|160.000000|528.000000]"), std::string::npos) << testing::PrintToString(bytes);
        EXPECT_NE(bytes.find("static_entity"), std::string::npos);
    }

    TEST_F(enttest, pastingacopywhoselogicentityisgoneskipsit)
    {
        int a = addstatic(110, vec(72, 80, 520));
        select(ivec(64, 64, 512), ivec(1, 1, 1), 8, O_TOP);
        entadd(a);
        eval("CAPI.entcopy()");
        // The copy is taken while the logic entity exists and pasted after it has gone. The outbox
        // is cleared after the deletion, so a message from that is not mistaken for a paste
        // request.
        eval("entity_store.del(110)");
        sendtap::clear();
        std::string log = output("CAPI.entpaste()");
        EXPECT_EQ(sendtap::outbox.length(), 0);
        EXPECT_NE(log.find("skipped"), std::string::npos) << log;
    }
}

namespace
{
    using namespace editortest;

    // What physics answers through the world family, over the test world
    // whose lower half is solid up to z 512.
    TEST_F(edittest, raysandprobesthroughtheworldfamily)
    {
        // Both ends lie at z = 600, above the solid half, so nothing blocks the line between them.
        EXPECT_EQ(eval("return CAPI.raylos(10, 10, 600, 500, 500, 600)"), "true");
        EXPECT_EQ(eval("return CAPI.iscolliding(100, 100, 700, 4, -1)"), "false") << "open air";
        EXPECT_NEAR(std::stof(eval("return CAPI.rayfloor(100, 100, 600, 1000)")), 600 - 512, 0.5f)
            << "the floor is the top of the solid half";
        // GRAVITY is a global that other tests share, so its value is kept here and put back at
        // the end.
        float g = GRAVITY;
        eval("CAPI.setgravity(50)");
        EXPECT_FLOAT_EQ(GRAVITY, 50);
        eval("CAPI.setgravity(0/0)");
        EXPECT_FLOAT_EQ(GRAVITY, 50) << "no NaN gravity";
        GRAVITY = g;
    }

    TEST_F(edittest, mapnamesthatnoassethasarerefused)
    {
        // A name with spaces and a semicolon, one that climbs out of its directory, and an empty
        // one: no map may be loaded after any of them.
        std::string log = output("CAPI.map('a b; rm -rf x') CAPI.map('../up') CAPI.map('')");
        EXPECT_NE(log.find("not a map name: ../up"), std::string::npos) << log;
        EXPECT_EQ(eval("return CAPI.hasmap()"), "false");
    }
}

namespace
{
    using namespace editortest;

    // Entities made by the editor itself: at the player, undoable; and set
    // from values, filling the ids below.
    TEST_F(enttest, entitiesmadebytheeditor)
    {
        // Storage is empty, so using id 3 first fills ids 0 to 2 with ET_EMPTY entities, which
        // makes four.
        mpeditent(3, vec(10, 20, 600), ET_LIGHT, 64, 255, 255, 255, 0, false);
        ASSERT_EQ(entities::storage.length(), 4);
        EXPECT_EQ(entities::storage[0]->type, ET_EMPTY);
        EXPECT_EQ(entities::storage[3]->type, ET_LIGHT);
        char desc[260];
        printent(*entities::storage[3], desc, sizeof(desc));
        EXPECT_STREQ(desc, "light 64 255 255 255 0");
        mpeditent(10000, vec(0, 0, 0), ET_LIGHT, 0, 0, 0, 0, 0, false);
        EXPECT_EQ(entities::storage.length(), 4) << "ids stop at 9999";

        totalmillis++;
        // The new entity goes to the end as id 4, although ids 0 to 2 are ET_EMPTY. Undo empties
        // its type but keeps the slot, so the other ids do not shift.
        newentity(ET_SOUND, 1, 2, 3, 4, 5);
        ASSERT_EQ(entities::storage.length(), 5);
        EXPECT_EQ(entities::storage[4]->type, ET_SOUND);
        EXPECT_EQ(entgroup.length(), 1) << "the new entity is selected";
        totalmillis++;
        eval("CAPI.undo()");
        EXPECT_EQ(entities::storage[4]->type, ET_EMPTY) << "undoing removes it again";
    }

    // The entity nearest to the player joins the selection; outside edit
    // mode the call is refused with the editor's message and selects
    // nothing.
    TEST_F(enttest, thenearestentityjoinstheselectiononlyineditmode)
    {
        dynent body;
        dynent *oldplayer = player;
        player = &body;
        // From x = 190 entity b is 10 away and a is 90 away, so b must be chosen although a was
        // added first.
        body.o = vec(190, 100, 600);
        int a = addstatic(70, vec(100, 100, 600)), b = addstatic(71, vec(200, 100, 600));
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        eval("CAPI.nearestent()");
        ASSERT_EQ(entgroup.length(), 1);
        EXPECT_EQ(entgroup[0], b);
        eval("CAPI.edittoggle()");
        ASSERT_FALSE(editmode);
        // Leaving edit mode drops the selection. This has to hold before the refused call, or an
        // empty group after it would prove nothing.
        ASSERT_TRUE(entgroup.empty());
        std::string log = output("CAPI.nearestent()");
        EXPECT_TRUE(entgroup.empty());
        EXPECT_NE(log.find("operation only allowed in edit mode"), std::string::npos) << log;
        player = oldplayer;
    }
}
