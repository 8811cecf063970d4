#include "kx_lua_cputimer.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

namespace lua
{
    namespace cputimer
    {
        static bool made = false;
        static timer_t timer;
        static void (*expired)() = nullptr;
        // Read by the handler: a signal of a timer disarmed meanwhile is
        // let go.
        static volatile sig_atomic_t running = 0;

        static int signalnumber() { return SIGRTMIN + 1; }

        static void onsignal(int)
        {
            if(running && expired) expired();
        }

        bool install(void (*onexpiry)())
        {
            expired = onexpiry;
            if(made) return true;
            struct sigaction action;
            memset(&action, 0, sizeof(action));
            action.sa_handler = onsignal;
            sigemptyset(&action.sa_mask);
            // What the thread waits on when the time runs out goes on.
            action.sa_flags = SA_RESTART;
            if(sigaction(signalnumber(), &action, nullptr)) return false;
            sigevent event;
            memset(&event, 0, sizeof(event));
            event.sigev_notify = SIGEV_THREAD_ID;
            event.sigev_signo = signalnumber();
            event._sigev_un._tid = (pid_t)syscall(SYS_gettid);
            made = timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer) == 0;
            return made;
        }

        void arm(long long nanoseconds)
        {
            if(!made) return;
            itimerspec spec;
            memset(&spec, 0, sizeof(spec));
            spec.it_value.tv_sec = nanoseconds / 1000000000;
            spec.it_value.tv_nsec = nanoseconds % 1000000000;
            running = 1;
            timer_settime(timer, 0, &spec, nullptr);
        }

        void disarm()
        {
            if(!running) return;
            running = 0;
            itimerspec spec;
            memset(&spec, 0, sizeof(spec));
            timer_settime(timer, 0, &spec, nullptr);
        }

        bool armed() { return running; }

        long long remaining()
        {
            if(!running) return -1;
            itimerspec spec;
            if(timer_gettime(timer, &spec)) return 0;
            return (long long)spec.it_value.tv_sec * 1000000000 + spec.it_value.tv_nsec;
        }
    }
}
