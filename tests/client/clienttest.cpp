#include "clienttest.h"
#include "scriptrun.h"
#include "binds.h"
#include "console.h"
#include "sound.h"
#include "netseam.h"
#include "client_system.h"
#include "gamecodes.h"
#include "game.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Sanitizer builds. Leaks inside the X11 library, SDL and the GL driver are
// not the client's: the test programs leave them out of the leak report. The
// client programs they start check memory use as well, but not leaks at
// exit: what they allocate through the GL driver and SDL's run-time loaded
// libraries cannot be told apart there. The client's own leaks show in the
// test programs, which drive the same code.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libX11.so\nleak:libSDL-1.2.so\nleak:libGLX_mesa.so\nleak:libGLX.so\nleak:libGL.so\n"
           "leak:libGLdispatch.so\nleak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\n";
}

extern "C" const char *__lsan_default_options() { return "fast_unwind_on_malloc=0:print_suppressions=0"; }

static bool childoptionsset = []
{
    const char *asan = getenv("ASAN_OPTIONS");
    std::string options = asan && *asan ? std::string(asan) + ":detect_leaks=0" : "detect_leaks=0";
    return setenv("ASAN_OPTIONS", options.c_str(), 1) == 0;
}();

namespace clienttest
{
    std::vector<std::string> chatlines()
    {
        std::vector<std::string> lines;
        loopv(netseam::outbox)
        {
            vector<uchar> &data = netseam::outbox[i]->data;
            ucharbuf p(data.getbuf(), data.length());
            if(getint(p) != N_TEXT) continue;
            char text[MAXSTRLEN];
            getstring(text, p);
            lines.push_back(text);
        }
        return lines;
    }

    void chatting(bool on)
    {
        netseam::clear();
        netseam::recording = on;
        ClientSystem::mapCompletelyReceived = ClientSystem::scenarioHasStarted = on;
        if(on && !game::player1) game::initclient();
    }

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
    static ::testing::Environment *const cleanup = ::testing::AddGlobalTestEnvironment(new shellcleanup);

    void freshscripts()
    {
        clear_console();
        if(lua::engine.hashandle()) lua::engine.destroy();
        lua::engine.create();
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
        for(const std::string &line : consolelines()) if(line.find(text) != std::string::npos) return true;
        return false;
    }

    testsupport::runresult runclient(const std::string &home, const std::vector<std::string> &args, int timeout)
    {
        std::vector<std::string> argv = { KORVEX_CLIENT_BIN, "-q" + home };
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::run(argv, timeout, KORVEX_SOURCE_DIR);
    }

    std::string quitscript(const std::string &dir, const std::string &body)
    {
        std::string file = dir + "/start.lua";
        testsupport::writefile(file, body + "\nCAPI.quit()\n");
        return file;
    }

    runningclient::runningclient(const std::string &home, const std::vector<std::string> &args)
    {
        int fds[2];
        if(pipe(fds) != 0) return;
        pid = fork();
        if(pid == 0)
        {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            if(chdir(KORVEX_SOURCE_DIR) != 0) _exit(127);
            std::vector<std::string> argv = { KORVEX_CLIENT_BIN, "-q" + home };
            argv.insert(argv.end(), args.begin(), args.end());
            std::vector<char *> cargs;
            for(std::string &a : argv) cargs.push_back(&a[0]);
            cargs.push_back(nullptr);
            execv(cargs[0], cargs.data());
            _exit(127);
        }
        close(fds[1]);
        fd = fds[0];
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }

    runningclient::~runningclient()
    {
        if(pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if(fd >= 0) close(fd);
    }

    static void drain(int fd, std::string &output)
    {
        char buf[4096];
        ssize_t n;
        while((n = read(fd, buf, sizeof(buf))) > 0) output.append(buf, n);
    }

    bool runningclient::waitfor(const std::string &text, int timeout)
    {
        time_t deadline = time(nullptr) + timeout;
        while(output.find(text) == std::string::npos)
        {
            if(time(nullptr) > deadline) return false;
            struct pollfd p = { fd, POLLIN, 0 };
            poll(&p, 1, 20);
            drain(fd, output);
        }
        return true;
    }

    int runningclient::stop(int signal, int timeout)
    {
        if(pid <= 0) return -1;
        kill(pid, signal);
        time_t deadline = time(nullptr) + timeout;
        int status = 0;
        while(waitpid(pid, &status, WNOHANG) != pid)
        {
            if(time(nullptr) > deadline)
            {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            struct pollfd p = { fd, POLLIN, 0 };
            poll(&p, 1, 20);
            drain(fd, output);
        }
        drain(fd, output);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
}
