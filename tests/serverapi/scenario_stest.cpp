// Map starts on the server: each is a new scenario that every client is
// told to prepare for and then told of, with a code that differs from the
// one before; a restart whose map no longer reads keeps the running one.
// The messages are read from the bytes the server sends.
#include "serverapi.h"
#include "outbox.h"
#include "kx_world.h"
#include "world.h"
#include "logic_system.h"

namespace
{
    enum { PREPARE = 1006, NOTIFY = 1008 };

    // One message as a client received it: its code and its texts.
    struct message
    {
        int code;
        std::vector<std::string> texts;
        bool operator==(const message &o) const { return code == o.code && texts == o.texts; }
    };

    std::ostream &operator<<(std::ostream &out, const message &m)
    {
        out << m.code;
        for(const std::string &t : m.texts) out << " " << t;
        return out;
    }

    struct scenario : recordedsends
    {
        const char *const MAP = "base/t.tar.gz";
        std::string log;

        void SetUp() override
        {
            ASSERT_TRUE(serverprocess::makemap(home.path, "t"));
            recordedsends::SetUp();
        }

        void TearDown() override
        {
            capturestdout([] { LogicSystem::clear(); });
            recordedsends::TearDown();
        }

        bool start(bool restart)
        {
            bool ok = false;
            log += capturestdout([&] { ok = restart ? world::restart_map() : world::set_map(MAP); });
            return ok;
        }

        // What client 2 received since the last look.
        std::vector<message> received()
        {
            std::vector<message> got;
            loopv(sendtap::outbox) if(sendtap::outbox[i]->cn == 2)
            {
                const vector<uchar> &d = sendtap::outbox[i]->data;
                rawnet::reader r(d.getbuf(), d.length());
                message m { r.i(), {} };
                int texts = m.code == PREPARE ? 1 : m.code == NOTIFY ? 2 : 0;
                for(int t = 0; t < texts; t++) m.texts.push_back(r.s());
                got.push_back(m);
            }
            sendtap::clear();
            return got;
        }

        std::string mapfile() const { return home.file("data/base/t/map.ogz"); }
        std::string ready() const { return home.file("SERVER_READY"); }
    };

    bool uuidform(const std::string &code)
    {
        if(code.size() != 36) return false;
        for(size_t i = 0; i < code.size(); i++)
        {
            bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if(dash ? code[i] != '-' : !isxdigit((unsigned char)code[i])) return false;
        }
        return true;
    }
}

TEST_F(scenario, EachStartIsANewScenarioThatClientsPrepareForAndAreToldOf)
{
    ASSERT_TRUE(start(false)) << log;
    std::string first = world::get_scenario_code();
    EXPECT_TRUE(uuidform(first)) << first;
    EXPECT_EQ(received(), (std::vector<message> { { PREPARE, { first } }, { NOTIFY, { MAP, first } } }));
    EXPECT_TRUE(testsupport::fileexists(ready()));
    EXPECT_FALSE(world::loading);

    unlink(ready().c_str());
    ASSERT_TRUE(start(true)) << log;
    std::string second = world::get_scenario_code();
    EXPECT_TRUE(uuidform(second)) << second;
    EXPECT_NE(second, first);
    EXPECT_EQ(received(), (std::vector<message> { { PREPARE, { second } }, { NOTIFY, { MAP, second } } }));
    EXPECT_TRUE(testsupport::fileexists(ready())) << "made again after the restart";
    EXPECT_STREQ(world::get_curr_mapid(), MAP);
}

TEST_F(scenario, ARestartWhoseMapNoLongerReadsKeepsTheRunningOne)
{
    // Gone, not gzip, or gzip of something that is not a map.
    const char *const damage[] =
    {
        "rm -f '%s'", "echo 'not a map' > '%s'", "echo 'NOPE and more bytes than a header' | gzip > '%s'",
    };
    for(const char *how : damage)
    {
        SCOPED_TRACE(how);
        ASSERT_TRUE(serverprocess::makemap(home.path, "t"));
        sethomedir(home.path.c_str());
        ASSERT_TRUE(start(false)) << log;
        received();
        std::string code = world::get_scenario_code();
        cube *root = worldroot;
        int size = worldsize;
        unlink(ready().c_str());

        char command[1024];
        snprintf(command, sizeof(command), how, mapfile().c_str());
        testsupport::shell(command);
        EXPECT_FALSE(start(true));
        EXPECT_NE(log.find("Failed to load world!"), std::string::npos) << log;
        EXPECT_EQ(received(), std::vector<message>()) << "the clients keep playing the running scenario";
        EXPECT_EQ(world::get_scenario_code(), code);
        EXPECT_STREQ(world::get_curr_mapid(), MAP);
        EXPECT_EQ(worldroot, root) << "the world was not touched";
        EXPECT_EQ(worldsize, size);
        EXPECT_FALSE(world::loading);
        EXPECT_FALSE(testsupport::fileexists(ready()));
    }
}

// A file whose header holds but whose body is cut short: the clients were
// already told to prepare, the load fails, and nothing stays loading.
TEST_F(scenario, ARestartThatFailsInsideTheMapEndsTheLoad)
{
    ASSERT_TRUE(start(false)) << log;
    received();
    std::string old = world::get_scenario_code();
    testsupport::shell("zcat '" + mapfile() + "' | head -c 120 | gzip > '" + mapfile() + ".cut' && mv '" + mapfile() +
                       ".cut' '" + mapfile() + "'");
    EXPECT_FALSE(start(true));
    std::string code = world::get_scenario_code();
    EXPECT_NE(code, old);
    EXPECT_EQ(received(), (std::vector<message> { { PREPARE, { code } } })) << log;
    EXPECT_FALSE(world::loading);
    EXPECT_NE(log.find("Failed to load world!"), std::string::npos) << log;
}
