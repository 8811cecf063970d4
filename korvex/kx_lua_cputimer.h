// The timer of a script call's processor time: one timer of this thread's
// processor time, armed when a call has run a little and disarmed when it
// ends. When it runs out its signal calls the budget's handler, which may
// only do what a signal handler may (raise flags, set the count hook). A
// thread that waits spends none of its time, so a loaded machine does not
// stop a call that would end in time on an idle one.
#ifndef KORVEX_KX_LUA_CPUTIMER_H
#define KORVEX_KX_LUA_CPUTIMER_H

namespace lua
{
    namespace cputimer
    {
        // Makes the timer for the calling thread, once; false when the
        // system offers none.
        bool install(void (*onexpiry)());

        // Runs out after this much more of the thread's time.
        void arm(long long nanoseconds);
        void disarm();
        bool armed();
        // The time left before it runs out: 0 once it has, -1 when it is
        // not armed.
        long long remaining();
    }
}

#endif
