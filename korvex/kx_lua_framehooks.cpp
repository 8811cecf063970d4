#include "cube.h"
#include "kx_lua_framehooks.h"
#include "kx_lua.h"
#include "kx_lua_budget.h"

#include <ctime>

namespace lua
{
    namespace framehooks
    {
        struct hook
        {
            // What the messages call it ("frame hook entity_store.start_frame").
            string name;
            stopwindow window;
            bool off;
            // The failure logged last (a digest of its text), and how often
            // it came again since.
            bool failing, warning;
            unsigned long long failure;
            int repeats, reported;
        };
        static vector<hook> hooks;
        // The map whose script ran last when the records were made: each
        // new map starts with every hook on.
        static int recordsof = -1;

        static long long millis()
        {
            timespec t;
            clock_gettime(CLOCK_MONOTONIC, &t);
            return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
        }

        // FNV-1a: the same text gives the same digest; two texts the same
        // one about never.
        static unsigned long long digest(const char *text)
        {
            unsigned long long h = 14695981039346656037ULL;
            for(; *text; text++) h = (h ^ (unsigned char)*text) * 1099511628211ULL;
            return h;
        }

        static logger::loglevel level(const hook &h) { return h.warning ? logger::WARNING : logger::ERROR; }

        // Logs how often the failure came again since it was last said.
        static void tellrepeats(hook &h, bool last)
        {
            if(h.repeats <= h.reported) return;
            logger::log(level(h), "the %s failed the same way again, %d times %s\n", h.name, h.repeats, last ? "in all" : "so far");
            h.reported = h.repeats;
        }

        // The end of a run of the same failure.
        static void endrun(hook &h)
        {
            if(!h.failing) return;
            tellrepeats(h, true);
            h.failing = false;
            h.repeats = h.reported = 0;
        }

        static void clear()
        {
            loopv(hooks) endrun(hooks[i]);
            hooks.setsize(0);
        }

        static hook &find(const char *name)
        {
            if(recordsof != gate::mapsrun())
            {
                clear();
                recordsof = gate::mapsrun();
            }
            loopv(hooks) if(!strcmp(hooks[i].name, name)) return hooks[i];
            hook &h = hooks.add();
            copystring(h.name, name);
            h.window = stopwindow();
            h.off = false;
            h.failing = h.warning = false;
            h.failure = 0;
            h.repeats = h.reported = 0;
            return h;
        }

        static hook &find(const char *table, const char *function)
        {
            defformatstring(name)("frame hook %s%s%s", table ? table : "", table ? "." : "", function ? function : "?");
            return find(name);
        }

        // Every proxy's finalizer is one hook: a map that makes many with a
        // finalizer that runs away is stopped three times, not a thousand.
        static const char *const FINALIZERS = "proxies' finalizer";

        bool on(const char *table, const char *function)
        {
            return !find(table, function).off;
        }

        bool finalizerson()
        {
            return !find(FINALIZERS).off;
        }

        // A failure is said once; the same one again is counted, and the
        // count said at every tenfold.
        static void failed(hook &h, const char *failure, bool stopping)
        {
            unsigned long long d = digest(failure);
            if(h.failing && h.failure == d)
            {
                h.repeats++;
                for(long long at = 10; at <= h.repeats; at *= 10) if(h.repeats == at) tellrepeats(h, false);
                return;
            }
            endrun(h);
            h.failing = true;
            h.failure = d;
            h.warning = stopping;
            logger::log(level(h), "%s\n", failure);
        }

        bool stopwindow::stopped()
        {
            long long now = millis();
            if(count == STOPS)
            {
                memmove(stops, stops + 1, sizeof(stops) - sizeof(stops[0]));
                count--;
            }
            stops[count++] = now;
            return count == STOPS && now - stops[0] <= (long long)WINDOW * 1000;
        }

        static void ended(hook &h, bool overran, const char *failure, bool stopping)
        {
            if(failure) failed(h, failure, stopping);
            else endrun(h);
            if(!overran || h.off || !h.window.stopped()) return;
            h.off = true;
            endrun(h);
            logger::log(logger::ERROR, "the %s%s was stopped %d times within %d seconds; it is switched off until another map runs\n", h.name,
                        budget::lastauthor(), int(STOPS), int(WINDOW));
        }

        void ended(const char *table, const char *function, bool overran, const char *failure, bool stopping)
        {
            ended(find(table, function), overran, failure, stopping);
        }

        void finalizerended(bool overran, const char *failure)
        {
            ended(find(FINALIZERS), overran, failure, false);
        }
    }
}
