// Splashes that a server sends, received by the client's real message
// handlers: whatever the peer's numbers, the splash is held to the type
// table, the particle budget and a bounded lifetime, and a sound one is
// made as asked.
#include "logictest.h"
#include "messages.h"
#include "particles.h"
#include "restore.h"

#include <climits>
#include <cmath>

namespace
{
    using namespace MessageSystem;

    // Starts each test with no live particles and a budget of 100, so the counts a test reads come
    // only from the splashes it sends.
    struct Peers : MessageTest
    {
        testsupport::restore<int> budget { maxparticles };

        void SetUp() override
        {
            MessageTest::SetUp();
            maxparticles = 100;
            particleinit();
            clearparticles();
            canemit = true;
        }

        void TearDown() override
        {
            clearparticles();
            MessageTest::TearDown();
        }

        // Packs the fields with putint in the order given and feeds them to the real handler. The
        // handler must accept the message and must not read past its end, so the list needs every
        // field it reads: here type, count, fade and three coordinates.
        static void receive(int code, std::initializer_list<int> fields)
        {
            vector<uchar> v;
            for(int f : fields) putint(v, f);
            ucharbuf p(v.getbuf(), v.length());
            EXPECT_TRUE(MessageManager::receive(code, 0, 1, p));
            EXPECT_FALSE(p.overread());
        }
    };

    TEST_F(Peers, SplashesFromTheServerAreHeldToTheTableAndTheBudget)
    {
        const int SPLASH = 1032, REGULAR = 1033;
        // The last column is the exact count expected in the spark list: 20 if the request is
        // sound, 100 if INT_MAX is cut to the budget, 0 if the type or count is refused.
        struct { const char *what; int code, type, num, fade; int spark; } cases[] =
        {
            { "as asked", SPLASH, PART_SPARK, 20, 300, 20 },
            { "regular, as asked", REGULAR, PART_SPARK, 20, 300, 20 },
            { "type below the table", SPLASH, -5, 20, 300, 0 },
            { "type past the table", SPLASH, 999, 20, 300, 0 },
            { "a count past the budget", SPLASH, PART_SPARK, INT_MAX, 300, 100 },
            { "a negative count", SPLASH, PART_SPARK, INT_MIN, 300, 0 },
            { "an endless life", SPLASH, PART_SPARK, 20, INT_MAX, 20 },
        };
        for(const auto &c : cases)
        {
            // Without this the first two cases would add up to 40 sparks, not 20.
            clearparticles();
            // Positions travel in sixteenths of a unit: 16, 32, 48 must arrive as (1, 2, 3).
            receive(c.code, { c.type, c.num, c.fade, 16, 32, 48 });
            int total = 0;
            // Summing over all types also catches a bad type that ends up in another list.
            loopi(MAXPARTYPES) total += parts[i]->count();
            EXPECT_LE(total, 100) << c.what;
            EXPECT_EQ(parts[PART_SPARK]->count(), c.spark) << c.what;
            for(int k = 0; const particle *p = parts[PART_SPARK]->particleat(k); k++)
            {
                EXPECT_EQ(p->o, vec(1, 2, 3)) << c.what;
                EXPECT_LE(p->fade, 3 * 600000) << c.what;
            }
        }
    }
}
