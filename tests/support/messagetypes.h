// The message types of a test program that plays a client: registered as
// the client registers them at its start, unless they are there (a test may
// have cleared them), and freed once the tests are done, as at the client's
// end, so the leak check at exit finds nothing of them.
#ifndef KORVEX_TEST_MESSAGETYPES_H
#define KORVEX_TEST_MESSAGETYPES_H

#include <gtest/gtest.h>

#include "message_system.h"
#include "stdoutcapture.h"

namespace messagetypes
{
    struct registry : ::testing::Environment
    {
        bool registered = false;
        void TearDown() override
        {
            if(registered) MessageSystem::MessageManager::clear();
            registered = false;
        }
    };
    inline registry *const types = static_cast<registry *>(::testing::AddGlobalTestEnvironment(new registry));

    inline void need()
    {
        enum { YOURUNIQUEID = 1004 };
        if(MessageSystem::MessageManager::find(YOURUNIQUEID)) return;
        capturestdout([] { MessageSystem::MessageManager::registerAll(); });
        types->registered = true;
    }
}

#endif
