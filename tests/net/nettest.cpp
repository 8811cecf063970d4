/*
 * Runs the real server inside the test process and drives it by hand: time passes for the server
 * only when a helper calls serverslice, after which the peers are serviced. SetUp opens the
 * listening host on a free loopback port, join reads a client number from the greeting, and enter
 * goes on through login, scenario and entities by way of ask. TearDown closes the host after each
 * test, while the script engine stays for the next one and is destroyed by a global environment at
 * the end.
 */
#include "nettest.h"
#include "server.h"
#include "gameserver.h"
#include "game.h"
#include "kx_lua.h"
#include "message_system.h"
#include "logic_system.h"
#include "stdoutcapture.h"
#include "serverprocess.h"
#include "kx_world.h"
#ifdef CLIENT
#include "console.h"
#include "sound.h"
#endif

namespace nettest
{
    static bool enetstarted = enet_initialize() == 0;

    // What the programs free on their way out, freed once the tests are done.
    struct netenvironment : ::testing::Environment
    {
        void TearDown() override
        {
            // Players go before the message manager and the script engine, which is destroyed
            // last. The player list is emptied before player1 is deleted, so it keeps no pointer
            // to it.
            capturestdout([] {
                cleanupserver();
                LogicSystem::clear();
                for(int cn = 0; cn < game::clients.length(); cn++) if(game::clients[cn]) game::clientdisconnected(cn, false);
                game::clients.setsize(0);
                game::players.setsize(0);
                DELETEP(game::player1);
                MessageSystem::MessageManager::clear();
                lua::engine.destroy();
            });
#ifdef CLIENT
            clearconsole();
            clear_sound();
#endif
        }
    };
    // Registered during static initialisation, so no main function has to know of it. GoogleTest
    // takes ownership of the object and deletes it.
    static ::testing::Environment *const environment = ::testing::AddGlobalTestEnvironment(new netenvironment);

    void hostfixture::SetUp()
    {
        ASSERT_TRUE(enetstarted);
        savedlevel = logger::current_level;
        logger::current_level = logger::ERROR;
        savedmaxclients = maxclients;
        port = rawnet::freeport();
        ASSERT_GT(port, 0);
        // Address and port have to be set before setuplistenserver opens the host.
        var::get("serverip")->set("127.0.0.1", true);
        var::get("serverport")->set(port, true, false);
        ASSERT_TRUE(setuplistenserver(false));
        server::serverinit();
    }

    std::string hostfixture::enter(rawnet::peer &p, std::initializer_list<rawnet::peer *> others)
    {
        if(!maprunning) runmap();
        // runmap's assertions only leave runmap itself, so the flag is tested again here. The
        // steps run in order and the first failure skips the rest.
        if(!maprunning || !login(p, others) || !ask(p, rawnet::bytes().i(REQUESTCURRENTSCENARIO), NOTIFYABOUTCURRENTSCENARIO, others))
            return "";
        // The answer holds its code, a string that is not needed here, and then the scenario code,
        // which the entities request must send back.
        rawnet::reader r(p.first(1, NOTIFYABOUTCURRENTSCENARIO)->data);
        r.i();
        r.s();
        std::string code = r.s();
        if(!ask(p, rawnet::bytes().i(ACTIVEENTITIESREQUEST).s(code), ALLACTIVEENTITIESSENT, others)) return "";
        return code;
    }

    void hostfixture::runmap()
    {
        ASSERT_TRUE(serverprocess::makemap(home.path, "nettest"));
        sethomedir(home.path.c_str());
        bool started = false;
        capturestdout([&] {
            // The engine outlives a single test, so it is created and the messages are registered
            // only by the first test that runs a map.
            if(!lua::engine.hashandle())
            {
                lua::engine.create();
                MessageSystem::MessageManager::registerAll();
            }
            started = world::set_map("base/nettest.tar.gz");
        });
        ASSERT_TRUE(started);
        ASSERT_NE(world::get_scenario_code(), nullptr);
        // Set only after both assertions have passed, so enter can tell a failed start from a
        // running map.
        maprunning = true;
    }

    bool hostfixture::login(rawnet::peer &p, std::initializer_list<rawnet::peer *> others)
    {
        return ask(p, rawnet::bytes().i(LOGINREQUEST), LOGINRESPONSE, others);
    }

    // False on a timeout and also when p was disconnected, even if the answer came first. A packet
    // kept from an earlier request counts as an answer, so clear p.received before asking for the
    // same code again.
    bool hostfixture::ask(rawnet::peer &p, const rawnet::bytes &b, int code, std::initializer_list<rawnet::peer *> others)
    {
        std::vector<rawnet::peer *> all(others);
        all.push_back(&p);
        p.send(1, b);
        return rawnet::pumpuntil([&] {
            serverslice(false, 0);
            for(rawnet::peer *q : all) q->service();
        }, [&] { return p.first(1, code) != nullptr || p.disconnected; }) && !p.disconnected;
    }

    void hostfixture::TearDown()
    {
        for(int cn = 0; cn < game::clients.length(); cn++) if(game::clients[cn]) game::clientdisconnected(cn, false);
        for(int cn = 0; cn < getnumclients(); cn++) disconnect_client(cn, DISC_NONE);
        // TearDown runs even when SetUp failed before the host existed, hence the test. The flush
        // sends what is still queued before the host is closed.
        if(serverhost) enet_host_flush(serverhost);
        cleanupserver();
        maxclients = savedmaxclients;
        var::get("serverip")->set("", true);
        var::get("serverport")->set(DEFAULT_SERVER_PORT, true, false);
        logger::current_level = savedlevel;
        homedir[0] = '\0';
    }

    void hostfixture::pump(std::initializer_list<rawnet::peer *> peers)
    {
        serverslice(false, 0);
        for(rawnet::peer *p : peers) p->service();
    }

    bool hostfixture::pumpuntil(std::initializer_list<rawnet::peer *> peers, const std::function<bool()> &done, int timeout)
    {
        return rawnet::pumpuntil([&] { pump(peers); }, done, timeout);
    }

    // The greeting starts with its code, 1022, followed by the client number. The result is -1
    // when no greeting came in time or the server disconnected p.
    int hostfixture::join(rawnet::peer &p, std::initializer_list<rawnet::peer *> others)
    {
        p.connect(port);
        std::vector<rawnet::peer *> all(others);
        all.push_back(&p);
        bool greeted = rawnet::pumpuntil([&] {
            serverslice(false, 0);
            for(rawnet::peer *q : all) q->service();
        }, [&] { return p.first(1, INITS2C) != nullptr || p.disconnected; });
        if(!greeted || p.disconnected) return -1;
        rawnet::reader r(p.first(1, INITS2C)->data);
        r.i();
        return r.i();
    }
}
