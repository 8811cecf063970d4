// Test data for the compressors: bytes shaped like a world file (runs of
// plain cells between records with varied fields, about 4:1 under deflate).
#ifndef KORVEX_TEST_SPEEDDATA_H
#define KORVEX_TEST_SPEEDDATA_H

#include <string>

namespace speeddata
{
    inline std::string maplike(size_t size, unsigned seed = 1)
    {
        std::string s;
        s.reserve(size + 32);
        while(s.size() < size)
        {
            seed = seed * 1103515245 + 12345;
            if((seed >> 29) < 6) s.append(1 + ((seed >> 16) & 15), char((seed >> 24) & 1));
            else
            {
                const char rec[6] = { char((seed >> 27) & 7), char((seed >> 7) & 0x3F), char(seed >> 13),
                                      char(seed >> 21), 0x10, char((seed >> 5) & 0x0F) };
                s.append(rec, sizeof(rec));
            }
        }
        s.resize(size);
        return s;
    }
}

#endif
