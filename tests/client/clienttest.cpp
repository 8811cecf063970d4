/*
 * Backs the client tests with two kinds of helper: some act on the script engine, key map and
 * console inside the test process, others start the real client program. The in-process ones share
 * global state, so a test calls freshscripts before eval to be free of what earlier tests left.
 * Chat lines are not part of that reset and pile up until a test clears them.
 */
#include "clienttest.h"
#include "scriptrun.h"
#include "binds.h"
#include "console.h"
#include "sound.h"
#include "gameprotocol.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace clienttest
{
    std::vector<std::string> chatlines;

    // Chat lines go to the list instead of the protocol, for the whole
    // program.
    static const bool chatheard = (game::sendchat = [](char *text) { chatlines.push_back(text); }, true);

    // What the client frees on its way out, freed when the tests end.
    struct shellcleanup : ::testing::Environment
    {
        void TearDown() override
        {
            clearhistory();
            clearconsole();
            clear_console();
            if(lua::engine.hashandle()) lua::engine.destroy();
        }
    };
    // Registered during static initialisation, before the tests run; googletest owns the object
    // and deletes it.
    static ::testing::Environment *const cleanup = ::testing::AddGlobalTestEnvironment(new shellcleanup);

    void freshscripts()
    {
        clear_console();
        if(lua::engine.hashandle()) lua::engine.destroy();
        lua::engine.create();
        // Comes last so that lines logged while the engine is remade are dropped too.
        clearconsole();
    }

    std::string eval(const std::string &code) { return scriptrun::eval(code); }

    std::vector<std::string> consolelines()
    {
        std::vector<std::string> lines;
        loopv(conlines) lines.push_back(conlines[i].line);
        return lines;
    }

    bool consolehas(const std::string &text)
    {
        // Matches part of a line, case-sensitively.
        for(const std::string &line : consolelines()) if(line.find(text) != std::string::npos) return true;
        return false;
    }

    static std::vector<std::string> clientargv(const std::string &home, const std::vector<std::string> &args);

    testsupport::runresult runclient(const std::string &home, const std::vector<std::string> &args, int timeout)
    {
        return testsupport::run(clientargv(home, args), timeout, KORVEX_SOURCE_DIR);
    }

    std::string quitscript(const std::string &dir, const std::string &body)
    {
        std::string file = dir + "/start.lua";
        // The quit stands on its own line, so a body ending in a Lua comment cannot swallow it; a
        // body that raises an error never reaches it.
        testsupport::writefile(file, body + "\nCAPI.quit()\n");
        return file;
    }

    static std::vector<std::string> clientargv(const std::string &home, const std::vector<std::string> &args)
    {
        // The home directory is joined to its switch as one argument: "/tmp/h" gives "-q/tmp/h".
        std::vector<std::string> argv = { KORVEX_CLIENT_BIN, "-q" + home };
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    runningclient::runningclient(const std::string &home, const std::vector<std::string> &args)
        : running(clientargv(home, args), KORVEX_SOURCE_DIR) {}
}
