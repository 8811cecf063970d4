// The server program as a process of its own for the benchmarks: started
// on a map of the data tree (the bench runs from the source tree) with a
// home of its own, on a free port of the loopback, and read from outside:
// its peak memory and the drop counter of its socket.
#ifndef KORVEX_BENCH_SERVERPROC_H
#define KORVEX_BENCH_SERVERPROC_H

#include "ratio.h"

#include <enet/enet.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace serverproc
{
    inline int freeport()
    {
        for(int port = 43000 + int(getpid() % 997) * 13; port < 65000; port += 17)
        {
            ENetAddress a = { 0, enet_uint16(port) };
            enet_address_set_host_ip(&a, "127.0.0.1");
            if(ENetHost *h = enet_host_create(&a, 1, 1, 0, 0)) { enet_host_destroy(h); return port; }
        }
        return 0;
    }

    // The machine's load averages, for the record beside the figures.
    inline std::string loadavg()
    {
        char line[128] = "";
        if(FILE *f = fopen("/proc/loadavg", "r"))
        {
            if(!fgets(line, sizeof(line), f)) line[0] = '\0';
            fclose(f);
        }
        std::string s(line);
        if(!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }

    // One run of a benchmark of the server program: from the source tree,
    // with ENet started, the program given as the first argument (another
    // build's, for a before-and-after run) or this build's, a home of its
    // own that goes at the end, and the machine's load noted before and
    // after the figures.
    struct session
    {
        std::string program, home;
        bool ok = false;

        session(int argc, char **argv, const char *name)
        {
            if(chdir(KORVEX_SOURCE_DIR) || enet_initialize() < 0) return;
            program = argc > 1 ? argv[1] : KORVEX_SERVER_BIN;
            std::string dir = std::string("/tmp/korvex-") + name + "-XXXXXX";
            if(!mkdtemp(&dir[0])) return;
            home = dir + "/";
            printf("load average before: %s\n", loadavg().c_str());
            ok = true;
        }

        ~session()
        {
            if(!home.empty() && system(("rm -rf '" + home + "'").c_str())) fprintf(stderr, "could not remove %s\n", home.c_str());
        }

        void finish(const benchratio::report &figures) const
        {
            printf("load average after: %s\n", loadavg().c_str());
            figures.finish();
        }
    };

    // Starts a program with its output (both streams) into log; its
    // process id, or -1.
    inline pid_t spawn(std::vector<std::string> args, const std::string &log)
    {
        std::vector<char *> argv;
        for(std::string &a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        pid_t pid = -1;
        if(posix_spawn(&pid, args[0].c_str(), &files, nullptr, argv.data(), environ)) pid = -1;
        posix_spawn_file_actions_destroy(&files);
        return pid;
    }

    // Asks a process to stop and waits up to seconds before killing it.
    inline void stop(pid_t pid, int seconds)
    {
        if(pid <= 0) return;
        kill(pid, SIGTERM);
        for(int i = 0; i < seconds * 100 && waitpid(pid, nullptr, WNOHANG) != pid; i++) usleep(10000);
        if(kill(pid, 0) == 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    struct server
    {
        pid_t pid = -1;
        int port = 0;

        // Starts the program (its output into home/out.log) and waits up to
        // a minute for its ready file; false when it never got ready.
        bool start(const std::string &program, const std::string &home, const std::string &map, const std::vector<std::string> &options)
        {
            port = freeport();
            std::string ready = home + "SERVER_READY", log = home + "out.log";
            unlink(ready.c_str());
            std::vector<std::string> args = { program, "-q" + home, "-i127.0.0.1", "-j" + std::to_string(port), "-m" + map };
            args.insert(args.end(), options.begin(), options.end());
            pid = spawn(args, log);
            if(pid < 0) return false;
            struct stat st;
            auto begun = std::chrono::steady_clock::now();
            while(stat(ready.c_str(), &st) != 0)
            {
                if(waitpid(pid, nullptr, WNOHANG) == pid || std::chrono::steady_clock::now() - begun > std::chrono::seconds(60))
                {
                    pid = -1;
                    return false;
                }
                usleep(2000);
            }
            return true;
        }

        void stop()
        {
            serverproc::stop(pid, 5);
            pid = -1;
        }

        ~server() { stop(); }

        // A field of /proc/PID/status in kB (VmHWM: the peak resident set).
        long statuskb(const char *field) const
        {
            std::string path = "/proc/" + std::to_string(pid) + "/status";
            FILE *f = fopen(path.c_str(), "r");
            if(!f) return -1;
            char line[256];
            long kb = -1;
            size_t n = strlen(field);
            while(fgets(line, sizeof(line), f)) if(!strncmp(line, field, n) && line[n] == ':') kb = atol(line + n + 1);
            fclose(f);
            return kb;
        }

        // The datagrams the kernel dropped for the server's socket because
        // its receive buffer was full (the drop counter that ss shows).
        long drops() const
        {
            FILE *f = fopen("/proc/net/udp", "r");
            if(!f) return -1;
            char line[512];
            char local[32];
            snprintf(local, sizeof(local), "0100007F:%04X", port);
            long found = -1;
            while(fgets(line, sizeof(line), f))
            {
                if(!strstr(line, local)) continue;
                const char *last = strrchr(line, ' ');
                if(last) found = atol(last + 1);
            }
            fclose(f);
            return found;
        }
    };
}

#endif
