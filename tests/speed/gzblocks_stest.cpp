// The blocked gzip writer: the same bytes for 1, 2 and 8 threads, one gzip
// member that zlib, gzip(1) and the engine's own gzip stream read back to
// the very data, the plain single-piece stream below the threshold, and a
// size within 1% of a single-threaded level-9 stream above it.
#include "maptest.h"
#include "speeddata.h"
#include "gzblocks.h"

#include <vector>

namespace
{
    using maptest::memstream;

    std::string blocked(const std::string &data, int threads)
    {
        memstream out;
        EXPECT_TRUE(writegzblocks(&out, (const uchar *)data.data(), data.size(), 9, threads));
        return out.data;
    }

    // What the gzip stream writes for the same data at level 9.
    std::string plainstream(const std::string &data)
    {
        memstream out;
        stream *gz = opengzfile("plain", "wb", &out, 9);
        for(size_t at = 0; at < data.size(); at += 50000)
            gz->write(data.data() + at, int(std::min<size_t>(50000, data.size() - at)));
        delete gz;
        return out.data;
    }

    std::string readthroughstream(const std::string &gz)
    {
        memstream in(gz);
        stream *f = opengzfile("blocked", "rb", &in);
        std::string out;
        char buf[70000];
        for(int n; f && (n = f->read(buf, sizeof(buf))) > 0;) out.append(buf, n);
        EXPECT_TRUE(f && !f->failed());
        delete f;
        return out;
    }

    struct sizecase { const char *what; size_t size; };

    const sizecase sizes[] = {
        { "empty", 0 },
        { "one byte", 1 },
        { "more than a dictionary", GZDICTSIZE + 5 },
        { "just below the threshold", GZPARALLELMIN - 1 },
        { "at the threshold", GZPARALLELMIN },
        { "just above the threshold", GZPARALLELMIN + 1 },
        { "a short last block", 3 * GZPARALLELMIN + GZBLOCKSIZE / 3 },
    };

    TEST(gzblocks, sameBytesForEveryThreadCountAndTheDataComesBack)
    {
        for(const sizecase &c : sizes)
        {
            SCOPED_TRACE(c.what);
            std::string data = speeddata::maplike(c.size);
            std::string one = blocked(data, 1);
            EXPECT_EQ(blocked(data, 2), one);
            EXPECT_EQ(blocked(data, 8), one);
            EXPECT_TRUE(readthroughstream(one) == data);
            if(c.size < GZPARALLELMIN)
            {
                EXPECT_TRUE(one == plainstream(data)) << "small data keeps the single-piece stream";
            }
        }
    }

    // The blocks cost a few bytes each (a sync marker, matches that cannot
    // reach back further than the dictionary): far less than 1%.
    TEST(gzblocks, sizeStaysWithinOnePercentOfOneStream)
    {
        for(size_t size : { size_t(GZPARALLELMIN + 1), size_t(6 << 20) })
        {
            std::string data = speeddata::maplike(size);
            double ratio = double(blocked(data, 8).size()) / double(plainstream(data).size());
            EXPECT_LT(ratio, 1.01) << size;
        }
    }

    // gzip(1) checks the member and zcat gives the plain stream's data.
    TEST(gzblocks, gzipAcceptsTheFileAndZcatMatchesThePlainStream)
    {
        testsupport::tempdir dir;
        for(const sizecase &c : sizes)
        {
            SCOPED_TRACE(c.what);
            std::string data = speeddata::maplike(c.size, 7);
            testsupport::writefile(dir.file("blocked.gz"), blocked(data, 8));
            testsupport::writefile(dir.file("plain.gz"), plainstream(data));
            testsupport::runresult r = testsupport::shell("cd '" + dir.path + "' && gzip -t blocked.gz && zcat plain.gz > plain.raw && "
                                                          "zcat blocked.gz | cmp - plain.raw");
            EXPECT_EQ(r.status, 0) << r.output;
        }
    }

    // A destination that takes no more than n bytes.
    struct shortstream : stream
    {
        int room;
        explicit shortstream(int room) : room(room) {}
        void close() override {}
        bool end() override { return false; }
        int write(const void *, int len) override
        {
            int n = std::min(len, room);
            room -= n;
            return n;
        }
    };

    TEST(gzblocks, aFailedWriteIsReported)
    {
        std::string data = speeddata::maplike(GZPARALLELMIN * 2);
        for(int room : { 0, 5, 100, 40000 })
        {
            shortstream out(room);
            EXPECT_FALSE(writegzblocks(&out, (const uchar *)data.data(), data.size(), 9, 4)) << room;
            shortstream file(room);
            stream *w = opengzblockwriter(&file, 9, 4);
            EXPECT_EQ(w->write(data.data(), int(data.size())), int(data.size()));
            w->close();
            EXPECT_TRUE(w->failed()) << room;
            delete w;
        }
    }
}
