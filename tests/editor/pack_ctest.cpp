// Copy, paste and the packed block in which a copy buffer travels: a copy
// packed on one world is unpacked and pasted on another, and blocks a peer
// could send malformed are refused whole.
#include "editortest.h"

#include <zlib.h>

namespace
{
    using namespace editortest;

    // The tag of an undo step after the cells of its block, on the wire.
    const int STEPTAG = 0x50455453;

    // Little-endian bytes of a packed block, before compression.
    struct packed
    {
        std::string data;

        packed &u8(int v) { data.push_back(char(v)); return *this; }
        packed &i32(int v) { loopi(4) u8((uint(v) >> (8 * i)) & 0xFF); return *this; }
        packed &header(int sx, int sy, int sz, int grid, int orient = O_TOP)
        {
            return i32(0).i32(0).i32(0).i32(sx).i32(sy).i32(sz).i32(grid).i32(orient);
        }
        // A solid leaf of material mat with texture tex on every face.
        packed &leaf(int mat = 0, int tex = 1)
        {
            u8(mat);
            loopi(12) u8(0x80);
            loopi(6) u8(tex).u8(0);
            return *this;
        }
        packed &children() { return u8(0xFF); }
        // What follows the cells of an undo step: the tag, then one cell's
        // size as a power of two (its cube comes next).
        packed &step(int power, int tag = STEPTAG) { return i32(tag).u8(power); }
        // A cube split depth times all the way down: 8^depth leaves.
        packed &tree(int depth)
        {
            if(!depth) return leaf();
            children();
            loopi(8) tree(depth - 1);
            return *this;
        }

        std::string compressed() const
        {
            uLongf len = compressBound(data.size());
            std::string out(len, '\0');
            compress2((Bytef *)&out[0], &len, (const Bytef *)data.data(), data.size(), 9);
            out.resize(len);
            return out;
        }
    };

    struct packtest : edittest
    {
        editinfo *remote = nullptr;

        void TearDown() override
        {
            freeeditinfo(remote);
            edittest::TearDown();
        }

        // A region of some variety at (0, 0, 384): split cells, textures,
        // a pushed corner, a water cell and an empty one.
        void buildregion()
        {
            lookupcube(0, 0, 448, 16).texture[O_TOP] = 3;
            cellat(64, 0, 448, 64).edges[9] = edgemake(0, 3);
            cellat(0, 64, 448, 64).material = MAT_WATER;
            emptyfaces(cellat(64, 64, 448, 64));
            loopj(6) cellat(0, 0, 384, 64).texture[j] = j + 1;
        }

        bool unpack(const std::string &bytes, int outlen)
        {
            return unpackeditinfo(remote, (const uchar *)bytes.data(), int(bytes.size()), outlen);
        }

        std::string describeregion(const ivec &o, int size)
        {
            std::string out;
            describe(lookupcube(o.x, o.y, o.z, -size), out);
            return out;
        }
    };

    TEST_F(packtest, copyingleavesnosplitcubesbehind)
    {
        buildregion();
        std::string before = describeworld();
        select(ivec(0, 0, 384), ivec(16, 16, 8), 8, O_TOP);
        copy();
        ASSERT_NE(localedit, nullptr);
        ASSERT_NE(localedit->copy, nullptr);
        EXPECT_EQ(localedit->copy->s, ivec(16, 16, 8));
        EXPECT_EQ(describeworld(), before);
        EXPECT_TRUE(undos.empty()) << "a copy is no undo step";
    }

    // The eight 64 cubes of a 2 x 2 x 2 block at o, each as text.
    static std::vector<std::string> blockcells(const ivec &o)
    {
        std::vector<std::string> cells;
        loopi(8)
        {
            ivec p(i, o, 64);
            std::string text;
            describe(lookupcube(p.x, p.y, p.z, -64), text);
            cells.push_back(text);
        }
        return cells;
    }

    TEST_F(packtest, apackedcopypastesthesameonanotherworld)
    {
        buildregion();
        select(ivec(0, 0, 384), ivec(2, 2, 2), 64, O_TOP);
        copy();
        std::vector<std::string> original = blockcells(ivec(0, 0, 384));

        int inlen = 0, outlen = 0;
        uchar *out = nullptr;
        ASSERT_TRUE(packeditinfo(localedit, inlen, out, outlen));
        std::string bytes((const char *)out, outlen);
        delete[] out;
        // Header, then per 64 cube a leaf of 25 bytes, or 255 and children.
        EXPECT_GE(inlen, 32 + 8 * 25);

        // The other world: a fresh map, the copy arriving from a peer.
        emptymap(10, true, nullptr, false);
        ASSERT_TRUE(unpack(bytes, inlen));
        ASSERT_NE(remote->copy, nullptr);
        selinfo at = selection(ivec(256, 256, 384), ivec(1, 1, 1), 64, O_LEFT);
        mppaste(remote, at, false);
        EXPECT_EQ(at.s, ivec(2, 2, 2)) << "the paste takes the block's size";
        EXPECT_EQ(at.orient, O_LEFT) << "and keeps the selection's face";
        std::vector<std::string> pasted = blockcells(ivec(256, 256, 384));
        loopi(8) if(i != 7)
        {
            EXPECT_EQ(pasted[i], original[i]) << "cell " << i;
        }
        // The copied empty cell leaves the world's cube as it was: solid
        // below z = 512 in the fresh world.
        EXPECT_TRUE(isentirelysolid(lookupcube(320, 320, 448, -64))) << "an empty cell does not paste";
    }

    TEST_F(packtest, pastingbeforeanycopydoesnothing)
    {
        std::string before = describeworld();
        select(ivec(0, 0, 384), ivec(1, 1, 1), 64, O_TOP);
        eval("CAPI.pastehilite() CAPI.paste()");
        EXPECT_EQ(describeworld(), before);
        EXPECT_EQ(sel.s, ivec(1, 1, 1));
    }

    TEST_F(packtest, ablocktoolargeforonemessagecannotbepacked)
    {
        // Random textures do not compress: 24^3 leaves (about as many as
        // one edit may make) are 0.35 MB unpacked, within the bound, but
        // far over 65536 bytes packed.
        select(ivec(0, 0, 0), ivec(24, 24, 24), 1, O_TOP);
        copy();
        ASSERT_NE(localedit->copy, nullptr);
        cube *q = localedit->copy->c();
        uint seed = 12345;
        loopi(localedit->copy->size()) loopj(6)
        {
            seed = seed * 1103515245 + 12345;
            q[i].texture[j] = ushort(seed >> 16);
        }
        int inlen = 0, outlen = 0;
        uchar *out = reinterpret_cast<uchar *>(1);
        EXPECT_FALSE(packeditinfo(localedit, inlen, out, outlen));
        EXPECT_EQ(out, nullptr);
    }

    // Blocks a peer might send: each is refused and leaves no block behind.
    TEST_F(packtest, malformedblocksarerefusedwhole)
    {
        struct badblock
        {
            const char *what;
            packed block;
            int extra;   // added to the announced unpacked length
        };
        std::vector<badblock> cases = {
            { "zero size", packed().header(0, 1, 1, 8), 0 },
            { "negative size", packed().header(-1, 1, 1, 8).leaf(), 0 },
            { "grid not a power of two", packed().header(1, 1, 1, 12).leaf(), 0 },
            { "grid zero", packed().header(1, 1, 1, 0).leaf(), 0 },
            { "bad face", packed().header(1, 1, 1, 8, 6).leaf(), 0 },
            { "more cells than the cap", packed().header(1 << 12, 1 << 12, 2, 8).leaf(), 0 },
            { "a count overflowing 32 bits", packed().header(1 << 16, 1 << 16, 1 << 16, 8).leaf(), 0 },
            { "more cells than bytes", packed().header(10, 1, 1, 8).leaf(), 0 },
            { "children below a unit cube", packed().header(1, 1, 1, 1).children(), 0 },
            { "children nested past the grid", packed().header(1, 1, 1, 2).children().children(), 0 },
            { "more cubes than one edit may make", packed().header(1, 1, 1, 64).tree(5), 0 },
            { "a leaf cut short", packed().header(1, 1, 1, 8).u8(0).u8(0x80), 0 },
            { "a header cut short", packed().i32(0).i32(0), 0 },
            { "edges that are no shape", packed().header(1, 1, 1, 8).u8(0).u8(0x09).u8(0x80).u8(0x80).u8(0x80)
                  .u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(1).u8(0).u8(1).u8(0)
                  .u8(1).u8(0).u8(1).u8(0).u8(1).u8(0).u8(1).u8(0), 0 },
        };
        // A child marker needs room for eight children, so nesting also
        // shows up as a lack of bytes; pad those cases so only depth fails.
        for(badblock &b : cases)
        {
            if(strstr(b.what, "children")) loopi(64) b.block.leaf();
            std::string bytes = b.block.compressed();
            remote = nullptr;
            ASSERT_TRUE(unpack(packed().header(1, 1, 1, 8).leaf().compressed(), 57)) << "a good block first";
            EXPECT_FALSE(unpack(bytes, int(b.block.data.size()) + b.extra)) << b.what;
            EXPECT_EQ(remote->copy, nullptr) << b.what << ": the old block is gone too";
            selinfo at = selection(ivec(0, 0, 512), ivec(1, 1, 1), 8, O_TOP);
            std::string before = describeworld();
            mppaste(remote, at, false);
            EXPECT_EQ(describeworld(), before) << b.what << ": a paste after it does nothing";
            freeeditinfo(remote);
        }
    }

    TEST_F(packtest, lengthsandbytesthatarenozlibdata)
    {
        std::string good = packed().header(1, 1, 1, 8).leaf().compressed();
        EXPECT_TRUE(unpack(good, 57));
        EXPECT_FALSE(unpack("not zlib at all", 57));
        EXPECT_FALSE(unpack(good, 0)) << "no unpacked length";
        EXPECT_FALSE(unpack(good, -5));
        EXPECT_FALSE(unpack(good, 2 << 20)) << "an unpacked length beyond the bound";
        EXPECT_FALSE(unpack(good, 20)) << "an unpacked length too short for the data";
        EXPECT_FALSE(unpackeditinfo(remote, (const uchar *)good.data(), 0, 57));
        EXPECT_FALSE(unpackeditinfo(remote, (const uchar *)good.data(), -1, 57));
        EXPECT_EQ(remote->copy, nullptr);
    }

    TEST_F(packtest, aroundtripkeepseverycell)
    {
        buildregion();
        select(ivec(0, 0, 384), ivec(2, 2, 2), 64, O_TOP);
        copy();
        int inlen = 0, outlen = 0;
        uchar *out = nullptr;
        ASSERT_TRUE(packeditinfo(localedit, inlen, out, outlen));
        std::string bytes((const char *)out, outlen);
        delete[] out;
        ASSERT_TRUE(unpack(bytes, inlen));
        block3 &a = *localedit->copy, &b = *remote->copy;
        EXPECT_EQ(a.o, b.o);
        EXPECT_EQ(a.s, b.s);
        EXPECT_EQ(a.grid, b.grid);
        EXPECT_EQ(a.orient, b.orient);
        loopi(a.size())
        {
            std::string x, y;
            describe(a.c()[i], x);
            describe(b.c()[i], y);
            EXPECT_EQ(x, y) << i;
        }
    }

    // An undo step travels as the cells a plain paste at its grid puts
    // down, which a program that knows only plain blocks reads whole, then
    // the step itself: the cubes it found, at their sizes.
    TEST_F(packtest, anundostepisaplainblockfollowedbythestep)
    {
        select(ivec(0, 0, 448), ivec(1, 1, 1), 64, O_TOP);
        eval("CAPI.editface(3, 0)");
        pruneundos(0);
        select(ivec(16, 16, 472), ivec(1, 1, 1), 8, O_TOP);
        eval("CAPI.delcube()");
        ASSERT_FALSE(undos.empty());
        sharededits edits;
        undoblock *u = nullptr, *r = swapnewest(undos, edits, u);
        ASSERT_NE(r, nullptr);
        freeundo(r);
        std::string data(edits.unpacked, '\0');
        uLongf len = uLongf(edits.unpacked);
        ASSERT_EQ(uncompress((Bytef *)&data[0], &len, edits.packed, uLong(edits.len)), Z_OK);
        ASSERT_EQ(len, uLongf(edits.unpacked));
        vector<uchar> step;
        packcube(u->block()->c()[0], step);
        freeundo(u);
        size_t plain = data.size() - 4 - 1 - step.length();

        packed first;
        first.data = data.substr(0, plain);
        ASSERT_TRUE(unpack(first.compressed(), int(plain))) << "the plain block alone";
        EXPECT_EQ(remote->sizes, nullptr);
        EXPECT_EQ(remote->copy->grid, 8);
        std::string plaincell;
        describe(remote->copy->c()[0], plaincell);

        packed whole;
        whole.data = data;
        ASSERT_TRUE(unpack(whole.compressed(), int(data.size())));
        ASSERT_NE(remote->sizes, nullptr);
        EXPECT_EQ(remote->sizes[0], 64) << "the cell lay in the pushed cube";
        std::string stepcell;
        describe(remote->copy->c()[0], stepcell);
        EXPECT_EQ(stepcell, describeregion(ivec(0, 0, 448), 64)) << "the step holds that cube whole";
        EXPECT_NE(plaincell, stepcell) << "the plain block holds its part";
    }

    // A step is put back where it was taken, or nowhere. There its cell
    // lay in a larger cube, which comes back whole unless another edit
    // changed a part of it since; that edit stays then.
    TEST_F(packtest, astepgoesbackwhereitwastakenandmendsthecubeitsplit)
    {
        const std::string step = packed().header(1, 1, 1, 8).leaf(0, 4).step(6).leaf(0, 4).compressed();
        const int steplen = 32 + 25 + 5 + 25;
        std::string before = describeworld();
        selinfo away = selection(ivec(512, 512, 512), ivec(1, 1, 1), 8, O_TOP);
        ASSERT_TRUE(unpack(step, steplen));
        mppaste(remote, away, false);
        EXPECT_EQ(describeworld(), before) << "elsewhere";
        selinfo coarse = selection(ivec(0, 0, 0), ivec(1, 1, 1), 16, O_TOP);
        mppaste(remote, coarse, false);
        EXPECT_EQ(describeworld(), before) << "at another grid";
        ASSERT_TRUE(unpack(packed().header(1, 1, 1, 8).leaf(0, 4).step(10).leaf(0, 4).compressed(), steplen));
        selinfo at = selection(ivec(0, 0, 0), ivec(1, 1, 1), 8, O_TOP);
        mppaste(remote, at, false);
        EXPECT_EQ(describeworld(), before) << "a cube as large as the world";

        for(bool othersedit : { false, true })
        {
            SCOPED_TRACE(othersedit ? "another edit in the cube" : "nothing else changed");
            // The world as the step's edit left it: the cube of 64 split, the
            // step's cell emptied.
            emptymap(10, true, nullptr, false);
            loopi(6) cellat(0, 0, 0, 64).texture[i] = 4;
            emptyfaces(cellat(0, 0, 0, 8));
            if(othersedit) emptyfaces(cellat(32, 32, 32, 8));
            ASSERT_TRUE(unpack(step, steplen));
            mppaste(remote, at, false);
            ivec co;
            int size = 0;
            cube &c = lookupcube(4, 4, 4, 0, co, size);
            EXPECT_TRUE(isentirelysolid(c));
            EXPECT_EQ(c.texture[O_TOP], 4);
            EXPECT_EQ(size, othersedit ? 8 : 64);
            EXPECT_EQ(isempty(lookupcube(36, 36, 36, 0, co, size)), othersedit);
            EXPECT_EQ(at.s, ivec(1, 1, 1));
        }
    }

    // What follows the cells of a block from a peer is a whole step or the
    // block is refused.
    TEST_F(packtest, malformedstepsarerefusedwhole)
    {
        auto cell = [] { return packed().header(1, 1, 1, 8).leaf(); };
        std::vector<std::pair<const char *, packed>> cases = {
            { "bytes that are no step", cell().u8(7) },
            { "another tag", cell().step(3, STEPTAG + 1).leaf() },
            { "a size below the grid", cell().step(2).leaf() },
            { "a size past half the largest world", cell().step(MAXMAPSCALE).leaf() },
            { "no sizes", cell().i32(STEPTAG) },
            { "a cube cut short", cell().step(3).u8(0).u8(0x80) },
            { "bytes after the step", cell().step(3).leaf().u8(0) },
            { "children nested past the size", packed().header(1, 1, 1, 1).leaf().step(1).children().children() },
        };
        for(auto &c : cases)
        {
            if(strstr(c.first, "children")) loopi(64) c.second.leaf();
            ASSERT_TRUE(unpack(cell().step(3).leaf().compressed(), 32 + 25 + 5 + 25)) << "a good step first";
            EXPECT_FALSE(unpack(c.second.compressed(), int(c.second.data.size()))) << c.first;
            EXPECT_EQ(remote->copy, nullptr) << c.first;
            EXPECT_EQ(remote->sizes, nullptr) << c.first;
        }
    }
}
