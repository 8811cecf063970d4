// A compressed map can unpack to far more than its size: a gigabyte of
// variables took the loader about 20 seconds to inflate and reject. The
// loader now inflates no more of a section than the header's counts can
// need, and stops at the first section that asks for more.
#include "hardening.h"
#include "world.h"
#include "worldio.h"

namespace
{
    // A variable entry as large as the format allows: the text type, a name
    // of 65535 bytes and a value of 65535 bytes.
    const long long ENTRY = 1 + 2 + 0xFFFF + 2 + 0xFFFF;

    // The header of a map with numvars variables, then such entries without
    // end, made as they are read (so nothing is inflated or held); counts
    // what the loader took.
    struct bombstream : stream
    {
        std::string header;
        long long pos = 0;

        explicit bombstream(int numvars)
        {
            auto i32 = [&](int v) { for(int b = 0; b < 4; b++) header.push_back(char((uint(v) >> (8 * b)) & 0xFF)); };
            header = "OCTA";
            i32(31); i32(40); i32(1024); i32(0); i32(0); i32(0); i32(0); i32(numvars); i32(0);
        }

        void close() override {}
        bool end() override { return false; }
        int read(void *buf, int len) override
        {
            uchar *out = (uchar *)buf;
            for(int i = 0; i < len; i++, pos++) out[i] = byteat(pos);
            return len;
        }

        uchar byteat(long long p) const
        {
            if(p < (long long)header.size()) return uchar(header[p]);
            long long o = (p - header.size()) % ENTRY;
            if(o == 0) return VAR_S;
            if(o <= 2 || o == 3 + 0xFFFF || o == 4 + 0xFFFF) return 0xFF;
            return o < 3 + 0xFFFF ? 'a' : 'b';
        }
    };

    TEST_F(hardening, variablesbeyondwhattheheaderallowsstoptheload)
    {
        // 8192 entries of 128 KiB: a gigabyte of variables.
        bombstream bomb(8192);
        octaheader hdr;
        compatheader chdr;
        bool loaded = true;
        std::string out = capturestdout([&] {
            ASSERT_TRUE(readmapheader(&bomb, "bomb.ogz", hdr, chdr));
            loaded = readmapbody(&bomb, "bomb.ogz", "bomb", hdr, chdr, true);
        });
        EXPECT_FALSE(loaded);
        EXPECT_NE(out.find("the variables section is larger than the header's counts allow"), std::string::npos) << out;
        // No map sets more than 4096 variables, each a type byte and a name
        // and a value that the loader keeps at most MAXSTRLEN bytes of, each
        // with its 16-bit length; and one 64 KiB buffer is read ahead.
        EXPECT_LE(bomb.pos, 40 + 4096LL * (1 + 2 * (2 + MAXSTRLEN)) + 65536);
        capturestdout([] { emptymap(10, true, nullptr, false); });
    }
}
