// A write killed at each system call it makes, in turn, as a power cut or a
// kill -9 would stop it: the work runs in a child that this process traces
// and kills as it enters its n-th system call (which then never runs), for
// n = 1, 2, ... until the work gets through without being killed. After
// each kill the caller checks what is on the disk.
#ifndef KORVEX_TEST_SYSCALLKILL_H
#define KORVEX_TEST_SYSCALLKILL_H

#include "childprocess.h"

#include <functional>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace syscallkill
{
    enum { UNTRACED = -1, DONE = -2 };

    // Runs work in a traced child killed on entering its n-th system call
    // after it starts; the number of that call when it was killed, DONE
    // when the work ended first, UNTRACED when the child could not be
    // traced.
    inline long killedat(int n, const std::function<void()> &work)
    {
        fflush(stdout);
        fflush(stderr);
        pid_t pid = fork();
        if(pid < 0) return UNTRACED;
        if(pid == 0)
        {
            int null = open("/dev/null", O_WRONLY);
            if(null >= 0) dup2(null, 1);
            if(ptrace(PTRACE_TRACEME, 0, nullptr, nullptr)) _exit(1);
            raise(SIGSTOP);
            work();
            _exit(childprocess::EXIT_DONE);
        }
        int status = 0;
        if(waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return UNTRACED;
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, (void *)(long)(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
        int calls = 0, pass = 0;
        for(;;)
        {
            ptrace(PTRACE_SYSCALL, pid, nullptr, (void *)(long)pass);
            pass = 0;
            if(waitpid(pid, &status, 0) != pid) return UNTRACED;
            if(WIFEXITED(status)) return WEXITSTATUS(status) == childprocess::EXIT_DONE ? DONE : UNTRACED;
            if(WIFSIGNALED(status)) return UNTRACED;
            if(WSTOPSIG(status) != (SIGTRAP | 0x80))
            {
                // A signal of the work's own goes on to it.
                pass = WSTOPSIG(status);
                continue;
            }
            __ptrace_syscall_info info;
            if(ptrace(PTRACE_GET_SYSCALL_INFO, pid, (void *)sizeof(info), &info) <= 0) return UNTRACED;
            if(info.op != PTRACE_SYSCALL_INFO_ENTRY || ++calls < n) continue;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return long(info.entry.nr);
        }
    }

    // Kills the work at each of its system calls in turn, calling check
    // with the number of the call it was killed at; the system calls the
    // work makes, or UNTRACED.
    inline int eachcall(const std::function<void()> &work, const std::function<void(long)> &check, int limit = 20000)
    {
        for(int n = 1; n <= limit; n++)
        {
            long call = killedat(n, work); if(n % 200 == 0) fprintf(stderr, "n=%d call=%ld\n", n, call);
            if(call == DONE) return n - 1;
            if(call == UNTRACED) return UNTRACED;
            check(call);
        }
        return UNTRACED;
    }
}

#endif
