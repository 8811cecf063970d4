// One DEL byte (0x7F) in a JSON text hung the server for good: the script
// library's reader never got past it. The server read it from a map's
// entities.json at load (it never became ready) and from a state-data
// change of any peer that knew the scenario, logged in or not (it spun,
// grew without bound and ignored SIGTERM). A DEL is plain text in a JSON
// string: the entity loads with it, the change is read, and the server
// answers and stops as ever. And an entities.json as Python's writer makes
// it (a byte-order mark first, every character past ASCII escaped) loads
// whole, its text reaching the players as the characters it names.
#include "serverflow.h"

#include <csignal>

using namespace serverflow;
using rawnet::bytes;

namespace
{
    enum { PING = 26, PONG = 27 };
    // The state variables by network id (their place in the class): the
    // tags of a logic entity, and a player's animation, which its own
    // client may change.
    enum { LOGIC_TAGS = 1, PLAYER_ANIMATION = 1 };
    const int MARKED = 10;

    // A small map of the test's own with one logic entity, made from the
    // map's entities.json by its script as the demo map makes its own.
    struct DelByte : ::testing::Test
    {
        testserver server;

        bool start(const std::string &tags)
        {
            return startwith("[\n[10, \"logic_entity\", {\"tags\": [\"" + tags + "\"]}]\n]\n");
        }

        bool startwith(const std::string &entities)
        {
            EXPECT_TRUE(serverprocess::makemap(server.home.path, "delbyte"));
            testsupport::writefile(server.home.file("data/base/delbyte/entities.json"), entities);
            testsupport::writefile(server.home.file("data/base/delbyte/map.lua"),
                "if SERVER then entity_store.load_entities(CAPI.readfile('./entities.json')) end\n");
            return server.start("base/delbyte.tar.gz");
        }

        void TearDown() override
        {
            if(server.process) { EXPECT_EQ(server.process->stop(SIGTERM, 10), 0) << server.output(); }
        }

        // The marked entity's state data as a player who joins is sent it,
        // or "" when it is not.
        std::string markedstate()
        {
            player p;
            EXPECT_TRUE(joined(p, server.port)) << server.output();
            std::vector<message> sync = p.entities(p.scenario);
            const message *marked = entitynotice(sync, MARKED);
            return marked ? marked->texts[1] : "";
        }

        bool answered(player &p, int value)
        {
            p.send(bytes().i(PING).i(value));
            return rawnet::pumpuntil([&] { p.peer.service(); }, [&] {
                for(const rawnet::packet &q : p.peer.on(1))
                {
                    rawnet::reader r(q.data);
                    if(r.i() == PONG && r.i() == value) return true;
                }
                return p.peer.disconnected;
            }) && !p.peer.disconnected;
        }
    };

    TEST_F(DelByte, TheMapsEntityKeepsTheByte)
    {
        ASSERT_TRUE(start("a\x7f" "b"));
        // The state data as the writer sends them: DEL escaped.
        std::string state = markedstate();
        EXPECT_NE(state.find("\"a\\u007fb\""), std::string::npos) << state << server.output();
    }

    TEST_F(DelByte, AChangeFromAPeerThatNeverLoggedInIsReadAndTheServerGoesOn)
    {
        ASSERT_TRUE(start("plain"));
        player p, other;
        ASSERT_TRUE(joined(p, server.port));
        ASSERT_TRUE(joined(other, server.port));
        // The peer learns the scenario and asks for its entities, which
        // needs no login, and then changes one.
        player peer;
        ASSERT_TRUE(peer.connect(server.port));
        peer.send(bytes().i(REQUESTCURRENTSCENARIO));
        ASSERT_TRUE(peer.waitfor(NOTIFYABOUTCURRENTSCENARIO));
        ASSERT_FALSE(peer.entities(peer.last(NOTIFYABOUTCURRENTSCENARIO)->texts[1]).empty());
        peer.send(bytes().i(STATEDATACHANGEREQUEST).i(MARKED).i(LOGIC_TAGS).s("[\"\x7f\"]"));
        EXPECT_TRUE(answered(peer, 71)) << server.output();
        EXPECT_TRUE(answered(p, 72));

        // A player's change with the byte reaches the others.
        p.send(bytes().i(STATEDATACHANGEREQUEST).i(p.uid).i(PLAYER_ANIMATION).s("[\"\x7f\"]"));
        std::string value;
        rawnet::pumpuntil([&] { other.pump(5); }, [&] {
            for(const message &m : other.all(STATEDATAUPDATE)) if(m.numbers[0] == p.uid) value = m.texts[0];
            return !value.empty();
        });
        EXPECT_EQ(value, "[\"\\u007f\"]") << server.output();
    }

    // The writer spells each byte from 0x80 up in six characters: a value
    // of 1000 such bytes arrives in 1004 but would be sent in 6004, past
    // what the clients take. It is refused where it enters, and the next
    // change goes through as ever.
    TEST_F(DelByte, AValueThatWouldBeSentLongerThanClientsTakeIsRefused)
    {
        ASSERT_TRUE(start("plain"));
        player p, other;
        ASSERT_TRUE(joined(p, server.port));
        ASSERT_TRUE(joined(other, server.port));
        p.send(bytes().i(STATEDATACHANGEREQUEST).i(p.uid).i(PLAYER_ANIMATION).s("[\"" + std::string(1000, '\x80') + "\"]"));
        p.send(bytes().i(STATEDATACHANGEREQUEST).i(p.uid).i(PLAYER_ANIMATION).s("[\"ok\"]"));
        std::string value;
        rawnet::pumpuntil([&] { other.pump(5); }, [&] {
            for(const message &m : other.all(STATEDATAUPDATE)) if(m.numbers[0] == p.uid) { value = m.texts[0]; break; }
            return !value.empty();
        });
        EXPECT_EQ(value, "[\"ok\"]") << server.output();
        EXPECT_NE(server.output().find("characters as sent to the clients; refused"), std::string::npos) << server.output();
        EXPECT_TRUE(answered(p, 73));
    }

    struct OtherWriters : DelByte {};

    TEST_F(OtherWriters, AnEntitiesFileThatPythonWroteLoadsWhole)
    {
        testsupport::tempdir dir;
        testsupport::runresult written = testsupport::shell(
            "/usr/bin/python3 -c 'import json,sys\n"
            "json.dump([[10, \"logic_entity\", {\"tags\": [\"Zo\\u00eb\", \"\\u65e5\\u672c\"]}]], "
            "open(sys.argv[1], \"w\", encoding=\"utf-8-sig\"))' " + dir.file("entities.json"));
        ASSERT_EQ(written.status, 0) << written.output;
        std::string text = testsupport::readfile(dir.file("entities.json"));
        ASSERT_EQ(text.substr(0, 3), "\xef\xbb\xbf");
        ASSERT_NE(text.find("Zo\\u00eb"), std::string::npos) << text;
        ASSERT_TRUE(startwith(text));
        std::string state = markedstate();
        EXPECT_NE(state.find("[\"Zo\xc3\xab\", \"\xe6\x97\xa5\xe6\x9c\xac\"]"), std::string::npos) << state << server.output();
        EXPECT_EQ(server.output().find("none made"), std::string::npos) << server.output();
    }
}
