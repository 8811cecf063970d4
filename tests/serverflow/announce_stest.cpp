// Players who have the map's entities are told at once of every entity
// made or removed afterwards: a player who joins later, and what an editor
// creates or removes. A player who has not asked yet is told nothing: it
// gets everything when it asks.
#include "serverflow.h"

using namespace serverflow;
using rawnet::bytes;

namespace
{
    struct Announcements : demoserver
    {
        // The notifications of an entity a player received so far.
        static int notices(const player &p, int uid)
        {
            int n = 0;
            for(const message &m : p.got) if(entitynotice({ m }, uid)) n++;
            return n;
        }

        static int removals(const player &p, int uid)
        {
            int n = 0;
            for(const message &m : p.all(LOGICENTITYREMOVAL)) if(m.numbers[0] == uid) n++;
            return n;
        }
    };

    TEST_F(Announcements, APlayerWhoJoinsLaterIsSentToThoseInTheGame)
    {
        player a, b;
        ASSERT_TRUE(joined(a, port));
        ASSERT_TRUE(b.connect(port));
        ASSERT_TRUE(b.login());
        a.pump(300);
        EXPECT_EQ(notices(a, b.uid), 1) << "a has the map: b's character is sent to it once";
        EXPECT_EQ(notices(b, b.uid), 0) << "b has not asked for the entities yet";
        std::vector<message> all = b.entities(b.scenario);
        EXPECT_NE(entitynotice(all, a.uid), nullptr);
        EXPECT_NE(entitynotice(all, b.uid), nullptr);
    }

    // The editor on this machine (an administrator) creates a light and
    // removes it: both players see both at once.
    TEST_F(Announcements, WhatAnEditorCreatesOrRemovesReachesEveryPlayer)
    {
        player editor, other;
        ASSERT_TRUE(joined(editor, port));
        ASSERT_TRUE(joined(other, port));
        editor.pump(200);
        std::vector<int> before = entityuids(other.got);
        editor.send(bytes().i(NEWENTITYREQUEST).s("light").i(512 * 16).i(520 * 16).i(528 * 16).s("{}"));
        ASSERT_TRUE(other.waitfor(EXTENTCOMPLETENOTIFICATION));
        editor.pump(300);
        int light = -1;
        for(int uid : entityuids(other.got))
            if(std::find(before.begin(), before.end(), uid) == before.end()) light = uid;
        ASSERT_GE(light, 0) << "the other player was sent the new light";
        EXPECT_EQ(notices(editor, light), 1) << "the editor sees what it made";
        EXPECT_EQ(other.last(EXTENTCOMPLETENOTIFICATION)->texts[0], "light");

        editor.send(bytes().i(REQUESTLOGICENTITYREMOVAL).i(light));
        ASSERT_TRUE(other.waitfor(LOGICENTITYREMOVAL));
        editor.pump(300);
        EXPECT_EQ(removals(other, light), 1);
        EXPECT_EQ(removals(editor, light), 1);
        EXPECT_EQ(entitynotice(other.entities(other.scenario), light), nullptr) << "gone from the server too";
    }
}
