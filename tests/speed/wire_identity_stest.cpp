// The bounded cursor's one-check forms of the wire codec against its
// byte-by-byte forms (the growing byte vector's encoders and the cursor's
// edge readers, which check every byte): the same bytes, the same length
// and the same flags for every boundary value at every room left, and the
// same values read back from every cut of a long mixed stream.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "wire.h"

namespace
{
    const int INTS[] = { 0, 1, -1, 126, 127, 128, -126, -127, -128, -129, 255, 256, 0x7FFF, 0x8000, -0x8000, -0x8001,
                         (1 << 7) - 1, 1 << 7, (1 << 14) - 1, 1 << 14, (1 << 21) - 1, 1 << 21, (1 << 28) - 1, 1 << 28,
                         0x12345678, INT_MAX, INT_MIN, -2, -(1 << 21), -(1 << 28) };
    const float FLOATS[] = { 0.0f, -0.0f, 1.5f, -3.25e7f, 1e-40f, INFINITY, -INFINITY, NAN };

    enum form { SIGNED, UNSIGNED, FLOAT };

    void encodeplain(std::vector<uchar> &out, form f, int n, float x)
    {
        vector<uchar> v;
        if(f == SIGNED) putint(v, n);
        else if(f == UNSIGNED) putuint(v, n);
        else putfloat(v, x);
        out.assign(v.getbuf(), v.getbuf() + v.length());
    }

    void encodecursor(ucharbuf &p, form f, int n, float x)
    {
        if(f == SIGNED) putint(p, n);
        else if(f == UNSIGNED) putuint(p, n);
        else putfloat(p, x);
    }

    // room: bytes left in the cursor after a prefix of two bytes.
    void checkwrite(form f, int n, float x)
    {
        std::vector<uchar> plain;
        encodeplain(plain, f, n, x);
        for(int room = 0; room <= 8; room++)
        {
            uchar buf[16];
            memset(buf, 0xEE, sizeof(buf));
            ucharbuf p(buf, 2 + room);
            p.len = 2;
            encodecursor(p, f, n, x);
            int fits = std::min(room, int(plain.size()));
            ASSERT_EQ(p.len, 2 + fits) << "form " << f << " value " << n << " room " << room;
            EXPECT_EQ(memcmp(buf + 2, plain.data(), fits), 0) << "form " << f << " value " << n << " room " << room;
            EXPECT_EQ(bool(p.flags & ucharbuf::OVERWROTE), fits < int(plain.size())) << n << " room " << room;
            EXPECT_EQ(buf[0], 0xEE);
            EXPECT_EQ(buf[2 + room], 0xEE) << "nothing is stored past the cursor's end";
        }
    }

    TEST(wireidentity, everyBoundaryValueWritesTheSameBytesAtEveryRoom)
    {
        for(int n : INTS)
        {
            checkwrite(SIGNED, n, 0);
            checkwrite(UNSIGNED, n, 0);
        }
        for(float x : FLOATS) checkwrite(FLOAT, 0, x);
        for(int c = -128; c < 128; c++) checkwrite(SIGNED, c, 0);
    }

    // A long stream of every form, read at every cut by the one-check
    // readers and by the edge readers, value for value.
    TEST(wireidentity, readsGiveTheEdgeReadersValuesLengthsAndFlags)
    {
        vector<uchar> stream;
        std::vector<form> forms;
        unsigned seed = 11;
        for(int i = 0; i < 4000; i++)
        {
            seed = seed * 1103515245 + 12345;
            form f = form((seed >> 20) % 3);
            int n = i < 60 ? INTS[i % (sizeof(INTS) / sizeof(INTS[0]))] : int(seed) >> ((seed >> 8) % 31);
            if(f == SIGNED) putint(stream, n);
            else if(f == UNSIGNED) putuint(stream, n);
            else putfloat(stream, FLOATS[n & 7]);
            forms.push_back(f);
        }
        // Garbage as well: every byte value as the first of a form.
        for(int b = 0; b < 256; b++) { stream.add(uchar(b)); stream.add(uchar(~b)); forms.push_back(form(b % 3)); }
        for(int cut : { stream.length(), stream.length() - 1, stream.length() - 3, stream.length() / 2 + 1 })
        {
            ucharbuf fast(stream.getbuf(), cut), edge(stream.getbuf(), cut);
            for(form f : forms)
            {
                if(f == SIGNED) ASSERT_EQ(getint(fast), wire::getintedge(edge));
                else if(f == UNSIGNED) ASSERT_EQ(getuint(fast), wire::getuintedge(edge));
                else
                {
                    float a = getfloat(fast), b = wire::getfloatedge(edge);
                    ASSERT_EQ(memcmp(&a, &b, 4), 0);
                }
                ASSERT_EQ(fast.len, edge.len) << "cut " << cut;
                ASSERT_EQ(fast.flags, edge.flags) << "cut " << cut;
            }
        }
    }
}
