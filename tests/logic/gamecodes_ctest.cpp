// The game stream's size table and the server's vetting of client codes.
#include "gamecodes.h"
#include "clientinfo.h"
#include "editor.h"
#include "stdoutcapture.h"
#include "playerlogin.h"

#include <gtest/gtest.h>


namespace
{
    // Codes inside the table give their size; one that is negative, past the end or without an
    // entry gives -1. N_CLIPBOARD shows that being below NUMSV is not enough: it is code 50 of 99
    // and still has no size.
    TEST(GameStream, SizeTableLookups)
    {
        const int cases[][2] = {
            { N_CONNECT, 0 }, { N_POS, 0 }, { N_PING, 2 }, { N_SERVINFO, 5 }, { N_SPAWNSTATE, 14 },
            { N_REPLACE, 17 }, { N_EDITVAR, 0 }, { N_SWITCHTEAM, 0 }, { N_SWITCHMODEL, 2 },
            { N_CLIPBOARD, -1 }, { NUMSV, -1 }, { 1001, -1 }, { -1, -1 }, { 1000, -1 },
        };
        for(const auto &c : cases) EXPECT_EQ(server::msgsizelookup(c[0]), c[1]) << c[0];
        EXPECT_EQ(NUMSV, 99);
        EXPECT_EQ(N_CLIPBOARD, 50);
        // Counts the codes that have a size, looking well beyond NUMSV so that a stray entry at
        // 1001 or higher would show. 99 codes less N_CLIPBOARD leave 98.
        int present = 0;
        for(int code = 0; code < 2000; code++) if(server::msgsizelookup(code) >= 0) present++;
        EXPECT_EQ(present, 98);
    }

    // Every code's size, in code order: a wrong size would make the server
    // relay a message cut short or swallow the next one.
    TEST(GameStream, EveryCodeHasItsSize)
    {
        // The position is the code, so a code inserted in the middle shifts all that follow. An
        // array initialised with too few numbers is filled up with 0, which makes a forgotten last
        // entry look like a message of size 0.
        const int sizes[NUMSV] = {
            0, 5, 2, 0, 0, 0, 2, 2, 0, 0,       // 0..9
            1, 4, 6, 7, 9, 1, 14, 3, 2, 2,      // 10..19
            1, 0, 0, 2, 2, 3, 2, 2, 2, 2,       // 20..29
            1, 1, 0, 0, 0, 2, 11, 16, 16, 16,   // 30..39
            14, 14, 14, 15, 17, 14, 1, 2, 1, 0, // 40..49
            -1, 0, 2, 2, 1, 3, 3, 0, 0, 0,      // 50..59
            0, 0, 1, 6, 2, 1, 0, 2, 0, 3,       // 60..69
            2, 1, 2, 2, 3, 4, 3, 1, 6, 6,       // 70..79
            6, 0, 0, 0, 0, 0, 0, 2, 2, 1,       // 80..89
            0, 2, 2, 2, 0, 1, 0, 2, 0,          // 90..98
        };
        for(int code = 0; code < NUMSV; code++) EXPECT_EQ(server::msgsizelookup(code), sizes[code]) << code;
    }

    TEST(GameStream, ServerOnlyCodesAreRefusedFromRemoteClients)
    {
        // Each code is tried twice: from a remote client it becomes -1 and is reported on standard
        // output, from a client marked local it comes back unchanged.
        const int serveronly[] = { 1, 3, 2, 30, 32, 12, 13, 14, 11, 16, 18, 25, 23, 29, 7, 55, 27, 34, 61, 60,
                                   63, 64, 66, 68, 69, 49, 78, 79, 74, 75, 76, 82, 84, 90 };
        server::clientinfo remote, local;
        local.local = true;
        for(int code : serveronly)
        {
            std::string out = capturestdout([&] { EXPECT_EQ(server::checktype(code, &remote), -1) << code; });
            EXPECT_NE(out.find("checktype has decided to return -1 for " + std::to_string(code)), std::string::npos);
            EXPECT_EQ(server::checktype(code, &local), code);
        }
        // Without a client there is nobody to vet or to count for, and the code passes.
        EXPECT_EQ(server::checktype(N_PONG, nullptr), N_PONG);
        EXPECT_EQ(remote.overflow, 0) << "refused codes are not counted";
    }

    // The 199 texts of the loop are let through and counted; the next message, of whatever code,
    // gives -2. Setting the counter to 0 starts a new period, and the same code passes again.
    TEST(GameStream, TheTwoHundredthMessageOfAPeriodOverflows)
    {
        server::clientinfo ci;
        for(int i = 1; i < 200; i++) ASSERT_EQ(server::checktype(N_TEXT, &ci), N_TEXT) << i;
        EXPECT_EQ(server::checktype(1012, &ci), -2);
        ci.overflow = 0;
        EXPECT_EQ(server::checktype(1012, &ci), 1012);
    }

    // A link that held positions back hands them over at once; each
    // replaces the one before, so however many come, none overflows.
    TEST(GameStream, PositionsHandedOverAtOnceDoNotOverflow)
    {
        server::clientinfo ci;
        for(int i = 0; i < 1000; i++) ASSERT_EQ(server::checktype(N_POS, &ci), N_POS) << i;
        EXPECT_EQ(ci.overflow, 0);
    }

    // Needs a real login, since edit mode is entered through the session. edittoggle returns the
    // mode it leads to: true on the way in, false on the way out.
    TEST(GameStream, EditCodesAreNotCountedInEditMode)
    {
        playerlogin::session player;
        ASSERT_TRUE(player.login());
        ASSERT_TRUE(player.edittoggle());
        server::clientinfo ci;
        testing::internal::CaptureStdout();
        // N_SENDMAP lies among them but stays the server's own.
        for(int code = N_EDITENT; code <= N_EDITVAR; code++)
            EXPECT_EQ(server::checktype(code, &ci), code == N_SENDMAP ? -1 : code) << code;
        EXPECT_EQ(ci.overflow, 0);
        // The counter is still 0 after the whole range of edit codes, so this ping makes it 1.
        // N_EDITF, sent once edit mode is left, counts like other codes and makes it 2.
        EXPECT_EQ(server::checktype(N_PING, &ci), N_PING);
        EXPECT_EQ(ci.overflow, 1) << "other codes still count";
        EXPECT_FALSE(player.edittoggle());
        EXPECT_EQ(server::checktype(N_EDITF, &ci), N_EDITF);
        EXPECT_EQ(ci.overflow, 2);
        testing::internal::GetCapturedStdout();
    }
}
