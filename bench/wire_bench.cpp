// The wire encoding of 10^7 mixed values (integers of every width, unsigned
// integers, floats and short strings) against a straightforward encoder and
// decoder of the same format written here, inline, with one room check per
// value. Goals: encoding into a bounded buffer, encoding into a server's
// packet and decoding at most 1.0 times the straightforward codec. A memcpy
// of the encoded bytes is shown beside them.
#include "ratio.h"
#include "packetbuf.h"
#include "wire.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace
{
    // The count sizes the buffers in main and must stay small enough that their byte totals fit
    // the int lengths of the cursors.
    enum { NUMVALUES = 10000000 };

    enum kind { SMALLINT, SHORTINT, WIDEINT, UINT, FLOAT, TEXT };

    // Only one payload is used per kind: f for FLOAT, i for the rest, where TEXT keeps an index
    // into TEXTS in it.
    struct value { kind k; int i; float f; };

    const char *const TEXTS[] = { "a", "tag_weapon", "light", "" };

    std::vector<value> makevalues()
    {
        std::vector<value> v;
        v.reserve(NUMVALUES);
        // A fixed seed gives the same sequence in every run, so byte counts and timings can be
        // compared between builds.
        uint seed = 12345;
        for(int n = 0; n < NUMVALUES; n++)
        {
            seed = seed * 1103515245 + 12345;
            // The low bits of a generator modulo 2^32 repeat after short periods, so they are
            // dropped before the remainders are taken. r is then below 2^24.
            uint r = seed >> 8;
            switch(r % 20)
            {
                case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: v.push_back({ SMALLINT, int(r % 200) - 100, 0 }); break;
                case 8: case 9: case 10: case 11: v.push_back({ SHORTINT, int(r % 60000) - 30000, 0 }); break;
                // r is below 2^24, so the product stays under 117440512 and cannot overflow an
                // int.
                case 12: case 13: v.push_back({ WIDEINT, int(r) * 7, 0 }); break;
                case 14: case 15: case 16: v.push_back({ UINT, int(r % 3000000), 0 }); break;
                case 17: case 18: v.push_back({ FLOAT, 0, float(r % 100000) * 0.01f }); break;
                default: v.push_back({ TEXT, int(r % 4), 0 }); break;
            }
        }
        return v;
    }

    const std::vector<value> &values()
    {
        // Built on the first call, which is main's first encode, so the generation never falls
        // into a timed run.
        static std::vector<value> v = makevalues();
        return v;
    }

    // One loop for both codecs: the cursor's type picks the functions.
    template<class C> void encode(C &p)
    {
        for(const value &v : values()) switch(v.k)
        {
            // These calls depend on the type of p, so argument-dependent lookup finds the
            // functions of namespace plain at instantiation, although they are defined further
            // down.
            case SMALLINT: case SHORTINT: case WIDEINT: putint(p, v.i); break;
            case UINT: putuint(p, v.i); break;
            case FLOAT: putfloat(p, v.f); break;
            case TEXT: sendstring(TEXTS[v.i], p); break;
        }
    }

    template<class C> long decode(C &p)
    {
        // The sum makes the decoded values count as used and lets main compare two decoders. Wide
        // integers alone can push it far past 32 bits.
        long sum = 0;
        char text[16];
        for(const value &v : values()) switch(v.k)
        {
            case SMALLINT: case SHORTINT: case WIDEINT: sum += getint(p); break;
            case UINT: sum += getuint(p); break;
            case FLOAT: sum += long(getfloat(p)); break;
            case TEXT: getstring(text, p, sizeof(text)); sum += text[0]; break;
        }
        return sum;
    }

    // The straightforward codec: the same bytes, each value written or read
    // after one check that its largest form fits; near the end of the
    // buffer, byte by byte.
    namespace plain
    {
        // The buffer is borrowed, and len is the position for writing as well as for reading. Once
        // set, overflow is not cleared by any function here.
        struct cursor { uchar *buf; int len, maxlen; bool overflow; };

        // A byte beyond maxlen is dropped and only the flag tells of it, so len never passes
        // maxlen.
        inline void put(cursor &c, uchar b) { if(c.len < c.maxlen) c.buf[c.len++] = b; else c.overflow = true; }
        inline int get(cursor &c) { return c.len < c.maxlen ? c.buf[c.len++] : (c.overflow = true, 0); }

        inline void putint(cursor &c, int n)
        {
            uchar b[5];
            int k;
            // One byte holds -126 to 127. The bytes of -128 and -127 are 0x80 and 0x81, which mark
            // the longer forms, so those two numbers take three bytes.
            if(n < 128 && n > -127) { b[0] = uchar(n); k = 1; }
            else if(n < 0x8000 && n >= -0x8000) { b[0] = 0x80; b[1] = uchar(n); b[2] = uchar(n >> 8); k = 3; }
            else { b[0] = 0x81; memcpy(b + 1, &n, 4); k = 5; }
            // The check asks for five bytes even when k is 1, so a short value close to the end
            // takes the bytewise branch and still fits.
            if(c.maxlen - c.len >= 5) { memcpy(c.buf + c.len, b, 5 > k ? k : 5); c.len += k; }
            else for(int i = 0; i < k; i++) put(c, b[i]);
        }

        inline void putuint(cursor &c, int n)
        {
            uint u = uint(n);
            uchar b[4];
            int k = 0;
            // Seven bits per byte, lowest first, with the high bit saying that more follows: 300
            // becomes AC 02. After three such bytes the fourth carries eight plain bits, so values
            // from -2^28 to 2^28 - 1 survive the round trip.
            while(k < 3 && u >= 0x80) { b[k++] = uchar((u & 0x7F) | 0x80); u >>= 7; }
            b[k++] = uchar(u);
            if(c.maxlen - c.len >= 4) { memcpy(c.buf + c.len, b, k); c.len += k; }
            else for(int i = 0; i < k; i++) put(c, b[i]);
        }

        inline void putfloat(cursor &c, float f)
        {
            uchar b[4];
            memcpy(b, &f, 4);
            if(c.maxlen - c.len >= 4) { memcpy(c.buf + c.len, b, 4); c.len += 4; }
            else for(int i = 0; i < 4; i++) put(c, b[i]);
        }

        inline void sendstring(const char *t, cursor &c)
        {
            while(*t) putint(c, *t++);
            // The terminator is the integer 0 in its one-byte form, so "light" takes six bytes.
            putint(c, 0);
        }

        inline int getint(cursor &c)
        {
            // With five bytes left, the longest form can be read without further checks. Otherwise
            // get checks every byte.
            if(c.maxlen - c.len >= 5)
            {
                const uchar *p = c.buf + c.len;
                int v = (signed char)p[0];
                // The cast to short restores the sign: the bytes FF FF give -1, not 65535.
                if(v == -128) { c.len += 3; return short(p[1] | (p[2] << 8)); }
                if(v == -127) { c.len += 5; int w; memcpy(&w, p + 1, 4); return w; }
                c.len++;
                return v;
            }
            int v = (signed char)get(c);
            // The low byte is read in a statement of its own because the operands of | have no
            // fixed order of evaluation.
            if(v == -128) { int lo = get(c); return short(lo | (get(c) << 8)); }
            if(v == -127) { uint w = get(c); w |= uint(get(c)) << 8; w |= uint(get(c)) << 16; return int(w | (uint(get(c)) << 24)); }
            return v;
        }

        inline int getuint(cursor &c)
        {
            uint n = get(c);
            if(n & 0x80)
            {
                // Subtracting 0x80 removes the first byte's continuation bit, while the second
                // byte's own lands on bit 14 for the next test. AC 02 gives 172 + 256 - 128 = 300.
                n += (uint(get(c)) << 7) - 0x80;
                if(n & (1u << 14)) n += (uint(get(c)) << 14) - (1u << 14);
                if(n & (1u << 21)) n += (uint(get(c)) << 21) - (1u << 21);
                // Bit 28 is the top bit of the fourth byte and serves as the sign, so FF FF FF FF
                // decodes to -1.
                if(n & (1u << 28)) n |= ~0u << 28;
            }
            return int(n);
        }

        inline float getfloat(cursor &c)
        {
            // A cut-off float uses up the rest of the buffer and reads as 0.
            if(c.maxlen - c.len < 4) { c.len = c.maxlen; c.overflow = true; return 0; }
            float f;
            memcpy(&f, c.buf + c.len, 4);
            c.len += 4;
            return f;
        }

        inline void getstring(char *text, cursor &c, int len)
        {
            char *t = text, *end = text + len - 1;
            // Characters that do not fit are still read up to the terminator, so the next value
            // starts at the right byte. len must be at least 1, for the closing zero.
            for(char ch; c.len < c.maxlen && (ch = char(getint(c)));) if(t < end) *t++ = ch;
            *t = '\0';
        }
    }
}

int main()
{
    // Twelve bytes per value is an upper bound: the longest text takes 10 + 1 bytes and a number
    // at most 5.
    std::vector<uchar> encoded(size_t(NUMVALUES) * 12), out(encoded.size());
    ucharbuf first(encoded.data(), encoded.size());
    encode(first);
    // From here on both buffers have exactly the encoded size, so later runs also pass through the
    // codecs' handling of the buffer's end.
    encoded.resize(first.len);
    out.resize(first.len);

    plain::cursor check = { out.data(), 0, int(out.size()), false };
    encode(check);
    if(check.overflow || check.len != first.len || memcmp(out.data(), encoded.data(), out.size()))
    {
        size_t at = 0;
        while(at < out.size() && out[at] == encoded[at]) at++;
        fprintf(stderr, "the straightforward encoder writes other bytes (%d of %d, from byte %d: %02x %02x %02x / %02x %02x %02x)\n", check.len, first.len, int(at), out[at], out[at+1], out[at+2], encoded[at], encoded[at+1], encoded[at+2]);
        return 1;
    }
    long sum = 0;
    {
        ucharbuf p(encoded.data(), encoded.size());
        plain::cursor c = { encoded.data(), 0, int(encoded.size()), false };
        // This sum becomes the reference that the timed decoders are checked against.
        sum = decode(p);
        if(decode(c) != sum)
        {
            fprintf(stderr, "the straightforward decoder reads other values\n");
            return 1;
        }
    }
    printf("%d values in %d bytes\n", int(NUMVALUES), int(encoded.size()));

    int reps = benchratio::repetitions(9);
    benchratio::report report;
    auto plainencode = [&] {
        plain::cursor c = { out.data(), 0, int(out.size()), false };
        encode(c);
        benchmark::DoNotOptimize(c.len);
        // Makes the compiler assume the written bytes are read, so it cannot drop the stores.
        benchmark::ClobberMemory();
    };
    auto wireencode = [&] {
        ucharbuf p(out.data(), out.size());
        encode(p);
        benchmark::DoNotOptimize(p.len);
        benchmark::ClobberMemory();
    };
    // The packet is made once, large enough for everything: the figure is
    // the encoder's, not the allocator's.
    ENetPacket *packet = enet_packet_create(nullptr, out.size(), 0);
    auto packetencode = [&] {
        // Each run starts a new cursor over the same packet and overwrites the bytes of the run
        // before.
        packetbuf p(packet);
        encode(p);
        benchmark::DoNotOptimize(p.len);
        benchmark::ClobberMemory();
        if(p.overwrote() || p.len != first.len) abort();
    };
    auto plaindecode = [&] {
        plain::cursor c = { encoded.data(), 0, int(encoded.size()), false };
        // The comparison also uses the result, which keeps the decoding from being optimised away.
        if(decode(c) != sum) abort();
    };
    auto wiredecode = [&] {
        ucharbuf p(encoded.data(), encoded.size());
        if(decode(p) != sum) abort();
    };
    auto copy = [&] {
        memcpy(out.data(), encoded.data(), encoded.size());
        benchmark::ClobberMemory();
    };
    report.compare("wire_encode", reps, plainencode, wireencode, 1.0);
    report.compare("packet_encode", reps, plainencode, packetencode, 1.0);
    report.compare("wire_decode", reps, plaindecode, wiredecode, 1.0);
    report.compare("wire_encode_to_memcpy", reps, copy, wireencode, 0);
    report.compare("wire_decode_to_memcpy", reps, copy, wiredecode, 0);
    report.finish();
    // The packet has to outlive the last packetencode run, because the lambda refers to it.
    enet_packet_destroy(packet);
    return 0;
}
