// Running a piece of the test program in a child process of its own: for
// code that may hang, end the process, trip a sanitizer or change limits
// that the rest of the tests must not inherit.
#ifndef KORVEX_TEST_CHILDPROCESS_H
#define KORVEX_TEST_CHILDPROCESS_H

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <ctime>
#include <functional>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace childprocess
{
    struct outcome
    {
        bool finished = false;   // ended by itself within the time given
        int status = -1;         // its exit status, when it exited
        int signal = 0;          // the signal that ended it, when one did
    };

    // What a child that ran its body to the end exits with.
    enum { EXIT_DONE = 77 };

    // Forks a child that runs body and then exits with EXIT_DONE; -1 when
    // no child could be made.
    inline pid_t spawn(const std::function<void()> &body, bool quiet = true)
    {
        fflush(stdout);
        fflush(stderr);
        pid_t pid = fork();
        if(pid != 0) return pid;
        if(quiet)
        {
            int null = open("/dev/null", O_WRONLY);
            if(null >= 0) dup2(null, 1);
        }
        body();
        fflush(stdout);
        fflush(stderr);
        _exit(EXIT_DONE);
    }

    // The outcome of a child that ended, from its wait status.
    inline outcome ended(int status)
    {
        outcome result;
        result.finished = true;
        if(WIFEXITED(status)) result.status = WEXITSTATUS(status);
        if(WIFSIGNALED(status)) result.signal = WTERMSIG(status);
        return result;
    }

    // Waits for the child at most timeout seconds, then kills it.
    inline outcome wait(pid_t pid, int timeout)
    {
        if(pid < 0) return outcome();
        int status = 0;
        for(int waited = 0; waited < timeout * 100; waited++)
        {
            if(waitpid(pid, &status, WNOHANG) == pid) return ended(status);
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return outcome();
    }

    // Runs body in a child, killed after timeout seconds. quiet sends its
    // standard output to /dev/null (standard error, where sanitizers
    // report, stays).
    inline outcome run(const std::function<void()> &body, int timeout = 30, bool quiet = true)
    {
        return wait(spawn(body, quiet), timeout);
    }

    // Runs every body in a child of its own, at most parallel at a time,
    // each killed after timeout seconds; the outcomes in the bodies' order.
    inline std::vector<outcome> runall(const std::vector<std::function<void()>> &bodies, size_t parallel, int timeout)
    {
        struct child { size_t index; pid_t pid; time_t start; };
        std::vector<outcome> results(bodies.size());
        std::vector<child> running;
        size_t next = 0;
        while(next < bodies.size() || !running.empty())
        {
            while(next < bodies.size() && running.size() < parallel)
            {
                running.push_back({ next, spawn(bodies[next]), time(nullptr) });
                next++;
            }
            for(size_t i = 0; i < running.size();)
            {
                int status = 0;
                child &c = running[i];
                bool late = time(nullptr) - c.start > timeout;
                if(c.pid < 0 || (!late && waitpid(c.pid, &status, WNOHANG) != c.pid))
                {
                    if(c.pid >= 0 && !late) { i++; continue; }
                }
                else if(!late) results[c.index] = ended(status);
                if(late)
                {
                    kill(c.pid, SIGKILL);
                    waitpid(c.pid, &status, 0);
                }
                running.erase(running.begin() + i);
            }
            usleep(5000);
        }
        return results;
    }

    // Whether the child ran body to its end.
    inline bool completes(const std::function<void()> &body, int timeout = 30)
    {
        outcome r = run(body, timeout);
        return r.finished && r.status == EXIT_DONE;
    }
}

#endif
