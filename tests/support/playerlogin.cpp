/*
 * Plays a client in this process against a server program: the server starts in a temporary home,
 * the client connects, and frame() moves the client's clock and network on, then reads the
 * server's output. Waiting for the client means running frames. Client state lives in the
 * program's globals, not in the session, so one session should be logged out before another
 * begins.
 */
#include "playerlogin.h"

#include <csignal>
#include <cstdio>
#include <thread>

#include "clientsession.h"
#include "editor.h"
#include "game.h"
#include "kx_lua.h"
#include "messagetypes.h"
#include "netclient.h"
#include "rawpeer.h"
#include "scriptrun.h"
#include "serverprocess.h"
#include "stdoutcapture.h"
#include "world.h"

namespace playerlogin
{
    static const bool enetstarted = enet_initialize() == 0;

    // Another program may take the port between the probe and the server's
    // bind: the server says so and stops, and another port is tried.
    bool session::startserver()
    {
        if(!enetstarted || !serverprocess::makemap(home.path, "edit")) return false;
        testsupport::writefile(home.file("data/base/edit/map.lua"), mapscript);
        std::vector<std::string> args = { "-mbase/edit.tar.gz" };
        args.insert(args.end(), options.begin(), options.end());
        for(int attempt = 0; attempt < 3; attempt++)
        {
            port = rawnet::freeport();
            if(port <= 0) return false;
            server = serverprocess::start(home.path, address, port, args, wrap);
            auto begun = std::chrono::steady_clock::now();
            while(std::chrono::steady_clock::now() - begun < std::chrono::seconds(120))
            {
                if(testsupport::fileexists(home.file("SERVER_READY"))) return true;
                // Fills the output searched on the next line, and keeps the server from stopping
                // on a full pipe before it is ready.
                server->pump();
                if(server->output.find("could not create server host") != std::string::npos) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            server->stop(SIGTERM, 10);
            server.reset();
        }
        return false;
    }

    bool session::login() { return startserver() && join(address, port); }

    // Needs the server that startserver() left running, even when to:toport is a relay's, because
    // the failure report reads its output.
    bool session::join(const std::string &to, int toport)
    {
        // The client reads the map the server names from the same home.
        sethomedir(home.path.c_str());
        messagetypes::need();
        capturestdout([] {
            // The script engine and the player outlive logout(), so a later session in the same
            // process finds them and makes neither again.
            if(!lua::engine.hashandle()) lua::engine.create();
            if(!game::player1) game::initclient();
        });
        capturestdout([&] { ClientSystem::connect(to.c_str(), toport); });
        if(frameuntil([] { return ClientSystem::isAdmin() && ClientSystem::scenarioStarted(); }, 60000)) return true;
        // What a failing test on a loaded machine needs to be understood.
        fprintf(stderr, "no login: connected %d, logged in %d, entity %d, scenario %d; the server said:\n%s\n", isconnected(),
                ClientSystem::loggedIn, ClientSystem::playerLogicEntity != nullptr, ClientSystem::scenarioStarted(),
                server->output.c_str());
        return false;
    }

    void session::logout()
    {
        // Makes a second call do nothing, as when the destructor follows an explicit logout. The
        // home folder is a member, so it is removed only after this has stopped the server using
        // it.
        if(!server) return;
        if(editmode) edittoggle();
        capturestdout([] {
            disconnect(false, true);
            abortconnect();
        });
        server->stop(SIGTERM, 10);
        server.reset();
        homedir[0] = '\0';
    }

    void session::frame()
    {
        int now = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()) + 1;
        // The clock must move forward in every frame, also when totalmillis is left from an
        // earlier session: at 5000, with this session only 3 ms old, now becomes 5001 and curtime
        // 1.
        if(now <= totalmillis) now = totalmillis + 1;
        curtime = now - totalmillis;
        lastmillis = totalmillis = now;
        output += capturestdout([] { game::updateworld(); });
        if(server) server->pump();
    }

    bool session::frameuntil(const std::function<bool()> &done, int timeout)
    {
        return rawnet::pumpuntil([&] { frame(); }, done, timeout);
    }

    bool session::edittoggle()
    {
        scriptrun::output("CAPI.edittoggle()");
        return editmode;
    }
}
