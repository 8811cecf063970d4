// The sets of a small walled town are the ones the generator has always
// made for it: the saved section's length, record count and CRC-32 were
// taken from the generator before its search was made faster, and one, two
// and eight threads save those very bytes. Two blocker limits: the default,
// and one small enough that blockers keep running into it (where the steps
// a growth takes decide where it ends).
#include "pvstest.h"
#include "pvstown.h"

#include <zlib.h>

namespace
{
    using namespace pvstest;

    struct townsets : pvsfixture
    {
        int oldblocker = 512;

        void SetUp() override
        {
            pvsfixture::SetUp();
            oldblocker = var::get("maxpvsblocker")->curv.i;
        }

        void TearDown() override
        {
            setvar("maxpvsblocker", oldblocker);
            pvsfixture::TearDown();
        }
    };

    struct expected
    {
        int maxblocker, records, bytes;
        uLong crc;
    };

    TEST_F(townsets, everythreadcountsavesthesetsthetownalwayshad)
    {
        const expected CASES[] = {
            { 512, 32, 7103, 0xcabe8bdful },
            { 64, 32, 7193, 0x366fe6c7ul },
        };
        pvstown::build();
        setvar("pvsleafsize", 16);
        for(const expected &e : CASES)
        {
            setvar("maxpvsblocker", e.maxblocker);
            for(int threads : { 1, 2, 8 })
            {
                SCOPED_TRACE(testing::Message() << "maxpvsblocker " << e.maxblocker << ", " << threads << " threads");
                std::string out = generate(threads, "64");
                std::string bytes = savedsection();
                EXPECT_NE(out.find("generated"), std::string::npos) << out;
                EXPECT_EQ(getnumviewcells(), e.records);
                EXPECT_EQ(int(bytes.size()), e.bytes);
                EXPECT_EQ(crc32(0, (const Bytef *)bytes.data(), uInt(bytes.size())), e.crc);
            }
        }
    }
}
