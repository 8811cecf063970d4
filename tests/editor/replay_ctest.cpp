// Edits made on one world and replayed on another as another player's:
// the same operations with the same selections and arguments, the paste
// with the copy buffer that travelled packed, give the same cells. Edits
// with selections no world of this size has are refused untouched. An undo
// or redo step travels as edits too: made here and replayed there, they
// give both worlds the same cells, those the step holds; a replayed edit
// is no step of the local user's.
#include "editortest.h"

namespace
{
    using namespace editortest;

    struct edit
    {
        int op;
        selinfo sel;
        int args[3];
    };

    struct replaytest : edittest
    {
        editinfo *theirs = nullptr;

        void TearDown() override
        {
            freeeditinfo(theirs);
            edittest::TearDown();
        }

        std::vector<edit> session()
        {
            std::vector<edit> edits;
            auto add = [&](int op, const selinfo &s, int a1 = 0, int a2 = 0, int a3 = 0) {
                edit e = { op, s, { a1, a2, a3 } };
                edits.push_back(e);
            };
            add(EDIT_FACE, selection(ivec(0, 0, 448), ivec(2, 2, 1), 64, O_TOP), -1, 1);
            add(EDIT_FACE, selection(ivec(0, 0, 512), ivec(1, 1, 1), 64, O_TOP), 1, 0);
            selinfo corner = selection(ivec(64, 0, 512), ivec(1, 1, 1), 64, O_TOP);
            corner.corner = 3;
            add(EDIT_FACE, corner, 2, 2);
            add(EDIT_TEX, selection(ivec(0, 0, 448), ivec(4, 4, 1), 32, O_TOP), 5, 0);
            add(EDIT_TEX, selection(ivec(0, 64, 448), ivec(1, 1, 1), 64, O_TOP), 6, 1);
            add(EDIT_MAT, selection(ivec(128, 0, 512), ivec(2, 2, 2), 32, O_TOP), MAT_WATER, -1);
            add(EDIT_FLIP, selection(ivec(0, 0, 448), ivec(2, 2, 2), 64, O_LEFT));
            add(EDIT_ROTATE, selection(ivec(0, 0, 448), ivec(2, 2, 2), 64, O_TOP), 1);
            add(EDIT_REPLACE, selection(ivec(0, 0, 448), ivec(2, 2, 2), 64, O_TOP), 5, 7, 1);
            add(EDIT_COPY, selection(ivec(0, 0, 448), ivec(2, 2, 2), 64, O_TOP));
            add(EDIT_PASTE, selection(ivec(512, 512, 448), ivec(1, 1, 1), 64, O_TOP));
            add(EDIT_DELCUBE, selection(ivec(256, 256, 448), ivec(4, 4, 1), 16, O_TOP));
            return edits;
        }

        // The edits as the local player makes them.
        void makelocally(const std::vector<edit> &edits)
        {
            for(edit e : edits)
            {
                totalmillis++;
                switch(e.op)
                {
                    case EDIT_FACE: mpeditface(e.args[0], e.args[1], e.sel, true); break;
                    case EDIT_TEX: mpedittex(e.args[0], e.args[1], e.sel, true); break;
                    case EDIT_MAT: mpeditmat(e.args[0], e.args[1], e.sel, true); break;
                    case EDIT_FLIP: mpflip(e.sel, true); break;
                    case EDIT_COPY: mpcopy(localedit, e.sel, true); break;
                    case EDIT_PASTE: mppaste(localedit, e.sel, true); break;
                    case EDIT_ROTATE: mprotate(e.args[0], e.sel, true); break;
                    case EDIT_REPLACE: mpreplacetex(e.args[0], e.args[1], e.args[2] > 0, e.sel, true); break;
                    case EDIT_DELCUBE: mpdelcube(e.sel, true); break;
                }
            }
        }

        // The edits as they arrive from that player: the copy buffer is
        // packed before the paste, as the sender sends it.
        void replay(const std::vector<edit> &edits)
        {
            for(edit e : edits)
            {
                totalmillis++;
                if(e.op == EDIT_PASTE)
                {
                    int inlen = 0, outlen = 0;
                    uchar *out = nullptr;
                    ASSERT_TRUE(packeditinfo(localedit, inlen, out, outlen));
                    ASSERT_TRUE(unpackeditinfo(theirs, out, outlen, inlen));
                    delete[] out;
                }
                EXPECT_TRUE(replayedit(e.op, e.sel, e.args[0], e.args[1], e.args[2], theirs)) << e.op;
            }
        }
    };

    TEST_F(replaytest, areplayedsessiongivesthesamecells)
    {
        std::vector<edit> edits = session();
        makelocally(edits);
        std::string here = describeworld();
        // The other world starts as this one did.
        emptymap(10, true, nullptr, false);
        std::string fresh = describeworld();
        ASSERT_NE(here, fresh) << "the session changed something";
        replay(edits);
        EXPECT_EQ(describeworld(), here);
    }

    TEST_F(replaytest, selectionsfromapeerarechecked)
    {
        std::string before = describeworld();
        struct badsel { const char *what; selinfo sel; };
        selinfo base = selection(ivec(0, 0, 448), ivec(1, 1, 1), 64, O_TOP);
        std::vector<badsel> cases;
        auto add = [&](const char *what, std::function<void(selinfo &)> change) {
            badsel b = { what, base };
            change(b.sel);
            cases.push_back(b);
        };
        add("grid zero", [](selinfo &s) { s.grid = 0; });
        add("grid not a power of two", [](selinfo &s) { s.grid = 48; });
        add("grid the whole world", [](selinfo &s) { s.grid = 1024; s.o = ivec(0, 0, 0); });
        add("negative size", [](selinfo &s) { s.s.x = -1; });
        add("zero size", [](selinfo &s) { s.s.y = 0; });
        add("past the world's edge", [](selinfo &s) { s.o.x = 1000; s.grid = 8; s.s.x = 4; });
        add("negative origin", [](selinfo &s) { s.o.z = -64; });
        add("off the grid", [](selinfo &s) { s.o.x = 3; });
        add("a count beyond 32 bits", [](selinfo &s) { s.o = ivec(0, 0, 0); s.grid = 1; s.s = ivec(1024, 1024, 1024); });
        add("sizes that overflow", [](selinfo &s) { s.s.x = 1 << 30; });
        add("bad face", [](selinfo &s) { s.orient = 6; });
        add("bad corner", [](selinfo &s) { s.corner = -1; });
        add("bad half cube", [](selinfo &s) { s.cx = 2; });
        for(badsel &b : cases) for(int op : { EDIT_FACE, EDIT_TEX, EDIT_MAT, EDIT_FLIP, EDIT_COPY, EDIT_PASTE, EDIT_ROTATE,
                                              EDIT_REPLACE, EDIT_DELCUBE })
        {
            selinfo s = b.sel;
            EXPECT_FALSE(replayedit(op, s, 1, 1, 1, theirs)) << b.what << " op " << op;
        }
        EXPECT_EQ(describeworld(), before);
        EXPECT_TRUE(undos.empty());
        selinfo unknown = base;
        EXPECT_FALSE(replayedit(99, unknown, 0, 0, 0, theirs));
    }
}

namespace
{
    // A cell as it looks: eight empty children of one material are that
    // empty cell, and an empty cell's textures show nowhere.
    std::string looks(const cube &c)
    {
        if(c.children)
        {
            std::string parts;
            loopi(8) parts += looks(c.children[i]);
            std::string first = looks(c.children[0]);
            bool same = first.compare(0, 6, "[empty") == 0;
            loopi(8) same = same && looks(c.children[i]) == first;
            return same ? first : "(" + parts + ")";
        }
        if(isempty(c)) return "[empty m" + std::to_string(c.material) + "]";
        std::string out;
        describe(c, out);
        return out;
    }

    // The cells of a selection as they look at its grid, split out of the
    // cubes that hold them as a copy splits them; the world is left as it was.
    std::string lookof(const selinfo &s)
    {
        undoblock *u = newundocube(s);
        block3 *b = blockcopy(block3(s), s.grid);
        pasteundo(u);
        freeundo(u);
        std::string out;
        loopi(b->size()) out += looks(b->c()[i]);
        freeblock(b);
        return out;
    }

    struct sharedtest : replaytest
    {
        // The newest step of a list swapped as it travels to other players,
        // its inverse going on the other list.
        undoblock *swapshared(undolist &from, undolist &to, sharededits &edits)
        {
            undoblock *u = nullptr, *r = swapnewest(from, edits, u);
            if(!r) return nullptr;
            r->size = u->size;
            to.add(r);
            freeundo(u);
            return r;
        }

        // The edits of a swap as another player replays them.
        void replayshared(const sharededits &edits)
        {
            selinfo s = edits.sel;
            if(edits.clear)
            {
                EXPECT_TRUE(replayedit(EDIT_DELCUBE, s, 0, 0, 0, theirs));
            }
            ASSERT_TRUE(unpackeditinfo(theirs, edits.packed, edits.len, edits.unpacked));
            s = edits.sel;
            EXPECT_TRUE(replayedit(EDIT_PASTE, s, 0, 0, 0, theirs));
        }
    };

    // An edit of the local player, the cells it changes (with those about
    // them) and whether the step travels; what the world holds before it
    // comes from the edits of prepare, which stay.
    struct stepcase
    {
        const char *what;
        edit change;
        selinfo region;
        bool travels;
        std::vector<edit> prepare = {};
    };

    selinfo cells(const ivec &o, const ivec &s, int grid)
    {
        return edittest::selection(o, s, grid, O_TOP);
    }

    std::vector<stepcase> stepcases()
    {
        auto face = [](const ivec &o, const ivec &s, int grid) { return edittest::selection(o, s, grid, O_TOP); };
        selinfo corner = face(ivec(128, 0, 496), ivec(1, 1, 1), 16);
        corner.corner = 3;
        return {
            // Cells that lay in the floor's and the air's large cubes.
            { "cubes pulled out of the floor", { EDIT_FACE, face(ivec(64, 64, 496), ivec(2, 2, 1), 16), { -1, 1 } },
              cells(ivec(64, 64, 480), ivec(2, 2, 4), 16), true },
            { "cubes pushed into the floor", { EDIT_FACE, face(ivec(64, 64, 496), ivec(2, 2, 1), 16), { 1, 1 } },
              cells(ivec(64, 64, 480), ivec(2, 2, 4), 16), true },
            { "a corner pushed down", { EDIT_FACE, corner, { 2, 2 } }, cells(ivec(128, 0, 480), ivec(1, 1, 3), 16), true },
            { "faces textured", { EDIT_TEX, face(ivec(0, 0, 496), ivec(4, 4, 1), 16), { 5, 0 } },
              cells(ivec(0, 0, 496), ivec(4, 4, 1), 16), true },
            // Only the material tells the cells apart: the step's cells go
            // as cells of their own.
            { "water let into the air", { EDIT_MAT, face(ivec(256, 256, 512), ivec(2, 2, 2), 16), { MAT_WATER, -1 } },
              cells(ivec(256, 256, 512), ivec(2, 2, 2), 16), true },
            // Cells of unit size have no parts to carry a material alone.
            { "water in unit cells", { EDIT_MAT, face(ivec(256, 256, 512), ivec(2, 2, 2), 1), { MAT_WATER, -1 } },
              cells(ivec(256, 256, 512), ivec(2, 2, 2), 1), false },
            // The edit splits the pushed cube into parts of a shape of
            // their own: undone, it is the one cube it was.
            { "a cell deleted out of a pushed cube", { EDIT_DELCUBE, face(ivec(16, 16, 472), ivec(1, 1, 1), 8) },
              cells(ivec(0, 0, 448), ivec(1, 1, 1), 64), true,
              { { EDIT_FACE, face(ivec(0, 0, 448), ivec(1, 1, 1), 64), { 3, 0 } } } },
            // A turn moves the textures of empty cells too.
            { "a turn of textured cells, empty ones among them",
              { EDIT_ROTATE, face(ivec(0, 0, 448), ivec(2, 2, 2), 64), { 1 } }, cells(ivec(0, 0, 448), ivec(2, 2, 2), 64), true,
              { { EDIT_TEX, face(ivec(0, 0, 512), ivec(1, 1, 1), 64), { 5, 1 } },
                { EDIT_TEX, face(ivec(64, 0, 512), ivec(1, 1, 1), 64), { 6, 0 } },
                { EDIT_TEX, face(ivec(0, 64, 448), ivec(1, 1, 1), 64), { 7, 0 } } } },
        };
    }
}

TEST_F(sharedtest, anundoandaredothattravelgiveeveryworldthesamecells)
{
    for(const stepcase &c : stepcases())
    {
        SCOPED_TRACE(c.what);
        emptymap(10, true, nullptr, false);
        makelocally(c.prepare);
        pruneundos(0);
        std::string before = lookof(c.region), fresh = describeworld();
        makelocally({ c.change });
        std::string edited = lookof(c.region), world = describeworld();
        ASSERT_NE(edited, before);
        ASSERT_FALSE(undos.empty());

        sharededits undone, redone;
        if(!c.travels)
        {
            EXPECT_EQ(swapshared(undos, redos, undone), nullptr);
            EXPECT_EQ(describeworld(), world) << "a step that cannot travel is not undone";
            EXPECT_FALSE(undos.empty());
            continue;
        }
        ASSERT_NE(swapshared(undos, redos, undone), nullptr);
        EXPECT_EQ(lookof(c.region), before) << "undone";
        EXPECT_EQ(describeworld(), fresh) << "undone, every cube is the one it was, none split";
        ASSERT_NE(swapshared(redos, undos, redone), nullptr);
        EXPECT_EQ(lookof(c.region), edited) << "redone";
        EXPECT_EQ(describeworld(), world) << "redone, the cubes are those of the edit";

        // The other player's world, from the same start: the edit, then
        // the two steps as they arrive. Replayed edits are not its user's
        // steps.
        emptymap(10, true, nullptr, false);
        replay(c.prepare);
        pruneundos(0);
        replay({ c.change });
        ASSERT_EQ(describeworld(), world);
        replayshared(undone);
        EXPECT_EQ(describeworld(), fresh);
        replayshared(redone);
        EXPECT_EQ(describeworld(), world);
        EXPECT_TRUE(undos.empty());
    }
}

// Another player's edit in a cube that the step split, made after the
// step: the undo puts back the step's cells and leaves that edit, in every
// world alike; the cube stays split as far as that edit needs.
TEST_F(sharedtest, anotherplayerseditinthecubethestepsplitstays)
{
    emptymap(10, true, nullptr, false);
    pruneundos(0);
    selinfo mine = cells(ivec(64, 64, 496), ivec(1, 1, 1), 16), theirs = cells(ivec(128, 128, 496), ivec(1, 1, 1), 16);
    std::string minebefore = lookof(mine);
    makelocally({ { EDIT_DELCUBE, mine, { 0, 0, 0 } } });
    replay({ { EDIT_DELCUBE, theirs, { 0, 0, 0 } } });
    std::string theirsdone = lookof(theirs);
    sharededits undone;
    ASSERT_NE(swapshared(undos, redos, undone), nullptr);
    EXPECT_EQ(lookof(mine), minebefore);
    EXPECT_EQ(lookof(theirs), theirsdone) << "their edit stays";
    std::string here = describeworld();

    emptymap(10, true, nullptr, false);
    pruneundos(0);
    replay({ { EDIT_DELCUBE, mine, { 0, 0, 0 } }, { EDIT_DELCUBE, theirs, { 0, 0, 0 } } });
    replayshared(undone);
    EXPECT_EQ(describeworld(), here);
}
