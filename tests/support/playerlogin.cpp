#include "playerlogin.h"

#include <csignal>

#include "clientsession.h"
#include "editor.h"
#include "game.h"
#include "kx_lua.h"
#include "message_system.h"
#include "netclient.h"
#include "rawpeer.h"
#include "scriptrun.h"
#include "serverprocess.h"
#include "stdoutcapture.h"
#include "world.h"

namespace playerlogin
{
    static const bool enetstarted = enet_initialize() == 0;

    bool session::login()
    {
        port = rawnet::freeport();
        if(!enetstarted || port <= 0 || !serverprocess::makemap(home.path, "edit")) return false;
        server = serverprocess::start(home.path, port, { "-mbase/edit.tar.gz" });
        if(!serverprocess::waitforfile(home.file("SERVER_READY"), 60)) return false;
        // The client reads the map the server names from the same home.
        sethomedir(home.path.c_str());
        capturestdout([] {
            if(!lua::engine.hashandle()) lua::engine.create();
            static bool registered = false;
            if(!registered) MessageSystem::MessageManager::registerAll();
            registered = true;
            if(!game::player1) game::initclient();
        });
        capturestdout([&] { ClientSystem::connect("127.0.0.1", port); });
        return frameuntil([] { return ClientSystem::isAdmin() && ClientSystem::scenarioStarted(); });
    }

    void session::logout()
    {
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
        if(now <= totalmillis) now = totalmillis + 1;
        curtime = now - totalmillis;
        lastmillis = totalmillis = now;
        capturestdout([] { game::updateworld(); });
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
