// Every script function that sends to clients takes its recipient from the
// script: a number past the last client slot once made the recipient walk
// count past INT_MAX, spinning for ever. Such numbers are refused where
// they enter; -1 (everyone) and real slots still send.
#include "hardening.h"
#include "outbox.h"

namespace
{
    // Each send with its recipient left as %s.
    const char *const SENDS[] =
    {
        "CAPI.le_removal(%s, 1)",
        "CAPI.le_notification_complete(%s, 0, 1, 'c', '{}')",
        "CAPI.extent_notification_complete(%s, 1, 'c', '{}', 0, 0, 0, 0, 0, 0, 0)",
        "CAPI.notify_numents(%s, 3)",
        "CAPI.particle_splash_toclients(%s, 0, 1, 1, 0, 0, 0)",
        "CAPI.particle_regularsplash_toclients(%s, 0, 1, 1, 0, 0, 0)",
        "CAPI.personal_servmsg(%s, 't', 'c')",
        "CAPI.sound_toclients_byname(%s, 0, 0, 0, 'snd', -1)",
        "CAPI.statedata_update(%s, 1, 2, 'v', -1)",
        "CAPI.statedata_update_unreliable(%s, 1, 2, 'v', -1)",
    };

    // The server holds at most 128 peers: slots 0 to 127.
    const char *const BADRECIPIENTS[] = { "2^31 - 1", "2^31 - 2", "128", "-2", "-2^31" };

    std::string call(const char *send, const char *cn)
    {
        char code[256];
        snprintf(code, sizeof(code), send, cn);
        return code;
    }

    struct recipients : hardening
    {
        void SetUp() override
        {
            hardening::SetUp();
            sendtap::clear();
            sendtap::recording = true;
            sendtap::numclients = 2;
        }
        void TearDown() override
        {
            sendtap::clear();
            sendtap::recording = false;
            sendtap::numclients = 0;
            hardening::TearDown();
        }
    };

    TEST_F(recipients, numbersbeyondtheslotsarerefusedwithoutsending)
    {
        for(const char *send : SENDS) for(const char *cn : BADRECIPIENTS)
        {
            std::string code = call(send, cn);
            SCOPED_TRACE(code);
            // A walk that never ends must not take the test with it.
            ASSERT_TRUE(childprocess::completes([&] { lua::engine.exec_discard(code.c_str(), false); }, 10))
                << "the send did not return";
            sendtap::clear();
            printed.clear();
            EXPECT_EQ(eval(code), "");
            EXPECT_EQ(sendtap::outbox.length(), 0);
            EXPECT_NE(printed.find("is not a client number"), std::string::npos) << printed;
        }
    }

    TEST_F(recipients, realslotsandeveryonestillreceive)
    {
        for(const char *send : SENDS)
        {
            SCOPED_TRACE(send);
            sendtap::clear();
            eval(call(send, "1"));
            ASSERT_EQ(sendtap::outbox.length(), 1);
            EXPECT_EQ(sendtap::outbox[0]->cn, 1);
            sendtap::clear();
            eval(call(send, "-1"));
            // statedata updates leave out their originating client (-1: none).
            EXPECT_EQ(sendtap::outbox.length(), 2);
        }
    }
}
