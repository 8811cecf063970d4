// The local-server launcher: the client starts the server program next to
// its own binary for a map, waits for the ready file the server writes into
// the shared home directory, and connects over the loopback.
#include "localserverlink.h"
#include "localserver.h"
#include "cube.h"
#include "netclient.h"
#include "clientsession.h"
#include "kx_tools.h"
#include "server.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace local_server
{
    static int last_connect_trial = 0, num_trials = 0;
    static bool ready = false, started = false;
    static int serverpid = -1;

    // The map name becomes part of an argument and a path: a plain name only.
    bool validname(const char *map)
    {
        if(!map || !*map) return false;
        size_t len = strlen(map);
        if(len > MAXNAME) return false;
        for(const char *p = map; *p; p++)
        {
            char c = *p;
            if(!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
        }
        return true;
    }

    int spawnserver(const char *program, char *const argv[], const char *logpath)
    {
        posix_spawn_file_actions_t actions;
        if(posix_spawn_file_actions_init(&actions)) return -1;
        posix_spawn_file_actions_addopen(&actions, 1, logpath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = -1;
        int failed = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        return failed ? -1 : int(pid);
    }

    static starter start = spawnserver;

    void set_starter(starter s) { start = s ? s : spawnserver; }

    std::string server_program()
    {
        char self[4096];
        ssize_t len = readlink("/proc/self/exe", self, sizeof(self) - 1);
        if(len <= 0) return "./server";
        self[len] = '\0';
        std::string path(self);
        size_t slash = path.rfind('/');
        return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/server";
    }

    static std::string nativehome();

    int port() { return serverport > 0 ? serverport : int(DEFAULT_SERVER_PORT); }

    std::vector<std::string> server_arguments(const char *map)
    {
        std::vector<std::string> args;
        args.push_back(server_program());
        args.push_back(std::string("-g") + logger::names[logger::clamplevel(logger::current_level)]);
        args.push_back(std::string("-mbase/") + map + ".tar.gz");
        args.push_back("-j" + std::to_string(port()));
        args.push_back("-shutdown-if-idle");
        args.push_back("-shutdown-if-empty");
        // The ready file appears where this client looks for it.
        if(homedir[0]) args.push_back("-q" + nativehome());
        return args;
    }

    // The home directory in the system's own form, as a process and the
    // file calls take it.
    static std::string nativehome()
    {
        std::string dir(homedir);
        for(char &c : dir) if(c == '\\') c = '/';
        return dir;
    }

    static std::string homefile(const char *name) { return nativehome() + name; }

    // Ends the process: a terminate, a wait of at most wait ms, then a kill.
    static void endprocess(int pid, int wait)
    {
        if(pid <= 0) return;
        kill(pid, SIGTERM);
        for(int waited = 0; waited <= wait; waited += 10)
        {
            int status = 0;
            pid_t r = waitpid(pid, &status, WNOHANG);
            if(r == pid || (r < 0 && errno == ECHILD)) return;
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    static void reset()
    {
        last_connect_trial = num_trials = 0;
        ready = started = false;
        serverpid = -1;
    }

    // A server that has ended answers nothing, so the connection is dropped
    // at once rather than waiting for its acknowledgement; the map and
    // session go with it, and the main menu comes back in their place.
    static void leavegame()
    {
        if(isconnected()) disconnect(false, true);
        else if(isconnected(true)) abortconnect();
        if(var::cvar *v = var::get("mainmenu")) v->set(1, false, true);
    }

    static void endserver(int wait)
    {
        if(!started) return;
        // The server hears the disconnection before it is told to end.
        trydisconnect();
        endprocess(serverpid, wait);
        reset();
        leavegame();
    }

    void stop() { endserver(STOPWAIT); }

    void shutdown() { endserver(STOPWAIT); }

    void run(const char *map)
    {
        if(!validname(map))
        {
            conoutf(CON_ERROR, "not a map name: %s", map ? map : "");
            return;
        }
        if(started)
        {
            conoutf("Stopping old server instance ..");
            stop();
        }
        conoutf("Starting server, please wait ..");
        std::vector<std::string> args = server_arguments(map);
        std::vector<char *> argv;
        for(std::string &a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        std::string log = homefile("out_server.log");
        // A ready file left by an earlier server must not be taken for this one's.
        tools::fdel(homefile("SERVER_READY").c_str());
        int pid = start(argv[0], argv.data(), log.c_str());
        if(pid <= 0)
        {
            conoutf(CON_ERROR, "Could not start the server program %s", argv[0]);
            return;
        }
        serverpid = pid;
        started = true;
    }

    static bool is_ready()
    {
        std::string ready = homefile("SERVER_READY");
        FILE *f = fopen(ready.c_str(), "r");
        if(!f) return false;
        fclose(f);
        tools::fdel(ready.c_str());
        return true;
    }

    // Whether the process has ended by itself (then it is reaped), and its
    // exit status (-1 when unknown).
    static bool ended(int &exitstatus)
    {
        exitstatus = -1;
        if(serverpid <= 0) return false;
        int status = 0;
        pid_t r = waitpid(serverpid, &status, WNOHANG);
        if(r == serverpid && WIFEXITED(status)) exitstatus = WEXITSTATUS(status);
        return r == serverpid || (r < 0 && errno == ECHILD);
    }

    void try_connect()
    {
        if(!started) return;
        if(lastmillis - last_connect_trial < 1000) return;
        last_connect_trial = lastmillis;
        int status;
        if(ended(status))
        {
            if(status == EXIT_NOHOST)
                conoutf(CON_ERROR, "The server could not listen on port %d: another program may be using it. See out_server.log for more information.",
                        port());
            else conoutf(CON_ERROR, "The server has stopped. See out_server.log for more information.");
            reset();
            leavegame();
            return;
        }
        if(ready || num_trials > MAXTRIALS) return;
        if(is_ready())
        {
            ready = true;
            ClientSystem::connect("127.0.0.1", port());
        }
        else
        {
            conoutf("Waiting for server to finish starting up .. (%i)", num_trials);
            if(num_trials == MAXTRIALS)
                logger::log(logger::ERROR, "Failed to start server. See out_server.log for more information.\n");
        }
        num_trials++;
    }

    bool is_running() { return ready; }

    int running_pid() { return started ? serverpid : -1; }
}
