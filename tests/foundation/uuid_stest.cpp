/*
 * Checks UUIDs from three sides: freshly generated ones, a known value converted both ways, and
 * malformed text. The text helper turns a uuid_t into a string for the other tests to match or
 * parse back. One test hands a generated UUID to python3's uuid module as an independent judge.
 * The last test checks the platform's random bytes directly, on large requests and an empty one.
 */
#include "cube.h"
#include "platform.h"
#include "wuuid.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace
{
    std::string text(const uuid_t u)
    {
        char buf[UUID_TEXTSIZE];
        // With the buffer full of letters, the string ends correctly only if uuid_unparse writes
        // the terminator itself.
        memset(buf, 'Z', sizeof(buf));
        uuid_unparse(u, buf);
        return buf;
    }
}

TEST(Uuid, RandomOnesAreVersion4InTheTextForm)
{
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for(int i = 0; i < 200; i++)
    {
        uuid_t u;
        ASSERT_EQ(uuid_generate(u), 0);
        std::string t = text(u);
        ASSERT_EQ(t.size(), 36u);
        EXPECT_TRUE(std::regex_match(t, form)) << t;
        seen.insert(t);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, TextFormRoundTrip)
{
    uuid_t known;
    // Multiples of 17 repeat one hex digit, 0x11 up to 0xff, so a swapped or dropped byte shows in
    // the text.
    for(int i = 0; i < 16; i++) known[i] = uchar(i * 17);
    EXPECT_EQ(text(known), "00112233-4455-6677-8899-aabbccddeeff");

    uuid_t back;
    ASSERT_EQ(uuid_parse("00112233-4455-6677-8899-AABBCCDDEEFF", back), 0);
    EXPECT_EQ(memcmp(known, back, sizeof(uuid_t)), 0);

    for(int i = 0; i < 20; i++)
    {
        uuid_t u, v;
        ASSERT_EQ(uuid_generate(u), 0);
        ASSERT_EQ(uuid_parse(text(u).c_str(), v), 0);
        EXPECT_EQ(memcmp(u, v, sizeof(uuid_t)), 0);
    }
}

TEST(Uuid, MalformedTextIsRefused)
{
    const char *bad[] = {
        "",
        "00112233-4455-6677-8899-aabbccddeef",
        "00112233-4455-6677-8899-aabbccddeeff0",
        "001122334-455-6677-8899-aabbccddeeff",
        "00112233-4455-6677-8899_aabbccddeeff",
        "00112233-4455-6677-8899-aabbccddeefg",
        "0x112233-4455-6677-8899-aabbccddeeff",
        "{0112233-4455-6677-8899-aabbccddeef}",
        "00112233445566778899aabbccddeeff----",
        nullptr,
    };
    for(const char *t : bad)
    {
        SCOPED_TRACE(t ? t : "(null)");
        uuid_t u;
        // The marker shows that a refused text leaves the output untouched, even when its first
        // digits were valid.
        memset(u, 0x5a, sizeof(u));
        EXPECT_EQ(uuid_parse(t, u), -1);
        for(int i = 0; i < 16; i++) EXPECT_EQ(u[i], 0x5a);
    }
}

TEST(Uuid, PythonAcceptsWhatWeMake)
{
    uuid_t u;
    ASSERT_EQ(uuid_generate(u), 0);
    std::string t = text(u);
    testsupport::runresult r = testsupport::run({"python3", "-c",
        "import uuid,sys; u = uuid.UUID(sys.argv[1]); print(u.version, u.variant == uuid.RFC_4122, str(u) == sys.argv[1])",
        t});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "4 True True\n");
}

TEST(RandomBytes, FillsLargeBuffersToTheEnd)
{
    // Big requests come back in pieces; the last bytes must be filled too.
    std::vector<unsigned char> a(1 << 22, 0), b(1 << 22, 0);
    ASSERT_TRUE(platform::randombytes(a.data(), a.size()));
    ASSERT_TRUE(platform::randombytes(b.data(), b.size()));
    int zeros = 0;
    for(size_t i = a.size() - 64; i < a.size(); i++) zeros += a[i] == 0;
    // Random data has about 64 / 256 = 0.25 zero bytes here, while an unfilled tail would have 64.
    EXPECT_LT(zeros, 8);
    EXPECT_NE(a, b);
    EXPECT_TRUE(platform::randombytes(a.data(), 0));
}
