// Bytes that do not deflate, fixed by their seed: archives and gzip files
// made from them keep the data as large as it is.
#ifndef KORVEX_TEST_NOISEDATA_H
#define KORVEX_TEST_NOISEDATA_H

#include <cstddef>
#include <string>

inline std::string noisedata(size_t len, unsigned seed)
{
    std::string s(len, '\0');
    for(char &c : s)
    {
        seed = seed * 1103515245 + 12345;
        c = char(seed >> 23);
    }
    return s;
}

#endif
