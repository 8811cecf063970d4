// Saving a map on several threads: for a table of worlds (empty, small, one
// just above the threshold where blocks begin, one of many blocks) the
// saved file is the same for 1, 2 and 8 threads, gzip -t accepts it, its
// data equals what the single-threaded gzip stream writes for the same
// world, and the engine loads it back.
#include "maptest.h"
#include "octaworld.h"
#include "gzblocks.h"

namespace
{
    using namespace maptest;

    // Raw map bytes of the current world, as the plain stream would get them.
    size_t rawmapsize()
    {
        memstream raw;
        writemapdata(&raw, false);
        return raw.data.size();
    }

    // Fills layers of cells of 8 of random heights from the middle of the
    // world up until the raw map data is larger than size.
    void growworld(size_t size)
    {
        uint seed = 5;
        for(int x = 0, y = 0, z = worldsize / 2; rawmapsize() <= size && z < worldsize;)
        {
            for(int k = 0; k < 64; k++)
            {
                cube &c = octatest::solidcell(x, y, z, 8);
                loopi(4) c.edges[8 + i] = edgemake(0, 1 + ((seed = seed * 1103515245 + 12345) >> 16) % 8);
                if((x += 8) < worldsize) continue;
                x = 0;
                if((y += 8) < worldsize) continue;
                y = 0;
                z += 8;
            }
        }
    }

    struct worldcase { const char *what; size_t grownpast; size_t atmost; };

    const worldcase worlds[] = {
        { "empty", 0, GZPARALLELMIN },
        { "just above the threshold", GZPARALLELMIN, GZPARALLELMIN + GZBLOCKSIZE },
        { "many blocks", 6 * GZBLOCKSIZE + 1000, 8 * GZBLOCKSIZE },
    };

    struct mapsavethreads : maptest
    {
        void TearDown() override
        {
            var::get("savebak")->set(2, false, false);
            var::get("savethreads")->set(64, false, false);
            maptest::TearDown();
        }

        std::string savedwith(int threads, const char *name)
        {
            var::get("savethreads")->set(threads, false, false);
            EXPECT_TRUE(save_world(name));
            return testsupport::readfile(mapfile(name));
        }

        // The same world through the gzip stream alone, as saves were written
        // before they used threads.
        void saveplain(const std::string &path)
        {
            filestream file(fopen(path.c_str(), "wb"));
            stream *gz = opengzfile("plain", "wb", &file, 9);
            writemapdata(gz, false);
            delete gz;
        }
    };

    TEST_F(mapsavethreads, everyThreadCountSavesTheSameFileWithThePlainStreamsData)
    {
        var::get("savebak")->set(0, false, false);
        for(const worldcase &w : worlds)
        {
            SCOPED_TRACE(w.what);
            emptymap(10, true, nullptr, false);
            if(w.grownpast) growworld(w.grownpast);
            size_t raw = rawmapsize();
            EXPECT_GT(raw, w.grownpast);
            EXPECT_LE(raw, w.atmost);

            std::string one = savedwith(1, "base/threads");
            EXPECT_TRUE(savedwith(2, "base/threads") == one);
            EXPECT_TRUE(savedwith(8, "base/threads") == one);

            saveplain(home.file("plain.ogz"));
            testsupport::runresult r = testsupport::shell("cd '" + home.path + "' && gzip -t data/base/threads.ogz && "
                                                          "zcat plain.ogz > plain.raw && zcat data/base/threads.ogz | cmp - plain.raw");
            EXPECT_EQ(r.status, 0) << r.output;

            EXPECT_TRUE(loadmap("base/threads"));
            EXPECT_EQ(rawmapsize(), raw);
        }
    }
}
