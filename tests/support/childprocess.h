// Running a piece of the test program in a child process of its own: for
// code that may hang, end the process, trip a sanitizer or change limits
// that the rest of the tests must not inherit.
#ifndef KORVEX_TEST_CHILDPROCESS_H
#define KORVEX_TEST_CHILDPROCESS_H

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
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

    // Runs body in a forked child that then exits with EXIT_DONE; the
    // child is killed after timeout seconds. quiet sends its standard output
    // to /dev/null (standard error, where sanitizers report, stays).
    enum { EXIT_DONE = 77 };

    inline outcome run(const std::function<void()> &body, int timeout = 30, bool quiet = true)
    {
        fflush(stdout);
        fflush(stderr);
        outcome result;
        pid_t pid = fork();
        if(pid < 0) return result;
        if(pid == 0)
        {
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
        int status = 0;
        for(int waited = 0; waited < timeout * 100; waited++)
        {
            pid_t r = waitpid(pid, &status, WNOHANG);
            if(r == pid)
            {
                result.finished = true;
                if(WIFEXITED(status)) result.status = WEXITSTATUS(status);
                if(WIFSIGNALED(status)) result.signal = WTERMSIG(status);
                return result;
            }
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return result;
    }

    // Whether the child ran body to its end.
    inline bool completes(const std::function<void()> &body, int timeout = 30)
    {
        outcome r = run(body, timeout);
        return r.finished && r.status == EXIT_DONE;
    }
}

#endif
