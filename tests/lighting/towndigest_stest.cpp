// The pages of a small walled town lit by the sun, the sky and sixteen
// lights are the ones lighting has always made for it: their CRC-32 was
// taken before the normals' table and the packing were made faster, and
// one, two and eight threads give those very bytes. The town's thousands
// of small faces fill more than one page, share identical lightmaps and
// fragment the pages' free space.
#include "lightfixture.h"
#include "pvstown.h"
#include "stdoutcapture.h"

#include <zlib.h>

namespace
{
    using namespace lighttest;

    struct towndigest : lightworld
    {
        void littown(int threads)
        {
            resetlightmaps(true);
            entities::clear();
            pvstown::build();
            for(int x = 32; x < 256; x += 64) for(int y = 32; y < 256; y += 64)
                addentity(ET_LIGHT, vec(x, y, pvstown::GROUND + 20), 96, 255, 220, 180);
            setvar("ambient", AMBIENT);
            setvar("sunlight", 0x404040);
            setvar("sunlightyaw", 0);
            setvar("sunlightpitch", 50);
            setvar("skylight", 0x202020);
            setvar("lightprecision", 16);
            setvar("lightthreads", threads);
            std::string out = capturestdout([] { calclight(0); });
            ASSERT_NE(out.find("generated 7561 lightmaps"), std::string::npos) << out;
        }
    };

    TEST_F(towndigest, everythreadcountmakesthepagesthetownalwayshad)
    {
        for(int threads : { 1, 2, 8 })
        {
            SCOPED_TRACE(threads);
            littown(threads);
            std::string pages = pagebytes();
            EXPECT_EQ(lightmaps.length(), 2);
            EXPECT_EQ(crc32(0, (const Bytef *)pages.data(), uInt(pages.size())), 0xfcbfaf9aul);
        }
        setvar("lightprecision", 32);
    }
}
