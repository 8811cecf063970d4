// A map whose gzip trailer is wrong or cut off loaded, with load_world
// answering true while the gzip layer reported the damage; a stored
// (level 0) map with one byte flipped loaded as a different world. The
// loader reads the stream to its end, asks it whether it failed, and
// refuses the map: the world becomes the empty map, as for any refused map.
#include "hardening.h"
#include "world.h"
#include "worldio.h"
#include "kx_world.h"

#include <zlib.h>

namespace
{
    std::string gunzip(const std::string &file)
    {
        gzFile f = gzopen(file.c_str(), "rb");
        std::string out;
        char buf[65536];
        int n;
        while(f && (n = gzread(f, buf, sizeof(buf))) > 0) out.append(buf, n);
        if(f) gzclose(f);
        return out;
    }

    void gzipstored(const std::string &file, const std::string &data)
    {
        gzFile f = gzopen(file.c_str(), "wb0");
        gzwrite(f, data.data(), unsigned(data.size()));
        gzclose(f);
    }

    bool gziptests(const std::string &file)
    {
        return testsupport::shell("gzip -t '" + file + "' 2>/dev/null").status == 0;
    }

    struct damagedmaps : hardening
    {
        std::string mapfile() { return homefile("data/base/damaged.ogz"); }

        // A saved world of 1024 whose first eighth is solid, then an empty
        // world of another size in its place.
        std::string savedmap()
        {
            capturestdout([] {
                emptymap(10, true, nullptr, false);
                solidfaces(worldroot[0]);
                save_world("base/damaged");
                emptymap(12, true, nullptr, false);
            });
            return testsupport::readfile(mapfile());
        }

        bool load(std::string &out)
        {
            bool loaded = false;
            out = capturestdout([&] { loaded = load_world("base/damaged"); });
            world::loading = false;
            return loaded;
        }

        void TearDown() override
        {
            capturestdout([] { emptymap(10, true, nullptr, false); });
            hardening::TearDown();
        }
    };

    TEST_F(damagedmaps, intactmaploads)
    {
        savedmap();
        ASSERT_TRUE(gziptests(mapfile()));
        std::string out;
        EXPECT_TRUE(load(out)) << out;
        EXPECT_EQ(getworldsize(), 1024);
        EXPECT_TRUE(isentirelysolid(worldroot[0]));
    }

    TEST_F(damagedmaps, damagedstreamsarerefused)
    {
        std::string good = savedmap();
        ASSERT_GT(good.size(), 20u);
        std::string badcrc = good;
        badcrc[good.size() - 8] ^= 0x55;
        std::string stored = gunzip(mapfile());
        ASSERT_EQ(stored.substr(0, 4), "OCTA");
        gzipstored(mapfile(), stored);
        std::string flipped = testsupport::readfile(mapfile());
        // After the 10-byte gzip header and the 5-byte header of the stored
        // block the map's bytes lie as they are: the world size 1024 (0x400)
        // becomes 2048, a valid and different world.
        ASSERT_EQ(flipped.substr(15, 4), "OCTA");
        flipped[15 + 13] ^= 0x0C;
        const struct { const char *name; std::string bytes; } cases[] =
        {
            { "check value flipped", badcrc },
            { "last 3 bytes dropped", good.substr(0, good.size() - 3) },
            { "last 8 bytes dropped", good.substr(0, good.size() - 8) },
            { "stored map with a byte flipped", flipped },
        };
        for(const auto &c : cases)
        {
            SCOPED_TRACE(c.name);
            testsupport::writefile(mapfile(), c.bytes);
            ASSERT_FALSE(gziptests(mapfile())) << "the fixture is not damaged";
            capturestdout([] { emptymap(12, true, nullptr, false); solidfaces(worldroot[1]); });
            std::string out;
            EXPECT_FALSE(load(out)) << out;
            EXPECT_NE(out.find("is damaged"), std::string::npos) << out;
            // The empty map: a world of 1024 whose lower half is a solid floor.
            EXPECT_EQ(getworldsize(), 1024);
            loopi(4) EXPECT_TRUE(isentirelysolid(worldroot[i])) << i;
            for(int i = 4; i < 8; i++) EXPECT_TRUE(isempty(worldroot[i]) && !worldroot[i].children) << i;
        }
    }
}
