// The compact wire encoding, byte for byte: every switch between the short
// and the long forms, negative values, floats and strings at and over their
// limits, written into all three kinds of destination.
#include "cube.h"
#include "packetbuf.h"

#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

namespace
{
    // The tables below build these from brace lists, and EXPECT_EQ compares them by content, so a
    // failure shows the differing bytes.
    typedef std::vector<uchar> bytes;

    // The same value through the three destinations, which must agree.
    template<class F> bytes written(F put)
    {
        // 64 bytes must hold whatever put writes. A longer value would be cut off here and would
        // then differ from the two growing destinations.
        uchar raw[64];
        ucharbuf bounded(raw, sizeof(raw));
        put(bounded);
        bytes b(raw, raw + bounded.len);

        // Starting at 1 with a step of 1 makes a value of several bytes grow the packet while it
        // is being written.
        packetbuf grown(1, 0);
        put(grown);
        bytes g(grown.buf, grown.buf + grown.len);

        vector<uchar> appended;
        put(appended);
        bytes a(appended.getbuf(), appended.getbuf() + appended.length());

        EXPECT_EQ(b, g) << "packetbuf differs from ucharbuf";
        EXPECT_EQ(b, a) << "vector differs from ucharbuf";
        return b;
    }

    // The value is an int for the unsigned encoding too, so -1 there stands for all bits set.
    struct intcase { int value; bytes encoded; };

    TEST(WireEncoding, SignedIntegersTakeOneThreeOrFiveBytes)
    {
        // As signed bytes, 0x80 (-128) and 0x81 (-127) are markers: two or four bytes follow, low
        // byte first. One byte therefore covers only -126 to 127. 128 becomes 0x80 and then 0x0080
        // as 80 00; 32768 no longer fits 16 signed bits and becomes 0x81 and then 00 80 00 00.
        const intcase cases[] = {
            { 0, { 0x00 } },
            { 127, { 0x7F } },
            { 128, { 0x80, 0x80, 0x00 } },
            { -126, { 0x82 } },
            { -127, { 0x80, 0x81, 0xFF } },
            { -128, { 0x80, 0x80, 0xFF } },
            { 32767, { 0x80, 0xFF, 0x7F } },
            { -32768, { 0x80, 0x00, 0x80 } },
            { 32768, { 0x81, 0x00, 0x80, 0x00, 0x00 } },
            { -32769, { 0x81, 0xFF, 0x7F, 0xFF, 0xFF } },
            { INT_MAX, { 0x81, 0xFF, 0xFF, 0xFF, 0x7F } },
            { INT_MIN, { 0x81, 0x00, 0x00, 0x00, 0x80 } },
        };
        for(const intcase &c : cases)
        {
            // The lambda takes auto because written() calls it with three unrelated destination
            // types.
            bytes b = written([&](auto &p) { putint(p, c.value); });
            EXPECT_EQ(b, c.encoded) << c.value;
            ucharbuf p(b.data(), b.size());
            EXPECT_EQ(getint(p), c.value);
            // Nothing left and no overread together show that the reader took exactly the bytes
            // the writer made; one byte more or less would shift every later field of a message.
            EXPECT_EQ(p.remaining(), 0);
            EXPECT_FALSE(p.overread());
        }
    }

    TEST(WireEncoding, UnsignedIntegersTakeSevenBitsAByte)
    {
        // The low seven bits go first, and the top bit of a byte says that another follows: 128 is
        // 0x80, 0x01. The fourth byte is the last, so its top bit is data, bit 28 of the value.
        // That bit separates 268435455, ending in 0x7F, from -1, ending in 0xFF.
        const intcase cases[] = {
            { 0, { 0x00 } },
            { 127, { 0x7F } },
            { 128, { 0x80, 0x01 } },
            { 16383, { 0xFF, 0x7F } },
            { 16384, { 0x80, 0x80, 0x01 } },
            { 2097151, { 0xFF, 0xFF, 0x7F } },
            { 2097152, { 0x80, 0x80, 0x80, 0x01 } },
            { 268435455, { 0xFF, 0xFF, 0xFF, 0x7F } },
            { -1, { 0xFF, 0xFF, 0xFF, 0xFF } },
        };
        for(const intcase &c : cases)
        {
            bytes b = written([&](auto &p) { putuint(p, c.value); });
            EXPECT_EQ(b, c.encoded) << c.value;
            ucharbuf p(b.data(), b.size());
            EXPECT_EQ(getuint(p), c.value);
            EXPECT_EQ(p.remaining(), 0);
        }
    }

    TEST(WireEncoding, UnsignedValuesBeyondTwentyEightBitsLoseTheirTopBits)
    {
        // Each pair is the value written and the value read. Only bits 0 to 28 travel, and the
        // reader copies bit 28 into the bits above it. 1 << 28 has just that bit set and so comes
        // back as -(1 << 28); 0x7FFFFFFF has bits 0 to 28 all set and comes back as -1.
        const int cases[][2] = { { 1 << 28, -(1 << 28) }, { -(1 << 28), -(1 << 28) }, { 0x7FFFFFFF, -1 } };
        for(const auto &c : cases)
        {
            bytes b = written([&](auto &p) { putuint(p, c[0]); });
            ucharbuf p(b.data(), b.size());
            EXPECT_EQ(getuint(p), c[1]) << c[0];
        }
    }

    TEST(WireEncoding, FloatsAreTheirFourLittleEndianBytes)
    {
        // A NaN cannot join this list, since it compares unequal to itself and the check after
        // reading would fail.
        const float cases[] = { 0.0f, 1.0f, -2.5f, 1e-30f, 3.4e38f, INFINITY };
        for(float f : cases)
        {
            bytes b = written([&](auto &p) { putfloat(p, f); });
            uint bits;
            // Copying the bits and shifting them out gives the expected bytes without depending on
            // the byte order of the machine.
            memcpy(&bits, &f, 4);
            EXPECT_EQ(b, (bytes { uchar(bits), uchar(bits >> 8), uchar(bits >> 16), uchar(bits >> 24) })) << f;
            ucharbuf p(b.data(), b.size());
            EXPECT_EQ(getfloat(p), f);
        }
        bytes one = written([](auto &p) { putfloat(p, 1.0f); });
        EXPECT_EQ(one, (bytes { 0x00, 0x00, 0x80, 0x3F }));
    }

    TEST(WireEncoding, CutOffValuesReadAsZeroAndSetOverread)
    {
        // Nothing at all, a marker alone, a marker with one of its two bytes, and the long marker
        // with three of its four.
        const bytes cases[] = { {}, { 0x80 }, { 0x80, 0x12 }, { 0x81, 1, 2, 3 } };
        for(const bytes &c : cases)
        {
            bytes b = c;
            ucharbuf p(b.data(), b.size());
            int v = getint(p);
            EXPECT_TRUE(p.overread()) << c.size();
            // With more bytes present, part of the number has been read already, so only the
            // overread flag is checked for those.
            if(c.size() <= 1) { EXPECT_EQ(v, 0); }
        }
        // A float lacking its fourth byte reads as plain zero, not as a number made of the three
        // bytes there.
        uchar three[] = { 1, 2, 3 };
        ucharbuf p(three, 3);
        EXPECT_EQ(getfloat(p), 0.0f);
        EXPECT_TRUE(p.overread());
    }

    TEST(WireEncoding, StringsAreCharactersAsSignedBytesThenZero)
    {
        // Each character goes out as a signed integer, so 0x82 (-126) and 0xff (-1) still take one
        // byte below.
        EXPECT_EQ(written([](auto &p) { sendstring("abc", p); }), (bytes { 0x61, 0x62, 0x63, 0x00 }));
        EXPECT_EQ(written([](auto &p) { sendstring("", p); }), (bytes { 0x00 }));
        EXPECT_EQ(written([](auto &p) { sendstring(nullptr, p); }), (bytes { 0x00 })) << "an absent text is the empty one";
        // 0x80 and 0x81 are markers as single bytes, so they take three.
        EXPECT_EQ(written([](auto &p) { sendstring("\x80\x81\x82\xff", p); }),
                  (bytes { 0x80, 0x80, 0xFF, 0x80, 0x81, 0xFF, 0x82, 0xFF, 0x00 }));
    }

    // Reads one string into an array of size n and then one integer, to see
    // where the next field starts.
    static std::string readthenint(const bytes &b, size_t n, int &next, bool &whole)
    {
        bytes copy = b;
        ucharbuf p(copy.data(), copy.size());
        // The filling has no zero in it, so the terminator that ends the returned text must come
        // from getstring. n has to be at least 1 to leave room for it.
        std::vector<char> text(n, 'x');
        whole = getstring(text.data(), p, n);
        next = getint(p);
        return text.data();
    }

    TEST(WireEncoding, StringsAtAndOverTheirLimit)
    {
        // size counts the terminator: "abcd" with size 4 keeps "abc", and whole is false.
        struct stringcase { const char *text; size_t size; const char *stored; bool whole; };
        const stringcase cases[] = {
            { "abc", 4, "abc", true },       // exactly fits with its terminator
            { "abcd", 4, "abc", false },     // one over
            { "abcdef", 4, "abc", false },
            { "", 1, "", true },
            { "a", 1, "", false },
            { "\x80z", 3, "\x80z", true },   // a three-byte character counts once
        };
        for(const stringcase &c : cases)
        {
            // The integer after the string is the probe: a reader that stopped at its limit would
            // return a left-over character or the terminator instead of 1234.
            vector<uchar> v;
            sendstring(c.text, v);
            putint(v, 1234);
            bytes b(v.getbuf(), v.getbuf() + v.length());
            int next;
            bool whole;
            EXPECT_EQ(readthenint(b, c.size, next, whole), c.stored) << c.text;
            EXPECT_EQ(whole, c.whole) << c.text;
            // The rest of an over-long string is skipped, not read as fields.
            EXPECT_EQ(next, 1234) << c.text;
        }
    }

    TEST(WireEncoding, AnUnterminatedStringEndsAtTheBuffer)
    {
        // The end of the buffer serves as the terminator: the text counts as whole and no overread
        // is flagged. In the second buffer the text is also too long for size 3, so two characters
        // are kept and the rest is still consumed.
        bytes b = { 'a', 'b' };
        ucharbuf p(b.data(), b.size());
        char text[8];
        EXPECT_TRUE(getstring(text, p, sizeof(text)));
        EXPECT_STREQ(text, "ab");
        EXPECT_FALSE(p.overread());
        bytes longer = { 'a', 'b', 'c', 'd' };
        ucharbuf q(longer.data(), longer.size());
        EXPECT_FALSE(getstring(text, q, 3));
        EXPECT_STREQ(text, "ab");
        EXPECT_EQ(q.remaining(), 0);
    }

    TEST(WireEncoding, ABoundedCursorKeepsWhatFitsAndFlagsTheRest)
    {
        uchar raw[2];
        ucharbuf p(raw, sizeof(raw));
        putint(p, 200);   // 0x80 0xC8 0x00: the marker and low byte fit
        EXPECT_EQ(p.len, 2);
        EXPECT_TRUE(p.overwrote());
        EXPECT_EQ(raw[0], 0x80);
        EXPECT_EQ(raw[1], 0xC8);

        // A float needs four bytes; the three that fit are kept, and len stops at the capacity.
        uchar f[3];
        ucharbuf q(f, sizeof(f));
        putfloat(q, 1.0f);
        EXPECT_EQ(q.len, 3);
        EXPECT_TRUE(q.overwrote());
    }

    TEST(WireEncoding, APacketGrowsByItsStepAndNeverRefuses)
    {
        // 100000 is beyond 16 bits and takes five bytes, so a hundred of them make 500, far over
        // the initial 4. The reader below works on the packet's own memory, so p must outlive it.
        packetbuf p(4, 0);
        loopi(100) putint(p, 100000);
        EXPECT_EQ(p.len, 500);
        EXPECT_FALSE(p.overwrote());
        ucharbuf r(p.buf, p.len);
        loopi(100) EXPECT_EQ(getint(r), 100000);
    }

    TEST(TextFilter, ColourCodesWhiteSpaceAndLength)
    {
        // len is the most characters kept, without the terminator, so the destination needs len +
        // 1 bytes.
        struct filtercase { const char *src; bool whitespace; int len; const char *expected; };
        // A form feed is dropped with the character after it, and neither counts toward len:
        // "a\f3b c" cut at 2 gives "ab". Without whitespace, spaces go as well as tabs and line
        // ends.
        const filtercase cases[] = {
            { "a\f3b c", true, 100, "ab c" },
            { "a\f3b c", false, 100, "abc" },
            { "a\f3b c", true, 2, "ab" },
            { "tab\there\r\n", true, 100, "tab\there\r\n" },
            { "tab\there\r\n", false, 100, "tabhere" },
            { "bell\a del\x7f", true, 100, "bell del" },
            // Bytes above 0x7E are not printable text.
            { "caf\xe9 \x80\xff", true, 100, "caf " },
            // A form feed at the end takes nothing beyond the terminator.
            { "end\f", true, 100, "end" },
            { "", true, 100, "" },
            { "abc", true, 0, "" },
        };
        for(const filtercase &c : cases)
        {
            char dst[128];
            // Filled with x, the array has no zero of its own, so the comparison also proves that
            // the filter ends its text, even at length 0.
            memset(dst, 'x', sizeof(dst));
            filtertext(dst, c.src, c.whitespace, c.len);
            EXPECT_STREQ(dst, c.expected) << c.src;
        }
    }

    TEST(TextFilter, WorksInPlace)
    {
        // Source and destination may be the same array because filtering only removes characters,
        // so writing never passes reading. The length leaves out the terminator that sizeof
        // counts.
        char text[] = "\f1red\f0 and plain";
        filtertext(text, text, true, int(sizeof(text)) - 1);
        EXPECT_STREQ(text, "red and plain");
    }
}
