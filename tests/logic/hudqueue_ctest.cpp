// The HUD queue keeps its own copies of the scripts' texts until the end of
// the frame.
#include "logictest.h"
#include "client_system.h"
#include "hud_queue.h"

namespace
{
    // The scripts' strings may be gone by the time the frame is drawn, so a queue that kept only
    // the pointers would show garbage.
    TEST(HudQueue, ItemsKeepTheirOwnTextsUntilCleanedUp)
    {
        char text[] = "score: 10", tex[] = "data/hud/icon.png";
        ClientSystem::addHUDText(text, 0.5f, 0.1f, 2.0f, 0xFFFFFF);
        ClientSystem::addHUDImage(tex, 0.5f, 0.5f, 0.1f, 0.1f, 0xFF0000, 0.5f);
        ClientSystem::addHUDRect(0, 0, 1, 1, 0x000000, 0.25f);
        // Overwrites the callers' texts but spares the closing zero, so a kept pointer would read
        // as a row of # and fail the comparison.
        memset(text, '#', sizeof(text) - 1);
        memset(tex, '#', sizeof(tex) - 1);
        ASSERT_EQ(ClientSystem::queuedHUDTexts.length(), 1);
        EXPECT_STREQ(ClientSystem::queuedHUDTexts[0].text, "score: 10");
        EXPECT_STREQ(ClientSystem::queuedHUDImages[0].tex, "data/hud/icon.png");
        EXPECT_FLOAT_EQ(ClientSystem::queuedHUDRects[0].alpha, 0.25f);
        // Empties all three queues; otherwise items would pile up from frame to frame.
        ClientSystem::cleanupHUD();
        EXPECT_EQ(ClientSystem::queuedHUDTexts.length(), 0);
        EXPECT_EQ(ClientSystem::queuedHUDImages.length(), 0);
        EXPECT_EQ(ClientSystem::queuedHUDRects.length(), 0);
    }
}
