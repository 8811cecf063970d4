#include "clienttest.h"
#include "scriptrun.h"
#include "binds.h"
#include "console.h"
#include "sound.h"
#include "protocolseam.h"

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
