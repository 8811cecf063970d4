// The client against a fake server of the tests' own that speaks the byte
// layout: the protocol check, the login and scenario flow up to the request
// for the scenario's entities, the pacing of what the client sends, and an
// attempt where nothing listens.
#include "rawpeer.h"
#include "nettest.h"
#include "childprocess.h"
#include "client_system.h"
#include "clientqueue.h"
#include "console.h"
#include "editor.h"
#include "kx_lua.h"
#include "message_system.h"
#include "netclient.h"
#include "octa.h"
#include "stdoutcapture.h"
#include "testsupport.h"
#include "world.h"
#include "worldio.h"
#include "gameprotocol.h"
#include "scriptrun.h"
#include "clientsession.h"

#include <chrono>

using namespace nettest;
using rawnet::bytes;
using rawnet::reader;

namespace
{
    enum { YOURUNIQUEID = 1004, NOTIFYABOUTSCENARIO = 1008, STATEDATAUPDATE = 1011, LOGICENTITYCOMPLETE = 1018,
           REQUESTPRIVATEEDIT = 1034, FLIP = 40 };

    bool consolehas(const std::string &text)
    {
        loopv(conlines) if(std::string(conlines[i].line).find(text) != std::string::npos) return true;
        return false;
    }

    int countconsole(const std::string &text)
    {
        int n = 0;
        loopv(conlines) if(std::string(conlines[i].line).find(text) != std::string::npos) n++;
        return n;
    }

    // One message the client sent: its code and, for the codes it sends
    // here, its fields.
    struct sentmessage
    {
        int code;
        std::vector<int> numbers;
        std::string text;
    };

    // The client's messages packets split into messages by the layout of
    // the codes it sends to a server in this flow.
    std::vector<sentmessage> messagesof(const std::vector<rawnet::packet> &packets)
    {
        std::vector<sentmessage> all;
        for(const rawnet::packet &p : packets)
        {
            if(p.chan != 1) continue;
            reader r(p.data);
            while(!r.done() && !r.overread)
            {
                sentmessage m { r.i(), {}, "" };
                switch(m.code)
                {
                    case PING: case FROMAI: m.numbers.push_back(r.i()); break;
                    // An edit's selection and its arguments.
                    case EDITF: for(int i = 0; i < 15; i++) m.numbers.push_back(r.i()); break;
                    case FLIP: for(int i = 0; i < 13; i++) m.numbers.push_back(r.i()); break;
                    case ACTIVEENTITIESREQUEST: m.text = r.s(); break;
                    case LOGINREQUEST: case REQUESTCURRENTSCENARIO: case REQUESTPRIVATEEDIT: break;
                    default: ADD_FAILURE() << "the client sent code " << m.code; return all;
                }
                all.push_back(m);
            }
        }
        return all;
    }

    bool hascode(const std::vector<sentmessage> &messages, int code)
    {
        for(const sentmessage &m : messages) if(m.code == code) return true;
        return false;
    }

    struct ClientConnection : ::testing::Test
    {
        rawnet::fakeserver fake;
        testsupport::tempdir home;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        int savedlevel = logger::current_level;

        void SetUp() override
        {
            logger::current_level = logger::ERROR;
            ASSERT_TRUE(fake.host);
            capturestdout([] {
                lua::engine.create();
                static bool registered = false;
                if(!registered) MessageSystem::MessageManager::registerAll();
                registered = true;
            });
            if(!game::player1) game::initclient();
            clearconsole();
            sethomedir(home.path.c_str());
            tick();
        }

        void TearDown() override
        {
            capturestdout([] {
                disconnect(false, true);
                abortconnect();
            });
            game::messages.setsize(0);
            game::lastc2s = -1000;
            clearconsole();
            homedir[0] = '\0';
            logger::current_level = savedlevel;
        }

        // The frame clock follows real time, as the main loop's does.
        void tick()
        {
            int now = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()) + 1;
            curtime = now - totalmillis;
            lastmillis = totalmillis = now;
        }

        // One client frame's network part, and the fake server's service.
        void frame()
        {
            tick();
            capturestdout([] { game::updateworld(); });
            fake.service();
        }

        bool frameuntil(const std::function<bool()> &done, int timeout = 3000)
        {
            return rawnet::pumpuntil([&] { frame(); }, done, timeout);
        }

        void connected()
        {
            capturestdout([&] { ClientSystem::connect("127.0.0.1", fake.port); });
            ASSERT_TRUE(frameuntil([&] { return fake.connected && isconnected(false); }));
            EXPECT_TRUE(consolehas("connected to server"));
        }

        void greet(int cn, int version)
        {
            fake.send(1, bytes().i(INITS2C).i(cn).i(version));
        }
    };
}

// A greeting the client cannot play with ends the connection at once,
// rather than leaving it connected and never logged in.
TEST_F(ClientConnection, AGreetingItCannotPlayWithIsReportedAndEndsTheConnection)
{
    struct greetingcase { int cn, version; const char *said; };
    const greetingcase cases[] = {
        { 0, 1000, "You are using a different network protocol (you: 1001, server: 1000)" },
        { 128, 1001, "The server gave an impossible client number (128); disconnecting" },
        { -1, 1001, "The server gave an impossible client number (-1); disconnecting" },
    };
    for(const greetingcase &c : cases)
    {
        SCOPED_TRACE(c.said);
        fake.disconnected = false;
        fake.received.clear();
        clearconsole();
        connected();
        greet(c.cn, c.version);
        ASSERT_TRUE(frameuntil([&] { return fake.disconnected; }));
        EXPECT_TRUE(consolehas(c.said));
        EXPECT_FALSE(isconnected(true));
        EXPECT_FALSE(hascode(messagesof(fake.received), LOGINREQUEST));
    }
}

TEST_F(ClientConnection, LogsInAndAsksForTheEntitiesOfTheAnnouncedScenario)
{
    capturestdout([] {
        emptymap(10, true, nullptr, false);
        save_world("base/nettest/map");
    });
    connected();
    greet(3, 1001);
    ASSERT_TRUE(frameuntil([&] { return hascode(messagesof(fake.received), LOGINREQUEST); }));
    EXPECT_EQ(game::player1->clientnum, 3);
    EXPECT_EQ(ClientSystem::playerNumber, 3);
    EXPECT_FALSE(hascode(messagesof(fake.received), REQUESTCURRENTSCENARIO));

    fake.send(1, bytes().i(YOURUNIQUEID).i(77).i(LOGINRESPONSE).i(1).i(0));
    ASSERT_TRUE(frameuntil([&] { return hascode(messagesof(fake.received), REQUESTCURRENTSCENARIO); }));
    EXPECT_TRUE(ClientSystem::loggedIn);
    EXPECT_EQ(ClientSystem::uniqueId, 77);
    EXPECT_TRUE(consolehas("Login was successful."));

    const std::string code = "0f8fad5b-d9cb-469f-a165-70867728950e";
    fake.send(1, bytes().i(NOTIFYABOUTSCENARIO).s("base/nettest.tar.gz").s(code));
    ASSERT_TRUE(frameuntil([&] { return hascode(messagesof(fake.received), ACTIVEENTITIESREQUEST); }));
    std::vector<std::string> requested;
    for(const sentmessage &m : messagesof(fake.received)) if(m.code == ACTIVEENTITIESREQUEST) requested.push_back(m.text);
    EXPECT_EQ(requested, std::vector<std::string>{ code });
    EXPECT_TRUE(hascode(messagesof(fake.received), REQUESTPRIVATEEDIT));
    EXPECT_FALSE(fake.disconnected);
}

TEST_F(ClientConnection, AScenarioOnAMapThatDoesNotLoadEndsTheConnection)
{
    connected();
    greet(0, 1001);
    fake.send(1, bytes().i(LOGINRESPONSE).i(1).i(0));
    ASSERT_TRUE(frameuntil([&] { return hascode(messagesof(fake.received), REQUESTCURRENTSCENARIO); }));
    struct { const char *id; } cases[] = { { "base/nosuchmap.tar.gz" }, { "../../etc/passwd" } };
    for(auto &c : cases)
    {
        SCOPED_TRACE(c.id);
        if(!isconnected(false))
        {
            fake.disconnected = false;
            connected();
            greet(0, 1001);
        }
        fake.send(1, bytes().i(NOTIFYABOUTSCENARIO).s(c.id).s("code"));
        ASSERT_TRUE(frameuntil([&] { return fake.disconnected; }));
        EXPECT_TRUE(consolehas("Could not start the map"));
        EXPECT_FALSE(isconnected(true));
    }
}

// One messages packet per 33 ms of the clock at most, empty or not, and a
// ping in it when more than 250 ms passed since the last one.
TEST_F(ClientConnection, SendsOneMessagesPacketPerPeriodAndPingsAtTheirInterval)
{
    connected();
    greet(0, 1001);
    ASSERT_TRUE(frameuntil([&] { return hascode(messagesof(fake.received), LOGINREQUEST); }));
    fake.received.clear();
    int first = totalmillis;
    frameuntil([] { return false; }, 1000);
    // Whatever is still on its way arrives; the client sends no more.
    int last = totalmillis;
    rawnet::pumpuntil([&] { fake.service(); }, [] { return false; }, 100);
    int packets = 0;
    for(const rawnet::packet &p : fake.received) if(p.chan == 1) packets++;
    EXPECT_LE(packets, (last - first) / 33 + 1);
    EXPECT_GE(packets, (last - first) / 33 / 2);
    std::vector<int> pings;
    for(const sentmessage &m : messagesof(fake.received)) if(m.code == PING) pings.push_back(m.numbers[0]);
    ASSERT_GE(pings.size(), 2u);
    for(size_t i = 1; i < pings.size(); i++) EXPECT_GT(pings[i] - pings[i - 1], 250);
    EXPECT_LE(int(pings.size()), (last - first) / 250 + 1);
}

// A burst of edits (a script's loop, a run of undos) is spread over packets
// that the server takes whole: none holds more than a quarter of the
// messages a period takes from a client, and edits go only as fast as the
// server's edit allowance earns what they cost; every edit arrives, in
// order. As it was found, 256 of them in one packet ended the session.
TEST_F(ClientConnection, ABurstOfEditsIsSpreadOverPacketsTheServerTakesWhole)
{
    capturestdout([] { emptymap(10, true, nullptr, false); });
    connected();
    greet(0, 1001);
    ASSERT_TRUE(frameuntil([&] { return hascode(messagesof(fake.received), LOGINREQUEST); }));
    fake.received.clear();
    auto cell = [](int x, int y, int z, int grid, int size) {
        selinfo s;
        s.o = ivec(x, y, z);
        s.s = ivec(size, size, size);
        s.grid = grid;
        s.orient = O_TOP;
        s.cxs = s.cys = 2 * size;
        return s;
    };
    for(int i = 0; i < 256; i++) game::queueedit(cell(64 * (i % 16), 64 * (i / 16), 448, 64, 1), EDIT_FACE, -1, 1, 0);
    // The largest edits: the first two pass at once, each later one when
    // the allowance has earned what the one before it took.
    const int flips = 8;
    int64_t cost = replaycost(EDIT_FLIP, cell(0, 0, 0, 1, 24), 0, 0, 0);
    ASSERT_GT(cost, MAXEDITCUBES / 2);
    ASSERT_LE(cost, MAXEDITCUBES);
    for(int i = 0; i < flips; i++) game::queueedit(cell(0, 0, 0, 1, 24), EDIT_FLIP, 0, 0, 0);

    auto count = [&](int code) {
        int n = 0;
        for(const sentmessage &m : messagesof(fake.received)) if(m.code == code) n++;
        return n;
    };
    int firstflip = -1, lastflip = -1;
    ASSERT_TRUE(frameuntil([&] {
        int n = count(FLIP);
        if(n && firstflip < 0) firstflip = totalmillis;
        if(n == flips) lastflip = totalmillis;
        return n == flips;
    }, 10000)) << count(EDITF) << " cube edits and " << count(FLIP) << " flips arrived";
    EXPECT_GE(lastflip - firstflip, (flips - 2) * 133 * 9 / 10) << "faster than the allowance earns";

    std::vector<int> xs, ys;
    for(const rawnet::packet &p : fake.received)
    {
        if(p.chan != 1) continue;
        std::vector<sentmessage> in = messagesof({ p });
        EXPECT_LE(in.size(), 51u) << "a packet of more messages than a period takes";
        for(const sentmessage &m : in) if(m.code == EDITF)
        {
            xs.push_back(m.numbers[0]);
            ys.push_back(m.numbers[1]);
        }
    }
    ASSERT_EQ(xs.size(), 256u);
    for(int i = 0; i < 256; i++)
    {
        EXPECT_EQ(xs[i], 64 * (i % 16)) << i;
        EXPECT_EQ(ys[i], 64 * (i / 16)) << i;
    }
    EXPECT_FALSE(fake.disconnected);
}

// The attempt reports its progress at each 3-second boundary of the clock
// and gives up at the fourth.
TEST_F(ClientConnection, AnAttemptWhereNothingListensGivesUpAfterItsReports)
{
    int port = rawnet::freeport();
    totalmillis = 2999;
    capturestdout([&] { connectserv("127.0.0.1", port, ""); });
    ASSERT_TRUE(isconnected(true));
    const int frames[] = { 2999, 3000, 5999, 6000, 9000, 11999 };
    for(int t : frames)
    {
        totalmillis = t;
        capturestdout([] { gets2c(); });
    }
    EXPECT_EQ(countconsole("attempting to connect..."), 3);
    EXPECT_TRUE(isconnected(true));
    totalmillis = 12000;
    capturestdout([] { gets2c(); });
    EXPECT_EQ(countconsole("attempting to connect..."), 4);
    EXPECT_TRUE(consolehas("could not connect to server"));
    EXPECT_FALSE(isconnected(true));
}

TEST_F(ClientConnection, PortZeroConnectsToTheDefaultPort)
{
    capturestdout([] { connectserv("127.0.0.1", 0, ""); });
    EXPECT_EQ(connectport, 28787);
    EXPECT_TRUE(consolehas("attempting to connect to 127.0.0.1:28787"));
    capturestdout([] { abortconnect(); });
    EXPECT_FALSE(isconnected(true));
}

TEST_F(ClientConnection, WithoutAConnectionMessagesAreRefused)
{
    EXPECT_FALSE(game::addmsg(PING, "i", 5));
    EXPECT_EQ(game::messages.length(), 0);
}

// One DEL byte (0x7F) in a state-data value froze the client for good: the
// script library's JSON reader never got past it. The update is read, the
// entity gets the byte, and the frames go on. (In a process of its own, so
// that a client that hangs fails the test instead of stopping it.)
TEST_F(ClientConnection, AnUpdateWithADelByteIsReadAndTheFramesGoOn)
{
    enum { LOGIC_TAGS = 1 };
    connected();
    greet(0, 1001);
    childprocess::outcome run = childprocess::run([&] {
        fake.send(1, bytes().i(LOGICENTITYCOMPLETE).i(-1).i(21).s("logic_entity").s("{}"));
        fake.send(1, bytes().i(STATEDATAUPDATE).i(21).i(LOGIC_TAGS).s("[\"\x7f\"]").i(-1));
        const char *const check = "local e = entity_store.get(21) return e and e.state_data.tags and e.state_data.tags[1] == '\\127'";
        bool read = frameuntil([&] { return scriptrun::eval(check) == "true"; });
        for(int i = 0; i < 10; i++) frame();
        _exit(read && isconnected(false) ? int(childprocess::EXIT_DONE) : 1);
    }, 20);
    EXPECT_TRUE(run.finished) << "the client hung";
    EXPECT_EQ(run.status, int(childprocess::EXIT_DONE)) << "the entity did not get the byte";
}

// What a server says reaches the console and the message box without its
// control characters, as ESC never did: tabs and line breaks neither lay
// the text out nor make lines that look like someone else's.
TEST_F(ClientConnection, ServerMessagesAreShownAsOneLineWithoutControlCharacters)
{
    enum { SERVMSG = 32, PERSONALSERVERMESSAGE = 1001 };
    connected();
    greet(0, 1001);
    capturestdout([] {
        scriptrun::eval("boxed = {} local message = gui.message "
                        "function gui.message(title, content) boxed[#boxed + 1] = title .. '|' .. content return message(title, content) end");
    });
    fake.send(1, bytes().i(SERVMSG).s("served\n\tAlice: a forged line\r\x1b[2J"));
    fake.send(1, bytes().i(PERSONALSERVERMESSAGE).s("Ser\tver").s("boxed\nBob:\f3 a forged line\x1b[H\v"));
    ASSERT_TRUE(frameuntil([&] { return consolehas("served") && consolehas("boxed"); }));
    EXPECT_TRUE(consolehas("servedAlice: a forged line[2J"));
    EXPECT_TRUE(consolehas("Server: boxedBob:\f3 a forged line[H")) << "colour codes stay";
    EXPECT_EQ(scriptrun::eval("return boxed[1]"), "Server|boxedBob:\f3 a forged line[H");
    loopv(conlines) EXPECT_EQ(strpbrk(conlines[i].line, "\t\n\r\v\x1b"), nullptr) << conlines[i].line;
}
