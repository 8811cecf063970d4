// The console's scroll functions take a line count from scripts; the count
// -2^31 has no positive counterpart, and negating it was undefined (the
// sanitizer build aborted). The extreme counts scroll to the ends.
#include "hardening.h"
#include "console.h"

namespace
{
    struct conskip : hardening
    {
        void SetUp() override
        {
            hardening::SetUp();
            clearconsole();
            capturestdout([] { loopi(20) conoutf("line %d", i); });
        }
        void TearDown() override
        {
            clearconsole();
            ::conskip = ::miniconskip = 0;
            hardening::TearDown();
        }
    };

    TEST_F(conskip, extremecountsscrolltotheends)
    {
        ASSERT_EQ(conlines.length(), 20);
        struct { const char *function; int &skip; } scrolls[] = { { "conskip", ::conskip }, { "miniconskip", ::miniconskip } };
        for(auto &s : scrolls)
        {
            SCOPED_TRACE(s.function);
            s.skip = 5;
            eval(std::string("CAPI.") + s.function + "(-2^31)");
            EXPECT_EQ(s.skip, 0) << "towards the newest line, as far as it goes";
            eval(std::string("CAPI.") + s.function + "(2^31 - 1)");
            EXPECT_EQ(s.skip, 19) << "towards the oldest line, as far as it goes";
            eval(std::string("CAPI.") + s.function + "(-(2^31 - 1))");
            EXPECT_EQ(s.skip, 0);
        }
    }
}
