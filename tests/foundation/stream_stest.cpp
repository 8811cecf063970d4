// The behaviour every stream inherits, file streams, loading whole files and
// handing streams to SDL.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <SDL_rwops.h>

#include "cube.h"
#include "lookupstate.h"
#include "testsupport.h"

namespace
{
    // A stream over a text in memory that overrides only what it must, so
    // the inherited operations are the ones under test.
    struct memstream : stream
    {
        std::string data;
        size_t pos = 0;
        // False imitates a source such as a pipe: tell gives -1 and seek fails without moving pos.
        bool seekable;

        memstream(const std::string &d, bool seekable = true) : data(d), seekable(seekable) {}
        void close() {}
        bool end() { return pos >= data.size(); }
        long tell() { return seekable ? long(pos) : -1; }
        // The end itself is a valid target, so the accepted range is 0 to data.size(). A refused
        // seek leaves pos where it was.
        bool seek(long offset, int whence)
        {
            if(!seekable) return false;
            long base = whence == SEEK_CUR ? long(pos) : whence == SEEK_END ? long(data.size()) : 0;
            if(base + offset < 0 || base + offset > long(data.size())) return false;
            pos = size_t(base + offset);
            return true;
        }
        // pos stays within data.size(), because seek checks its target and reads stop at the end,
        // so the subtraction cannot wrap. Near the end fewer than len bytes come back, and at the
        // end 0.
        int read(void *buf, int len)
        {
            int n = int(std::min(size_t(len), data.size() - pos));
            memcpy(buf, data.data() + pos, n);
            pos += n;
            return n;
        }
        // Appends without moving pos, so a test can read back what it wrote from the start without
        // seeking.
        int write(const void *buf, int len)
        {
            data.append((const char *)buf, len);
            return len;
        }
    };

    struct kind
    {
        const char *name;
        // The caller owns the returned stream. The file kind keeps its data in tmp, so tmp has to
        // outlive the stream.
        std::function<stream *(const std::string &contents, const testsupport::tempdir &tmp)> make;
    };

    // The inherited getline and the stdio one must agree.
    const kind kinds[] = {
        { "inherited", [](const std::string &c, const testsupport::tempdir &) -> stream * { return new memstream(c); } },
        { "file", [](const std::string &c, const testsupport::tempdir &tmp) -> stream * {
            testsupport::writefile(tmp.file("lines.txt"), c);
            return openrawfile(tmp.file("lines.txt").c_str(), "rb");
        } },
    };

    // Fills the buffer with # and makes it larger than len, so a missing terminator shows up as
    // extra # characters in the text. Building the result from c_str() ends it at the first zero
    // byte.
    std::string line(stream *s, int len, bool &ok)
    {
        std::string buf(std::max(len, 1) + 8, '#');
        ok = s->getline(&buf[0], len);
        return buf.c_str();
    }
}

TEST(StreamGetline, LinesCutsAndEndOfInput)
{
    struct step { int len; bool ok; const char *text; };
    // len counts the terminator: 4 yields up to three characters, so "abcdef\n" arrives as "abc",
    // "def" and "\n". The newline is kept. A len of 1 has room for the terminator only, yet
    // succeeds and consumes nothing, as the next step still reads "ab".
    struct { const char *contents; std::vector<step> steps; } cases[] = {
        { "ab", { { 1, true, "" }, { 16, true, "ab" }, { 16, false, "" } } },
        { "x\ny\n", { { 16, true, "x\n" }, { 16, true, "y\n" }, { 16, false, "" } } },
        { "abcdef\n", { { 4, true, "abc" }, { 4, true, "def" }, { 4, true, "\n" }, { 4, false, "" } } },
        { "", { { 16, false, "" } } },
    };
    for(const kind &k : kinds) for(const auto &c : cases)
    {
        // Declared before s, so the stream is destroyed before the folder that holds its file.
        testsupport::tempdir tmp;
        std::unique_ptr<stream> s(k.make(c.contents, tmp));
        ASSERT_TRUE(s);
        for(size_t i = 0; i < c.steps.size(); i++)
        {
            bool ok;
            std::string got = line(s.get(), c.steps[i].len, ok);
            EXPECT_EQ(ok, c.steps[i].ok) << k.name << " \"" << c.contents << "\" step " << i;
            EXPECT_EQ(got, c.steps[i].text) << k.name << " \"" << c.contents << "\" step " << i;
        }
    }
}

TEST(StreamDefaults, SizeRestoresThePositionAndFailsWithoutSeeking)
{
    // memstream has no size of its own, so the inherited one has to work through seek and tell and
    // return to position 3.
    memstream s("0123456789");
    char c[3];
    ASSERT_EQ(s.read(c, 3), 3);
    EXPECT_EQ(s.size(), 10);
    EXPECT_EQ(s.tell(), 3);

    memstream unseekable("0123456789", false);
    EXPECT_EQ(unseekable.size(), -1);
}

TEST(StreamDefaults, CharactersStringsAndLittleEndianValues)
{
    memstream s("");
    EXPECT_TRUE(s.putchar('A'));
    EXPECT_TRUE(s.putline("bc"));
    EXPECT_TRUE(s.putlil(uint(0x01020304)));
    EXPECT_TRUE(s.putlil(ushort(0xBEEF)));
    EXPECT_EQ(s.printf("%d", 5), -1) << "the default printf writes nothing";
    // 1 + 3 + 4 + 2 bytes: the values are stored low byte first, and the printf added nothing.
    EXPECT_EQ(s.data, std::string("Abc\n\x04\x03\x02\x01\xEF\xBE", 10));
    EXPECT_EQ(s.getchar(), 'A');
    ASSERT_TRUE(s.seek(4, SEEK_SET));
    EXPECT_EQ(s.getlil<uint>(), 0x01020304u);
    EXPECT_EQ(s.getlil<uint>(), 0u) << "only two bytes remain";
    // The short read still consumed the two bytes, which is why this getchar finds the end.
    EXPECT_EQ(s.getchar(), -1);
    EXPECT_EQ(s.getcrc(), 0u);
    EXPECT_FALSE(s.failed());
}

TEST(StreamDefaults, SkipReadsForwardAndFailsShort)
{
    std::string data(1300, '\0');
    // A pattern of 251 does not line up with blocks of 256, so stopping one such block off would
    // give another byte: position 700 holds 198, position 444 holds 193.
    for(size_t i = 0; i < data.size(); i++) data[i] = char(i % 251);
    const struct { long skip; bool ok; size_t pos; } cases[] = {
        { 0, true, 0 },
        { -5, true, 0 },
        { 700, true, 700 },      // more than one discard block
        { 1300, true, 1300 },
        { 1301, false, 1300 },   // the stream runs out
    };
    for(const auto &c : cases)
    {
        memstream s(data, false);
        EXPECT_EQ(s.skip(c.skip), c.ok) << c.skip;
        EXPECT_EQ(s.pos, c.pos) << c.skip;
        // uchar matches getchar, which returns 0 to 255 for a byte; a plain char could be negative
        // and look like the end.
        EXPECT_EQ(s.getchar(), c.pos < data.size() ? uchar(data[c.pos]) : -1) << c.skip;
    }
}

TEST(FileStream, WritesReadsSeeksAndFormats)
{
    testsupport::tempdir tmp;
    std::string name = tmp.file("f.txt");
    stream *w = openrawfile(name.c_str(), "w");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->putline("first"));
    EXPECT_EQ(w->printf("%s=%d\n", "n", 42), 5);
    EXPECT_TRUE(w->putchar('z'));
    EXPECT_EQ(w->write("", 0), 0);
    EXPECT_EQ(w->read(nullptr, 4), 0);
    delete w;
    EXPECT_EQ(testsupport::readfile(name), "first\nn=42\nz");

    stream *r = openrawfile(name.c_str(), "rb");
    ASSERT_NE(r, nullptr);
    // 6 bytes for the first line, 5 for "n=42\n" and 1 for the z.
    EXPECT_EQ(r->size(), 12);
    EXPECT_EQ(r->tell(), 0);
    EXPECT_TRUE(r->seek(-1, SEEK_END));
    EXPECT_EQ(r->getchar(), 'z');
    EXPECT_EQ(r->getchar(), -1);
    EXPECT_TRUE(r->end());
    EXPECT_FALSE(r->seek(-100, SEEK_SET));
    EXPECT_EQ(r->read(nullptr, 4), 0);
    EXPECT_EQ(r->read((void *)"", -5), 0);
    EXPECT_FALSE(r->failed());
    // A closed stream must still answer queries; delete is needed afterwards to free the object.
    r->close();
    EXPECT_TRUE(r->end());
    EXPECT_EQ(r->tell(), -1);
    delete r;
}

TEST(FileStream, OpensNothingForMissingFilesAndDirectories)
{
    testsupport::tempdir tmp;
    EXPECT_EQ(openrawfile(tmp.file("missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(openrawfile(tmp.path.c_str(), "rb"), nullptr) << "a directory is not a file";
    EXPECT_EQ(openfile(tmp.path.c_str(), "r"), nullptr);
    EXPECT_EQ(openrawfile(nullptr, "rb"), nullptr);
}

TEST(LoadFile, WholeFileWithATerminatorOrNothing)
{
    lookupstate state;
    testsupport::tempdir tmp;
    // The literal is split because "\056" would be read as a single octal escape. The length is
    // given because the text contains a zero byte.
    testsupport::writefile(tmp.file("ten"), std::string("0123\0" "56789", 10));
    testsupport::writefile(tmp.file("empty"), "");

    int size = -1;
    char *buf = loadfile(tmp.file("ten").c_str(), &size);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(size, 10);
    // Comparing 11 bytes covers the terminator too, which size does not count.
    EXPECT_EQ(std::string(buf, 11), std::string("0123\0" "56789\0", 11));
    delete[] buf;

    buf = loadfile(tmp.file("ten").c_str(), nullptr);
    EXPECT_NE(buf, nullptr);
    delete[] buf;

    for(const char *name : { "empty", "missing" })
    {
        size = -1;
        EXPECT_EQ(loadfile(tmp.file(name).c_str(), &size), nullptr) << name;
        EXPECT_EQ(size, -1) << name << ": size untouched";
    }
    EXPECT_EQ(loadfile(tmp.path.c_str(), &size), nullptr) << "a directory";
}

TEST(LoadFile, ResolvesThroughTheHomeDirectory)
{
    lookupstate state;
    testsupport::tempdir tmp;
    ASSERT_NE(sethomedir(tmp.path.c_str()), nullptr);
    stream *w = openfile("data\\cfg\\x.lua", "w");
    ASSERT_NE(w, nullptr);
    w->putstring("print(1)");
    delete w;
    char *buf = loadfile("data\\cfg\\x.lua", nullptr);
    ASSERT_NE(buf, nullptr);
    EXPECT_STREQ(buf, "print(1)");
    delete[] buf;
}

TEST(RWops, ForwardsWholeItemsAndLeavesTheStreamOpen)
{
    testsupport::tempdir tmp;
    testsupport::writefile(tmp.file("ten"), "0123456789");
    stream *f = openrawfile(tmp.file("ten").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    SDL_RWops *rw = f->rwops();
    ASSERT_NE(rw, nullptr);

    char buf[16] = {};
    EXPECT_EQ(SDL_RWread(rw, buf, 4, 3), 2) << "ten bytes are two whole items of four";
    // The two bytes left over were read as well, so the position is 10 and not 8.
    EXPECT_EQ(SDL_RWtell(rw), 10);
    EXPECT_EQ(SDL_RWseek(rw, 2, SEEK_SET), 2);
    EXPECT_EQ(SDL_RWread(rw, buf, 1, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "234");
    EXPECT_EQ(SDL_RWseek(rw, -3, SEEK_END), 7);
    EXPECT_EQ(SDL_RWseek(rw, -100, SEEK_SET), -1);
    EXPECT_EQ(SDL_RWread(rw, buf, 0, 3), 0);
    EXPECT_EQ(SDL_RWclose(rw), 0);
    // Closing through SDL_RWclose does not free rw here, so it is freed separately.
    SDL_FreeRW(rw);

    EXPECT_TRUE(f->seek(0, SEEK_SET));
    EXPECT_EQ(f->getchar(), '0') << "closing the SDL_RWops keeps the stream open";
    delete f;

    stream *w = openrawfile(tmp.file("out").c_str(), "wb");
    ASSERT_NE(w, nullptr);
    rw = w->rwops();
    EXPECT_EQ(SDL_RWwrite(rw, "abcdef", 3, 2), 2);
    SDL_FreeRW(rw);
    delete w;
    EXPECT_EQ(testsupport::readfile(tmp.file("out")), "abcdef");
}

// Buffered writes reach the disk only when the file is closed: a writer that
// asks after close() must still hear that they did not.
TEST(FileStream, AFailedFinalFlushIsStillReportedAfterClose)
{
    // /dev/full opens normally but every write to it fails for lack of space, so the error appears
    // only when the buffer is flushed.
    FILE *f = fopen("/dev/full", "w");
    ASSERT_NE(f, nullptr);
    filestream s(f);
    EXPECT_EQ(s.write("0123456789", 10), 10) << "the bytes wait in the buffer";
    s.close();
    EXPECT_TRUE(s.failed());
}
