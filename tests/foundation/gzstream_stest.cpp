// Gzip streams against the real gzip tool and against files damaged on
// purpose: what the stream writes the tool accepts, what the tool writes the
// stream reads, and a damaged file is never taken as good.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "cube.h"
#include "lookupstate.h"
#include "noisedata.h"
#include "stdoutcapture.h"
#include "testsupport.h"


namespace
{
    // Makes repeatable, compressible text of exactly len bytes. i runs 0, 3, 24, 171 and so on, so
    // i % 7 picks "cube " once and then "entity " until the unsigned product wraps past 2^32;
    // after that the words mix. The loop overshoots by up to one word, and resize cuts it back.
    std::string text(size_t len)
    {
        static const char *words[] = { "cube ", "octree ", "map ", "entity ", "light\n", "texture ", "sky " };
        std::string s;
        for(uint i = 0; s.size() < len; i = i * 7 + 3) s += words[i % 7];
        s.resize(len);
        return s;
    }

    // The start value 0 is zlib's initial crc, so an empty string gives 0. The hand-made trailers
    // and the checks on getcrc() both rely on this value.
    uint crcof(const std::string &s) { return crc32(0, (const Bytef *)s.data(), s.size()); }

    // Compresses in a single deflate call, which works because the output buffer is sized from
    // deflateBound up front.
    std::string rawdeflate(const std::string &data)
    {
        z_stream z = {};
        // Negative window bits ask zlib for bare deflate data with no zlib header or checksum.
        // gzfile::make puts the gzip header and trailer around it, so any wrapper here would make
        // the file invalid.
        deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&z, data.size()) + 16, '\0');
        z.next_in = (Bytef *)data.data();
        z.avail_in = data.size();
        z.next_out = (Bytef *)&out[0];
        z.avail_out = out.size();
        deflate(&z, Z_FINISH);
        // The buffer was sized for the worst case; total_out is what deflate really wrote. Without
        // the cut, padding zeros would stand where the trailer belongs.
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }

    // Lowest byte first, as the gzip trailer wants it: 0x01020304 is appended as 04 03 02 01.
    void putlil32(std::string &s, uint v) { for(int i = 0; i < 4; i++) s += char(v >> (8 * i)); }

    // A gzip file made by hand, with the optional header fields and any trailer.
    struct gzfile
    {
        // Header flag bits. make() writes a field for 2 (header crc), 4 (extra), 8 (name) and 16
        // (comment); other bits land in the flag byte but add no field, which lets a test set
        // invalid ones.
        int flags = 0;
        std::string extra, name, comment;
        int method = 8;
        uchar magic2 = 0x8B;

        // The matching trailer: the crc and length of the uncompressed data. Tests wanting a bad
        // trailer call the other overload with their own numbers.
        std::string make(const std::string &data) const { return make(data, crcof(data), uint(data.size())); }
        std::string make(const std::string &data, uint crc, uint size) const
        {
            std::string s = { char(0x1F), char(magic2), char(method), char(flags), 0, 0, 0, 0, 0, 3 };
            // The optional fields must come in this order, since a reader finds each one by
            // walking over those before it. The extra field carries a two-byte length, low byte
            // first: 20000 is written as 20 4E. Name and comment end at a zero byte instead.
            if(flags & 4) { s += char(extra.size() & 0xFF); s += char(extra.size() >> 8); s += extra; }
            if(flags & 8) { s += name; s += '\0'; }
            if(flags & 16) { s += comment; s += '\0'; }
            // The header crc covers all header bytes written so far, so it has to come last. Just
            // the low 16 bits are stored.
            if(flags & 2) { uint hcrc = crcof(s); s += char(hcrc); s += char(hcrc >> 8); }
            s += rawdeflate(data);
            putlil32(s, crc);
            putlil32(s, size);
            return s;
        }
    };

    // Stops at the first read that gives 0 or less, which is the same for a clean end and for an
    // error. Callers that care must ask failed() afterwards.
    std::string readall(stream *s, int chunk = 4096)
    {
        std::string out;
        std::vector<char> buf(chunk);
        for(int n; (n = s->read(buf.data(), chunk)) > 0;) out.append(buf.data(), n);
        return out;
    }

    ::testing::AssertionResult contains(const std::string &text, const std::string &part)
    {
        if(text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << part << "\" not in:\n" << text;
    }

    // Writes data through the stream under test and checks its own count and crc. An ASSERT here
    // leaves this helper but not the calling test, which then goes on and fails at its own checks.
    void writegz(const std::string &name, const std::string &data, int level = 6)
    {
        stream *gz = opengzfile(name.c_str(), "wb", nullptr, level);
        ASSERT_NE(gz, nullptr);
        // Uneven pieces, so buffer boundaries fall anywhere.
        for(size_t pos = 0, step = 1; pos < data.size(); pos += step, step = step * 3 % 70001 + 1)
        {
            // The steps run 1, 4, 13, 40, 121 and so on, wrapping at 70001; the last piece is cut
            // to what remains.
            int len = int(std::min(step, data.size() - pos));
            ASSERT_EQ(gz->write(data.data() + pos, len), len);
        }
        // Both figures are about the uncompressed bytes, not about what reached the file.
        EXPECT_EQ(gz->tell(), long(data.size()));
        EXPECT_EQ(gz->getcrc(), crcof(data));
        // Deleting also finishes the file: callers hand it to gzip or read it back right after
        // this.
        delete gz;
    }

    // What reading a whole file gives: the bytes, whether the stream says it
    // failed, and what it printed.
    struct readresult
    {
        std::string data, console;
        // opened tells a refused header from a failure while reading. When it is false, the other
        // two flags were never asked for and keep their defaults.
        bool failed = false, ended = false, opened = false;
    };

    // Opening, reading and deleting all happen inside the capture, so a message from any of these
    // steps ends up in console.
    readresult readgz(const std::string &name, int chunk = 4096)
    {
        readresult r;
        r.console = capturestdout([&] {
            stream *gz = opengzfile(name.c_str(), "rb");
            r.opened = gz != nullptr;
            if(!gz) return;
            r.data = readall(gz, chunk);
            // The state must be taken before the delete. The early return above leaves just the
            // lambda, so a refused file still yields a result with its console text.
            r.failed = gz->failed();
            r.ended = gz->end();
            delete gz;
        });
        return r;
    }
}

struct GzStream : ::testing::Test
{
    lookupstate state;
    testsupport::tempdir tmp;
    // dbggz is a global that some tests switch on; left set, it would add output to later tests
    // that expect an empty console.
    void TearDown() override { dbggz = 0; }
};

TEST_F(GzStream, WrittenFilesPassTheGzipTool)
{
    struct { const char *what; std::string data; } cases[] = {
        { "empty", "" },
        { "text", text(300000) },
        { "noise", noisedata(100000, 7) },
    };
    for(const auto &c : cases)
    {
        std::string name = tmp.file(std::string(c.what) + ".gz");
        writegz(name, c.data, 9);
        std::string file = testsupport::readfile(name);
        // The smallest possible size: 10 header bytes and 8 trailer bytes, even before any deflate
        // data.
        ASSERT_GE(file.size(), 18u);
        // The length 10 is given because the expected header holds zero bytes, at which a plain C
        // string would end.
        EXPECT_EQ(file.substr(0, 10), std::string("\x1F\x8B\x08\0\0\0\0\0\0\x03", 10)) << c.what;
        EXPECT_EQ(testsupport::shell("gzip -t '" + name + "'").status, 0) << c.what;
        auto unzipped = testsupport::shell("zcat '" + name + "'");
        EXPECT_EQ(unzipped.status, 0);
        // Comparing inside EXPECT_TRUE keeps a failure from printing hundreds of thousands of
        // bytes.
        EXPECT_TRUE(unzipped.output == c.data) << c.what << ": zcat gives other bytes";
        // With no data, both the crc and the length in the trailer are zero.
        if(c.data.empty()) { EXPECT_EQ(file.substr(file.size() - 8), std::string(8, '\0')); }
    }
}

TEST_F(GzStream, WritesEndingOnAFullBufferAreFinished)
{
    // Near these lengths one write leaves the 16384-byte compressed buffer
    // exactly full, and closing must still finish the data.
    std::string data = noisedata(40000, 13);
    // Level 0 stores noise without shrinking it, so 32740 to 32800 passes two full buffers, 2 *
    // 16384 = 32768. Level 6 has its own range. Stepping by one byte over 61 lengths each avoids
    // having to know the exact length that fills the buffer.
    struct { int level, from, to; } ranges[] = { { 0, 32740, 32800 }, { 6, 16620, 16680 } };
    std::string files;
    for(const auto &r : ranges) for(int len = r.from; len <= r.to; len++)
    {
        std::string name = tmp.file("full" + std::to_string(r.level) + "-" + std::to_string(len) + ".gz");
        stream *gz = opengzfile(name.c_str(), "wb", nullptr, r.level);
        ASSERT_NE(gz, nullptr);
        ASSERT_EQ(gz->write(data.data(), len), len);
        // Closing explicitly, before the delete, leaves an object that can still be asked whether
        // finishing the data failed.
        gz->close();
        EXPECT_FALSE(gz->failed()) << r.level << " " << len;
        delete gz;
        files += " '" + name + "'";
    }
    // One gzip run checks all 122 files, instead of starting a process for each.
    auto r = testsupport::shell("gzip -t" + files);
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST_F(GzStream, FilesOfTheGzipToolReadBack)
{
    std::string data = text(200000) + noisedata(50000, 3);
    testsupport::writefile(tmp.file("source.dat"), data);
    // -N stores the source name in the header and -n leaves it out, so both header forms are read;
    // -1 changes the compression level.
    for(const char *options : { "-N", "-n", "-1 -N" })
    {
        std::string gz = tmp.file("source.dat.gz");
        // -k keeps source.dat for the next round, and -f lets gzip replace the .gz file of the
        // previous one.
        ASSERT_EQ(testsupport::shell("cd '" + tmp.path + "' && gzip -k -f " + options + " source.dat").status, 0);
        readresult r = readgz(gz);
        ASSERT_TRUE(r.opened) << options;
        EXPECT_TRUE(r.data == data) << options;
        EXPECT_FALSE(r.failed) << options << r.console;
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.console, "");
    }
}

TEST_F(GzStream, OptionalHeaderFieldsAreSkipped)
{
    std::string data = text(5000);
    gzfile plain, named, full, bigextra;
    named.flags = 8; named.name = "stored.ogz";
    // Sets all four optional fields at once, so the reader must skip them in order and get past
    // the header crc as well.
    full.flags = 2 | 4 | 8 | 16; full.extra = "xy"; full.name = "n"; full.comment = "a comment";
    // Flag 1 adds no field. The extra data may hold zero bytes because its length is stored, but
    // the comment may not. replace(0, 0, "c") inserts a letter in front, so the comment is never
    // empty.
    bigextra.flags = 1 | 4 | 16; bigextra.extra = noisedata(20000, 9); bigextra.comment = noisedata(100, 1).replace(0, 0, "c");
    // A zero byte inside the comment would end it early, and the rest would be taken for deflate
    // data.
    for(char &c : bigextra.comment) if(!c) c = 'z';
    int i = 0;
    for(const gzfile *g : { &plain, &named, &full, &bigextra })
    {
        std::string name = tmp.file("h" + std::to_string(i++) + ".gz");
        testsupport::writefile(name, g->make(data));
        // Reads of 333 bytes do not divide 5000 evenly: fifteen full reads and a last one of 5.
        readresult r = readgz(name, 333);
        ASSERT_TRUE(r.opened) << name << r.console;
        EXPECT_TRUE(r.data == data) << name;
        EXPECT_FALSE(r.failed);
    }
}

TEST_F(GzStream, InvalidHeadersAreRefusedByName)
{
    std::string data = text(1000);
    gzfile g;
    std::string valid = g.make(data);
    // The byte strings carry explicit lengths because they contain zeros. The unfinished name is
    // 10 header bytes plus "name" without its ending zero; the extra field claims 0xFFFF bytes but
    // only 3 follow. "header only" is a complete header with no data behind it, and that is
    // refused too.
    struct { const char *what; std::string file; } cases[] = {
        { "flags 0x20", [&] { gzfile h; h.flags = 0x20; return h.make(data); }() },
        { "flags 0x80", [&] { gzfile h; h.flags = 0x80; return h.make(data); }() },
        { "flags 0xff", [&] { gzfile h; h.flags = 0xFF; return h.make(data); }() },
        { "magic", [&] { gzfile h; h.magic2 = 0x8C; return h.make(data); }() },
        { "method", [&] { gzfile h; h.method = 7; return h.make(data); }() },
        { "name never ends", std::string("\x1F\x8B\x08\x08\0\0\0\0\0\x03name", 14) },
        { "extra past the end", std::string("\x1F\x8B\x08\x04\0\0\0\0\0\x03\xFF\xFFxyz", 15) },
        { "header only", valid.substr(0, 10) },
        { "half a header", valid.substr(0, 5) },
        { "empty", "" },
        { "not gzip", "plain text, not gzip at all" },
    };
    for(const auto &c : cases)
    {
        // The same path is overwritten for each case, and the message must carry it exactly as it
        // was passed to opengzfile.
        std::string name = tmp.file("bad.gz");
        testsupport::writefile(name, c.file);
        readresult r = readgz(name);
        EXPECT_FALSE(r.opened) << c.what;
        EXPECT_TRUE(contains(r.console, "gzip file " + name + " has an invalid header")) << c.what;
    }
}

TEST_F(GzStream, CallersStreamStaysOpenAndTheCallers)
{
    testsupport::writefile(tmp.file("plain.txt"), "no gzip data here");
    stream *f = openrawfile(tmp.file("plain.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // With a stream handed in, the name serves the message: it is the bare "plain.txt", not the
    // path the stream was opened with.
    std::string out = capturestdout([&] { EXPECT_EQ(opengzfile("plain.txt", "rb", f), nullptr); });
    EXPECT_TRUE(contains(out, "gzip file plain.txt has an invalid header"));
    // The header check has already consumed bytes from f, so the test must go back to the start
    // before reading it whole.
    ASSERT_TRUE(f->seek(0, SEEK_SET)) << "the caller's stream is still open";
    EXPECT_EQ(readall(f), "no gzip data here");

    // A stream handed in is not closed with the gzip stream either.
    std::string data = text(100);
    // The bytes after the trailer do not belong to the gzip data. They must not show up in what gz
    // reads, nor make it fail.
    testsupport::writefile(tmp.file("x.gz"), gzfile().make(data) + "TAIL");
    stream *g = openrawfile(tmp.file("x.gz").c_str(), "rb");
    ASSERT_NE(g, nullptr);
    stream *gz = opengzfile(nullptr, "rb", g);
    ASSERT_NE(gz, nullptr);
    EXPECT_EQ(readall(gz), data);
    EXPECT_FALSE(gz->failed());
    delete gz;
    // Works only if deleting gz left g open; the last four bytes are the tail.
    EXPECT_TRUE(g->seek(-4, SEEK_END));
    EXPECT_EQ(readall(g), "TAIL");
    // The test opened both raw streams and still owns them, so it deletes them itself.
    delete f;
    delete g;
}

TEST_F(GzStream, BackwardSeeksReadTheSameDataAgain)
{
    // Small enough that the whole file stays in the buffer, and large enough
    // that seeking back must go to the underlying file.
    struct { const char *what; std::string data; } cases[] = {
        { "buffered", text(20000) },
        { "refilled", noisedata(120000, 5) },
    };
    for(const auto &c : cases)
    {
        std::string name = tmp.file(std::string(c.what) + ".gz");
        writegz(name, c.data);
        stream *gz = opengzfile(name.c_str(), "rb");
        ASSERT_NE(gz, nullptr);
        EXPECT_TRUE(readall(gz) == c.data) << c.what;
        // The crc after a full pass is kept, to show further down that reading again from the
        // start computes it anew instead of adding to the old one.
        uint crc = gz->getcrc();
        EXPECT_EQ(crc, crcof(c.data));
        EXPECT_TRUE(gz->end());
        EXPECT_EQ(gz->tell(), long(c.data.size()));

        ASSERT_TRUE(gz->seek(0, SEEK_SET)) << c.what;
        EXPECT_EQ(gz->tell(), 0);
        EXPECT_TRUE(readall(gz, 1000) == c.data) << c.what;
        EXPECT_EQ(gz->getcrc(), crc);

        // From here the position is traced by hand: 1000 plus 100 read is 1100, back 600 is 500,
        // plus 100 read is 600, ahead 15000 is 15600, plus 100 read is 15700. Backward and forward
        // seeks thus both start from the middle of the data.
        ASSERT_TRUE(gz->seek(1000, SEEK_SET));
        char buf[100];
        ASSERT_EQ(gz->read(buf, 100), 100);
        EXPECT_EQ(std::string(buf, 100), c.data.substr(1000, 100));
        ASSERT_TRUE(gz->seek(-600, SEEK_CUR));
        EXPECT_EQ(gz->tell(), 500);
        ASSERT_EQ(gz->read(buf, 100), 100);
        EXPECT_EQ(std::string(buf, 100), c.data.substr(500, 100));
        ASSERT_TRUE(gz->seek(15000, SEEK_CUR));
        ASSERT_EQ(gz->read(buf, 100), 100);
        EXPECT_EQ(std::string(buf, 100), c.data.substr(15600, 100));

        // The length is known only by inflating to the end, so the position has to be restored
        // afterwards.
        EXPECT_EQ(gz->size(), long(c.data.size()));
        EXPECT_EQ(gz->tell(), 15700) << "size() seeks back";
        // Positions before the start or past the end return false, but the stream does not count
        // as failed, because the file itself is good.
        EXPECT_FALSE(gz->seek(-1, SEEK_SET));
        EXPECT_FALSE(gz->seek(long(c.data.size()) + 1, SEEK_SET));
        EXPECT_FALSE(gz->failed());
        delete gz;
    }
}

TEST_F(GzStream, SeekToTheEndWithAnOffsetFailsAfterConsuming)
{
    std::string name = tmp.file("e.gz");
    writegz(name, text(50000));
    stream *gz = opengzfile(name.c_str(), "rb");
    ASSERT_NE(gz, nullptr);
    // The seek inflates everything before it returns false, so the position is the end, 50000,
    // rather than where it was before the call.
    EXPECT_FALSE(gz->seek(-10, SEEK_END));
    EXPECT_TRUE(gz->end());
    EXPECT_EQ(gz->tell(), 50000);
    char c;
    EXPECT_EQ(gz->read(&c, 1), 0);
    delete gz;

    // Writing streams do not seek.
    gz = opengzfile(name.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    EXPECT_FALSE(gz->seek(0, SEEK_SET));
    char buf[4];
    // A writing stream gives no bytes back either.
    EXPECT_EQ(gz->read(buf, 4), 0);
    delete gz;
}

TEST_F(GzStream, TruncatedFilesAreReportedNeverGood)
{
    std::string data = noisedata(60000, 11);
    std::string whole = gzfile().make(data);
    // The trailer is the last 8 bytes. Cutting 3 leaves the whole crc and one byte of the length;
    // cutting 1 leaves 7 bytes, still too few to check the length.
    struct { const char *what; size_t len; } cuts[] = {
        { "mid data", whole.size() / 2 },
        { "whole data, no trailer", whole.size() - 8 },
        { "inside the trailer", whole.size() - 3 },
        { "last byte missing", whole.size() - 1 },
    };
    for(const auto &c : cuts)
    {
        std::string name = tmp.file("cut.gz");
        testsupport::writefile(name, whole.substr(0, c.len));
        readresult r = readgz(name);
        // The cuts leave the header whole, so opening succeeds and the damage shows up while
        // reading.
        ASSERT_TRUE(r.opened) << c.what;
        EXPECT_TRUE(r.failed) << c.what;
        EXPECT_TRUE(r.ended) << c.what;
        EXPECT_LE(r.data.size(), data.size());
        // What came out before the cut must be a correct beginning of the data, though it may be
        // shorter.
        EXPECT_TRUE(data.compare(0, r.data.size(), r.data) == 0) << c.what << ": what was read is right";
        EXPECT_TRUE(contains(r.console, "gzip file " + name + " is truncated")) << c.what;
    }
}

// Once the whole file was taken, the rest of a long match inflate still
// held was dropped, so a truncated file gave more or fewer bytes by the
// size of the reads (found by fuzz/gzip_fuzz: a read after a seek differed
// from the first). It gives what its data hold, in reads of any size.
TEST_F(GzStream, ATruncatedFileGivesTheSameBytesInReadsOfAnySize)
{
    // Long runs of one letter become long matches, so a few compressed bytes stand for a lot of
    // output. That leaves much still to be delivered when the input runs out, which is the case
    // under test.
    std::string data = std::string(100000, 'a') + text(30000) + std::string(100000, 'b');
    std::string whole = gzfile().make(data);
    // Cutting 8 bytes drops the trailer alone, and 12 also takes the last 4 bytes of deflate data.
    // A length of 40 leaves 30 bytes after the 10-byte header.
    for(size_t cut : { whole.size() - 8, whole.size() - 12, whole.size() / 2, size_t(40) })
    {
        SCOPED_TRACE(cut);
        std::string name = tmp.file("cut.gz");
        testsupport::writefile(name, whole.substr(0, cut));
        // A read size of 1048576 is more than the 230000 bytes of data, so a single read can take
        // everything. This result is what the smaller reads are measured against.
        readresult first = readgz(name, 1 << 20);
        ASSERT_TRUE(first.failed);
        EXPECT_TRUE(data.compare(0, first.data.size(), first.data) == 0);
        for(int chunk : { 1, 7, 512, 3000, 65536 })
        {
            readresult r = readgz(name, chunk);
            EXPECT_TRUE(r.failed) << chunk;
            EXPECT_EQ(r.data.size(), first.data.size()) << chunk;
        }
    }
}

TEST_F(GzStream, TrailerMismatchesAreReportedNeverGood)
{
    std::string data = text(40000);
    uint crc = crcof(data);
    // Each case spoils one trailer value and keeps the other right, so each check must catch its
    // error alone. debug is the format of the extra line expected when dbggz is on.
    struct { const char *what; uint crc, size; const char *debug; } cases[] = {
        { "crc", crc ^ 1, uint(data.size()), "gzip crc check failed: read %X, calculated %X" },
        { "size", crc, uint(data.size()) + 1, "gzip size check failed: read %d, calculated %d" },
    };
    for(const auto &c : cases) for(int debug : { 0, 1 })
    {
        dbggz = debug;
        std::string name = tmp.file("mismatch.gz");
        testsupport::writefile(name, gzfile().make(data, c.crc, c.size));
        readresult r = readgz(name);
        ASSERT_TRUE(r.opened);
        // The data arrives complete even though the file is bad, so a caller has to ask failed()
        // rather than trust the length.
        EXPECT_TRUE(r.data == data) << c.what << ": the data itself inflates whole";
        EXPECT_TRUE(r.failed) << c.what;
        EXPECT_TRUE(contains(r.console, "gzip file " + name + " is corrupt")) << c.what;
        char line[128];
        // The line is built with the stored value first and the calculated one second, as the
        // format names them.
        if(!strcmp(c.what, "crc")) snprintf(line, sizeof(line), c.debug, c.crc, crc);
        else snprintf(line, sizeof(line), c.debug, int(c.size), int(data.size()));
        // "is corrupt" appears with either setting, but the line with both numbers must appear
        // with dbggz on and be absent with it off.
        EXPECT_EQ(r.console.find(line) != std::string::npos, debug == 1) << c.what << " dbggz " << debug << ":\n" << r.console;
    }
}

TEST_F(GzStream, CorruptDataEndsReadingAsFailed)
{
    std::string data = noisedata(30000, 2);
    std::string file = gzfile().make(data);
    // Inverts 40 bytes well past the 10-byte header, so the file still opens and the error lies
    // inside the deflate data.
    for(size_t i = 200; i < 240; i++) file[i] = char(~file[i]);
    std::string name = tmp.file("corrupt.gz");
    testsupport::writefile(name, file);
    readresult r = readgz(name);
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(r.ended);
    EXPECT_FALSE(r.data == data);
    EXPECT_TRUE(contains(r.console, "gzip file " + name + " is corrupt"));
}

TEST_F(GzStream, WithDbggzClosingChecksTheUnreadRest)
{
    std::string data = text(80000);
    std::string name = tmp.file("late.gz");
    // The data is whole and only the crc is one too high, so the error can be noticed solely by
    // inflating to the end.
    testsupport::writefile(name, gzfile().make(data, crcof(data) + 1, uint(data.size())));
    for(int debug : { 0, 1 })
    {
        dbggz = debug;
        std::string out = capturestdout([&] {
            stream *gz = opengzfile(name.c_str(), "rb");
            ASSERT_NE(gz, nullptr);
            char buf[10];
            // Reads 10 of 80000 bytes. With dbggz off the delete leaves the rest unread and the
            // bad crc goes unnoticed; with it on, closing reads on to the trailer and reports it.
            EXPECT_EQ(gz->read(buf, 10), 10);
            delete gz;
        });
        EXPECT_EQ(out.find("is corrupt") != std::string::npos, debug == 1) << out;
    }

    // A good file read in part gives no message either way.
    writegz(name, data);
    dbggz = 1;
    std::string out = capturestdout([&] {
        stream *gz = opengzfile(name.c_str(), "rb");
        ASSERT_NE(gz, nullptr);
        char buf[10];
        gz->read(buf, 10);
        delete gz;
    });
    EXPECT_EQ(out, "");
}

namespace
{
    // Accepts a fixed number of bytes, then refuses every write.
    struct limitedstream : stream
    {
        // Bytes still accepted. With 4 left, a write of 10 stores 4 and returns 4, and later
        // writes return 0, like a disk that fills up.
        int room;
        std::string data;
        explicit limitedstream(int room) : room(room) {}
        void close() {}
        bool end() { return false; }
        int write(const void *buf, int len)
        {
            int n = std::min(len, room);
            data.append((const char *)buf, n);
            room -= n;
            return n;
        }
    };
}

TEST_F(GzStream, FailingWritesAreShortAndFailed)
{
    limitedstream out(30000);
    stream *gz = opengzfile(nullptr, "wb", &out, 1);
    ASSERT_NE(gz, nullptr);
    std::string data = noisedata(200000, 4);
    // Noise hardly shrinks, so 200000 bytes cannot fit into 30000. The short count tells the
    // caller that not all of it was taken.
    int written = gz->write(data.data(), int(data.size()));
    EXPECT_LT(written, int(data.size()));
    EXPECT_TRUE(gz->failed());
    EXPECT_TRUE(gz->end());
    // Once failed, the stream takes nothing more, even a write small enough to buffer.
    EXPECT_EQ(gz->write(data.data(), 10), 0);
    delete gz;

    // Four bytes cannot hold the 10-byte header, so opening itself must fail instead of handing
    // out a stream that is already broken.
    limitedstream tiny(4);
    EXPECT_EQ(opengzfile(nullptr, "wb", &tiny), nullptr) << "the header could not be written";

    // Room for the data but not for the trailer: the close fails.
    std::string small = text(100);
    // The hand-made file gives the expected size. Taking 6 away leaves room for 2 of the 8 trailer
    // bytes.
    limitedstream notrailer(int(gzfile().make(small).size()) - 6);
    gz = opengzfile(nullptr, "wb", &notrailer, 6);
    ASSERT_NE(gz, nullptr);
    // The write counts as complete; the shortage appears at the close, so a writer must check
    // failed() after closing.
    EXPECT_EQ(gz->write(small.data(), int(small.size())), int(small.size()));
    gz->close();
    EXPECT_TRUE(gz->failed());
    delete gz;
}

TEST_F(GzStream, ModesAndLevels)
{
    std::string name = tmp.file("m.gz");
    for(const char *mode : { "x", "a", "" }) EXPECT_EQ(opengzfile(name.c_str(), mode, nullptr), nullptr) << mode;
    EXPECT_FALSE(testsupport::fileexists(name)) << "a mode without r or w touches no file";
    EXPECT_EQ(opengzfile(name.c_str(), "wb", nullptr, 42), nullptr) << "no such level";
    EXPECT_EQ(opengzfile(tmp.file("missing.gz").c_str(), "rb"), nullptr);

    writegz(name, "hello");
    stream *gz = opengzfile(name.c_str(), "rb");
    ASSERT_NE(gz, nullptr);
    EXPECT_EQ(gz->write("x", 1), 0);
    // A null buffer gives 0 and uses up no data: the read below still gets all of "hello".
    EXPECT_EQ(gz->read(nullptr, 5), 0);
    EXPECT_EQ(readall(gz), "hello");
    gz->close();
    // After close the object may still be asked for its state and must still be deleted.
    EXPECT_EQ(gz->tell(), -1);
    EXPECT_TRUE(gz->end());
    delete gz;
}
