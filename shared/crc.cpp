// The carry-less-multiply CRC folds four 128-bit lanes by 64 bytes at a
// time, then into one lane, then reduces it to 32 bits (Barrett); whatever
// does not fill a 16-byte block, and processors without the instruction,
// go through zlib.
#include "crc.h"

#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace
{
    // x^n mod P for the reflected gzip polynomial: the fold distances of
    // 512 and 128 bits, the last 64-bit fold, and P with its Barrett quotient.
    alignas(16) const unsigned long long K1K2[2] = { 0x0154442bd4ull, 0x01c6e41596ull };
    alignas(16) const unsigned long long K3K4[2] = { 0x01751997d0ull, 0x00ccaa009eull };
    alignas(16) const unsigned long long K5K0[2] = { 0x0163cd6124ull, 0 };
    alignas(16) const unsigned long long POLY[2] = { 0x01db710641ull, 0x01f7011641ull };

    __attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k, __m128i next)
    {
        __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
        __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
        return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
    }

    // len is at least 64 and a multiple of 16; crc is not inverted here.
    __attribute__((target("pclmul,sse4.1"))) unsigned foldcrc(const unsigned char *buf, size_t len, unsigned crc)
    {
        const __m128i *p = (const __m128i *)buf;
        __m128i x1 = _mm_xor_si128(_mm_loadu_si128(p), _mm_cvtsi32_si128(int(crc)));
        __m128i x2 = _mm_loadu_si128(p + 1), x3 = _mm_loadu_si128(p + 2), x4 = _mm_loadu_si128(p + 3);
        p += 4;
        len -= 64;
        __m128i k = _mm_load_si128((const __m128i *)K1K2);
        for(; len >= 64; len -= 64, p += 4)
        {
            x1 = fold(x1, k, _mm_loadu_si128(p));
            x2 = fold(x2, k, _mm_loadu_si128(p + 1));
            x3 = fold(x3, k, _mm_loadu_si128(p + 2));
            x4 = fold(x4, k, _mm_loadu_si128(p + 3));
        }
        k = _mm_load_si128((const __m128i *)K3K4);
        x1 = fold(x1, k, x2);
        x1 = fold(x1, k, x3);
        x1 = fold(x1, k, x4);
        for(; len >= 16; len -= 16, p++) x1 = fold(x1, k, _mm_loadu_si128(p));

        // 128 bits to 64, then Barrett reduction to 32.
        __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
        __m128i x2b = _mm_clmulepi64_si128(x1, k, 0x10);
        x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2b);
        k = _mm_loadl_epi64((const __m128i *)K5K0);
        x2b = _mm_srli_si128(x1, 4);
        x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), k, 0x00), x2b);
        k = _mm_load_si128((const __m128i *)POLY);
        x2b = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), k, 0x10), mask);
        x2b = _mm_clmulepi64_si128(x2b, k, 0x00);
        x1 = _mm_xor_si128(x1, x2b);
        return unsigned(_mm_extract_epi32(x1, 1));
    }

    bool haspclmul()
    {
        static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
        return has;
    }
}

unsigned crc32update(unsigned crc, const unsigned char *buf, size_t len)
{
    if(len >= 64 && haspclmul())
    {
        size_t blocks = len & ~size_t(15);
        crc = ~foldcrc(buf, blocks, ~crc);
        buf += blocks;
        len -= blocks;
    }
    return unsigned(crc32_z(crc, buf, len));
}

#else

unsigned crc32update(unsigned crc, const unsigned char *buf, size_t len) { return unsigned(crc32_z(crc, buf, len)); }

#endif
