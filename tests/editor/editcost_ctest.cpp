// What an edit costs is known before it runs: the cubes splitting makes
// are counted exactly, and every operation, made here or replayed for
// another player, refuses an edit beyond MAXEDITCUBES before it changes a
// cell, while the largest one within it goes through.
#include "editortest.h"
#include "outbox.h"

#include <vector>
#include <zlib.h>

namespace
{
    using namespace editortest;

    struct editcosttest : edittest
    {
        editinfo *theirs = nullptr;

        void TearDown() override
        {
            freeeditinfo(theirs);
            edittest::TearDown();
        }

        // A cell of 64 split down to cells of 8 (585 cubes with itself).
        void detail(const ivec &o)
        {
            for(int x = 0; x < 64; x += 8) for(int y = 0; y < 64; y += 8) for(int z = 0; z < 64; z += 8)
                cellat(o.x + x, o.y + y, o.z + z, 8);
        }
    };

    // The split count is the cubes the edit really allocates; a cell that
    // is split already counts with every cube below it.
    TEST_F(editcosttest, thecountedcubesarethecubesmade)
    {
        struct shape
        {
            const char *what;
            ivec o, s;
            int grid;
        };
        const shape shapes[] = {
            { "one unit cell inside the floor's 512 cube", ivec(100, 200, 300), ivec(1, 1, 1), 1 },
            { "a block of 24^3 unit cells", ivec(0, 0, 0), ivec(24, 24, 24), 1 },
            { "a layer of 64 x 64 unit cells", ivec(0, 0, 448), ivec(64, 64, 1), 1 },
            { "a row crossing the floor's top into the air", ivec(8, 8, 496), ivec(1, 1, 32), 1 },
            { "odd sizes off every power-of-two boundary", ivec(3, 5, 7), ivec(13, 11, 9), 1 },
            { "cells of 16 across the middle of the world", ivec(480, 480, 480), ivec(4, 4, 4), 16 },
        };
        for(const shape &s : shapes)
        {
            SCOPED_TRACE(s.what);
            emptymap(10, true, nullptr, false);
            selinfo sel = selection(s.o, s.s, s.grid, O_TOP);
            editcost cost = measureedit(block3(sel), 1 << 30);
            int before = allocnodes;
            mpflip(sel, false);
            EXPECT_EQ(cost.created, int64_t(allocnodes - before) * 8);
            EXPECT_EQ(cost.cubes, cost.created) << "only new cubes";
        }

        emptymap(10, true, nullptr, false);
        detail(ivec(0, 0, 448));
        selinfo split = selection(ivec(0, 0, 448), ivec(2, 1, 1), 64, O_TOP);
        editcost cost = measureedit(block3(split), 1 << 30);
        EXPECT_EQ(cost.created, 0);
        EXPECT_EQ(cost.cubes, 585 + 1) << "the split cell with its cubes, and the whole one beside it";
    }

    // An operation as this player makes it (announced) or as it arrives
    // from another (with that player's copy buffer).
    void run(int op, selinfo &s, const int *args, bool local, editinfo *&theirs)
    {
        if(!local)
        {
            replayedit(op, s, args[0], args[1], args[2], theirs);
            return;
        }
        switch(op)
        {
            case EDIT_FACE: mpeditface(args[0], args[1], s, true); break;
            case EDIT_TEX: mpedittex(args[0], args[1], s, true); break;
            case EDIT_MAT: mpeditmat(args[0], args[1], s, true); break;
            case EDIT_FLIP: mpflip(s, true); break;
            case EDIT_COPY: mpcopy(localedit, s, true); break;
            case EDIT_ROTATE: mprotate(args[0], s, true); break;
            case EDIT_REPLACE: mpreplacetex(args[0], args[1], args[2] > 0, s, true); break;
            case EDIT_DELCUBE: mpdelcube(s, true); break;
        }
    }

    // Each operation with a selection that costs more than an edit may:
    // nothing changes, nothing is recorded, the world does not grow, and
    // one made here is not announced to the others.
    TEST_F(editcosttest, everyoperationrefusesanedittoocostly)
    {
        struct toocostly
        {
            const char *what;
            int op;
            selinfo sel;
            int args[3];
        };
        // 25^3 unit cells split from the floor: 15625 cells, over 20000 cubes.
        selinfo block = selection(ivec(0, 0, 0), ivec(25, 25, 25), 1, O_TOP);
        // A row that a quarter turn squares to 128 x 128 unit cells.
        selinfo row = selection(ivec(0, 0, 448), ivec(128, 1, 1), 1, O_TOP);
        // A face edit works on the top layer alone: 120 x 120 unit cells.
        selinfo layer = selection(ivec(0, 0, 0), ivec(120, 120, 1), 1, O_TOP);
        const toocostly cases[] = {
            { "face push", EDIT_FACE, layer, { 1, 0, 0 } },
            { "texture", EDIT_TEX, block, { 3, 1, 0 } },
            { "material", EDIT_MAT, block, { MAT_WATER, -1, 0 } },
            { "flip", EDIT_FLIP, block, { 0, 0, 0 } },
            { "copy", EDIT_COPY, block, { 0, 0, 0 } },
            { "turn", EDIT_ROTATE, row, { 1, 0, 0 } },
            { "texture replacement in the selection", EDIT_REPLACE, block, { 1, 3, 1 } },
            { "delete", EDIT_DELCUBE, block, { 0, 0, 0 } },
        };
        std::string world = describeworld();
        int nodes = allocnodes;
        for(const toocostly &c : cases) for(bool local : { true, false })
        {
            SCOPED_TRACE(std::string(c.what) + (local ? ", made here" : ", replayed"));
            EXPECT_GT(replaycost(c.op, c.sel, c.args[0], c.args[1], c.args[2]), MAXEDITCUBES);
            selinfo s = c.sel;
            sendtap::recording = true;
            sendtap::clear();
            std::string log = capturestdout([&] { run(c.op, s, c.args, local, theirs); });
            sendtap::recording = false;
            EXPECT_EQ(sendtap::outbox.length(), 0);
            EXPECT_NE(log.find("selection too large to edit"), std::string::npos) << log;
            EXPECT_EQ(describeworld(), world);
            EXPECT_EQ(allocnodes, nodes);
            EXPECT_TRUE(undos.empty());
            EXPECT_TRUE(!localedit || !localedit->copy);
        }
    }

    // 24^3 unit cells split from the floor make 15872 cubes: the largest
    // block that one edit takes whole, and what a replay does alike.
    TEST_F(editcosttest, thelargestedititselfgoesthrough)
    {
        selinfo block = selection(ivec(0, 0, 0), ivec(24, 24, 24), 1, O_TOP);
        EXPECT_LE(replaycost(EDIT_FLIP, block, 0, 0, 0), MAXEDITCUBES);
        cellat(0, 0, 0, 1).texture[O_TOP] = 5;
        EXPECT_TRUE(replayedit(EDIT_FLIP, block, 0, 0, 0, theirs));
        EXPECT_EQ(cellat(0, 0, 23, 1).texture[O_BOTTOM], 5) << "flipped along z";
        sendtap::recording = true;
        sendtap::clear();
        mpflip(block, true);
        sendtap::recording = false;
        EXPECT_EQ(sendtap::outbox.length(), 1) << "announced";
        EXPECT_EQ(cellat(0, 0, 0, 1).texture[O_TOP], 5) << "and flipped back";
        sendtap::clear();
        EXPECT_EQ(replaycost(EDIT_PASTE, block, 0, 0, 0), MAXEDITCUBES) << "a paste counts as the largest edit";
    }

    // The cubes a pasted block brings count as well as those of the cells
    // it replaces: a block copied from detail goes onto whole cells, but
    // not back over the detail it came from.
    TEST_F(editcosttest, apasteaddsthecubesofitsblock)
    {
        for(int i = 0; i < 24; i++) detail(ivec(64 * (i % 8), 64 * (i / 8), 448));
        selinfo copied = selection(ivec(0, 0, 448), ivec(8, 3, 1), 64, O_TOP);
        mpcopy(localedit, copied, false);
        ASSERT_NE(localedit->copy, nullptr);
        ASSERT_EQ(blockcubes(*localedit->copy, 1 << 30), 24 * 585);
        std::string world = describeworld();
        selinfo back = copied;
        std::string log = capturestdout([&] { mppaste(localedit, back, false); });
        EXPECT_EQ(describeworld(), world) << "14040 cubes over 14040";
        EXPECT_NE(log.find("selection too large to edit"), std::string::npos) << log;

        selinfo onto = selection(ivec(0, 512, 384), ivec(1, 1, 1), 64, O_TOP);
        mppaste(localedit, onto, false);
        EXPECT_NE(describeworld(), world) << "14040 cubes onto 24 whole cells split from the floor";
        EXPECT_EQ(familysize(lookupcube(0, 512, 384, -64)), 585);
    }

    // What a paste costs a program that replays it: the cells it covers and
    // the cubes of its block, alike whether the block is measured as a copy
    // buffer, as the cells a copy of the selection takes, or packed as it
    // travels; a packed block that is not whole (bytes after its cubes, or
    // cut short) is not known, and counts as the largest edit.
    TEST_F(editcosttest, apastecoststhecellsitcoversandthecubesofitsblock)
    {
        for(int i = 0; i < 24; i++) detail(ivec(64 * (i % 8), 64 * (i / 8), 448));
        selinfo copied = selection(ivec(0, 0, 448), ivec(8, 3, 1), 64, O_TOP);
        blockmeasure copying = measurecopying(copied);
        mpcopy(localedit, copied, false);
        blockmeasure copy = measurecopy(localedit);
        EXPECT_EQ(copy.cubes, 24 * 585);
        EXPECT_EQ(copying.cubes, copy.cubes);
        EXPECT_EQ(copying.s, copy.s);
        int unpacked = 0, len = 0;
        uchar *packed = nullptr;
        ASSERT_TRUE(packeditinfo(localedit, unpacked, packed, len));
        EXPECT_EQ(measurepacked(packed, len, unpacked).cubes, copy.cubes);

        selinfo onto = selection(ivec(0, 512, 384), ivec(1, 1, 1), 64, O_TOP), covered = onto;
        covered.s = copy.s;
        EXPECT_EQ(replaycost(EDIT_PASTE, onto, 0, 0, 0, &copy), measureedit(block3(covered), MAXEDITCUBES).cubes + copy.cubes);
        EXPECT_GT(replaycost(EDIT_PASTE, copied, 0, 0, 0, &copy), MAXEDITCUBES) << "back over the detail it came from";
        EXPECT_EQ(replaycost(EDIT_PASTE, onto, 0, 0, 0), MAXEDITCUBES) << "a block not known counts as the largest edit";

        // The same block with 256 KiB of zeros after its cubes.
        std::vector<uchar> raw(unpacked), padded;
        uLongf rawlen = uLongf(unpacked);
        ASSERT_EQ(uncompress(raw.data(), &rawlen, packed, uLong(len)), Z_OK);
        delete[] packed;
        raw.resize(raw.size() + (1 << 18), 0);
        padded.resize(compressBound(uLong(raw.size())));
        uLongf paddedlen = uLongf(padded.size());
        ASSERT_EQ(compress2(padded.data(), &paddedlen, raw.data(), uLong(raw.size()), 9), Z_OK);
        std::string log = capturestdout([&] {
            EXPECT_EQ(measurepacked(padded.data(), int(paddedlen), int(raw.size())).cubes, -1) << "bytes after its cubes";
            EXPECT_EQ(measurepacked(padded.data(), int(paddedlen) / 2, int(raw.size())).cubes, -1) << "cut short";
        });
        EXPECT_NE(log.find("refused a malformed copy buffer"), std::string::npos) << log;
    }

    // A world that edits have grown to its bound takes no edit that splits
    // cubes off, but still one that makes none.
    TEST_F(editcosttest, aworldatitsboundgrowsnomore)
    {
        int real = allocnodes;
        allocnodes = MAXWORLDCUBES / 8;
        selinfo splits = selection(ivec(0, 0, 0), ivec(2, 2, 2), 1, O_TOP);
        selinfo whole = selection(ivec(0, 0, 0), ivec(1, 1, 1), 512, O_TOP);
        std::string world = describeworld();
        std::string log = capturestdout([&] { mpflip(splits, false); });
        std::string after = describeworld();
        mpdelcube(whole, false);
        allocnodes = real + (allocnodes - MAXWORLDCUBES / 8);
        EXPECT_NE(log.find("the world is too large to grow by this edit"), std::string::npos) << log;
        EXPECT_EQ(after, world);
        EXPECT_TRUE(isempty(lookupcube(0, 0, 0, -512)));
    }
}
