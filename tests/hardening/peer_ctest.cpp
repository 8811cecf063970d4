// The client number a server hands this client (N_INITS2C) names its
// slot from then on: a number that is no slot is refused and the client
// keeps the number it had.
#include "hardening.h"
#include "client_system.h"
#include "game.h"
#include "messages.h"
#include "message_system.h"
#include "clientsession.h"

namespace
{
    struct peer : hardening
    {
        void SetUp() override
        {
            hardening::SetUp();
            capturestdout([] { MessageSystem::MessageManager::registerAll(); });
            ClientSystem::playerNumber = 1;
        }
        void TearDown() override
        {
            ClientSystem::playerNumber = -1;
            MessageSystem::MessageManager::clear();
            hardening::TearDown();
        }

        // N_INITS2C (1022) with the client number and this protocol version.
        std::string receiveinit(int cn)
        {
            vector<uchar> bytes;
            putint(bytes, 1022);
            putint(bytes, cn);
            putint(bytes, MessageSystem::PROTOCOL_VERSION);
            ucharbuf p(bytes.getbuf(), bytes.length());
            return capturestdout([&] { MessageSystem::MessageManager::receive(getint(p), ClientSystem::playerNumber, -1, p); });
        }
    };

    TEST_F(peer, aclientnumberthatisnoslotisrefused)
    {
        for(int cn : { -1, -2, 128, INT_MAX, INT_MIN })
        {
            SCOPED_TRACE(cn);
            std::string log = receiveinit(cn);
            EXPECT_NE(log.find("is not a client number"), std::string::npos) << log;
            EXPECT_EQ(ClientSystem::playerNumber, 1);
        }
        receiveinit(127);
        EXPECT_EQ(ClientSystem::playerNumber, 127);
    }
}
