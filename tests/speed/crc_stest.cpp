// The folded CRC-32 equals zlib's for every length around its 16- and
// 64-byte steps, at every alignment, from any starting CRC.
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "crc.h"

namespace
{
    TEST(crc, equalsZlibForEveryLengthAlignmentAndStart)
    {
        std::vector<unsigned char> data(3000);
        unsigned seed = 3;
        for(unsigned char &c : data) c = (unsigned char)((seed = seed * 1103515245 + 12345) >> 16);
        for(unsigned start : { 0u, 1u, 0xFFFFFFFFu, 0x12345678u })
            for(size_t offset = 0; offset < 16; offset++)
                for(size_t len = 0; offset + len <= data.size(); len += len < 200 ? 1 : 61)
                    ASSERT_EQ(crc32update(start, data.data() + offset, len), unsigned(crc32(start, data.data() + offset, uInt(len))))
                        << "start " << start << " offset " << offset << " length " << len;
    }

    // A long run in pieces gives the CRC of the whole run.
    TEST(crc, piecesChainToTheWhole)
    {
        std::vector<unsigned char> data(1 << 20, 0xA5);
        unsigned whole = crc32update(0, data.data(), data.size()), chained = 0;
        for(size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 + 1)
            chained = crc32update(chained, data.data() + at, std::min(step, data.size() - at));
        EXPECT_EQ(chained, whole);
        EXPECT_EQ(whole, unsigned(crc32(0, data.data(), uInt(data.size()))));
    }
}
