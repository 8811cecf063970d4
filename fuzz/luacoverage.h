// Coverage of script code for the fuzzer. The Lua interpreter is the
// system's library, built without the fuzzer's instrumentation, so the code
// of the script library is invisible to it; a line hook in the script state
// records each step from one line to the next while a harness runs the
// input, and the steps become libFuzzer's extra counters, which it treats
// as coverage of their own.
#ifndef KORVEX_FUZZ_LUACOVERAGE_H
#define KORVEX_FUZZ_LUACOVERAGE_H

namespace luacoverage
{
    // Starts recording (the script state exists).
    void start();
    // Stops, and hands what was recorded to the fuzzer.
    void stop();
}

#endif
