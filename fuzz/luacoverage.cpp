#include "luacoverage.h"
#include "harness.h"

#include "kx_lua.h"

#include <cstdint>

namespace luacoverage
{
    enum { COUNTERS = 1 << 15 };

    // Cleared by libFuzzer before each input.
    __attribute__((section("__libfuzzer_extra_counters"))) static uint8_t counters[COUNTERS];

    // The hook keeps, for each step from the line before to this one, how
    // often it was taken; stop() hands the steps over as a flat list of
    // step and count and forgets them.
    static const char RECORDER[] =
        "local steps, prev = {}, 0\n"
        "local function hook(_, line)\n"
        "    local step = prev * 65536 + line\n"
        "    steps[step] = (steps[step] or 0) + 1\n"
        "    prev = line\n"
        "end\n"
        "fuzz_coverage = {}\n"
        "function fuzz_coverage.start() prev = 0 debug.sethook(hook, 'l') end\n"
        "function fuzz_coverage.stop()\n"
        "    debug.sethook()\n"
        "    local list, n = {}, 0\n"
        "    for step, count in pairs(steps) do list[n + 1] = step list[n + 2] = count n = n + 2 end\n"
        "    steps = {}\n"
        "    return list\n"
        "end\n";

    // The recorder is the harness's own code, as a user's would be: it needs
    // the real debug library whatever map ran before it.
    static void call(const char *function, int results)
    {
        static bool made = false;
        if(!made && !lua::engine.exec_discard(RECORDER, true, lua::onbehalf::user)) fuzzharness::fault("the coverage recorder does not run");
        made = true;
        lua::engine.getg("fuzz_coverage").t_getraw(function).shift().pop(1);
        if(!lua::engine.pcall(0, results)) fuzzharness::fault("the coverage recorder failed");
    }

    void start() { call("start", 0); }

    void stop()
    {
        int top = lua::engine.gettop();
        call("stop", 1);
        for(int i = 1;; i += 2)
        {
            double step = lua::engine.t_get<double>(i, -1.0);
            if(step < 0) break;
            int count = lua::engine.t_get<int>(i + 1);
            uint64_t h = uint64_t(step) * 0x9E3779B97F4A7C15ULL;
            uint8_t &c = counters[(h >> 40) % COUNTERS];
            c = uint8_t(min(int(c) + count, 255));
        }
        lua::engine.popto(top);
    }
}
