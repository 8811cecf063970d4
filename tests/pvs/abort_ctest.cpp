// Escape pressed while the sets are made aborts the run: the workers take
// no further cell, the store is left empty and the console says so. A run
// on one thread looks for the key within its cells as well as between them.
#include "pvstest.h"
#include "pvstown.h"
#include "input.h"

namespace
{
    using namespace pvstest;

    struct aborting : pvsfixture
    {
        void escapeaborts(int threads);
    };

    void aborting::escapeaborts(int threads)
    {
        ASSERT_GT(getnumviewcells(), 0);
        SDL_Event escape;
        memset(&escape, 0, sizeof(escape));
        escape.type = SDL_KEYDOWN;
        escape.key.keysym.sym = SDLK_ESCAPE;
        // Polling for no key forgets the key polled last, so that the queued
        // press counts as one that arrived since.
        interceptkey(SDLK_UNKNOWN);
        events.add(escape);
        std::string out = generate(threads, "64");
        EXPECT_NE(out.find("genpvs aborted"), std::string::npos) << out;
        EXPECT_EQ(out.find("generated"), std::string::npos) << out;
        EXPECT_EQ(getnumviewcells(), 0);
        EXPECT_EQ(viewcells, nullptr);
        EXPECT_EQ(pvsbuf.length(), 0);
        events.setsize(0);
    }

    TEST_F(aborting, escapeabortsathreadedrun)
    {
        pvsworld::rooms().build();
        generate(1);
        escapeaborts(2);
    }

    // The town's run takes over a second, so the key is seen before its end.
    TEST_F(aborting, escapeabortsarunononethread)
    {
        pvstown::build();
        setvar("pvsleafsize", 16);
        generate(8, "64");
        escapeaborts(1);
    }
}
