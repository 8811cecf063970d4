// What every harness shares. libFuzzer calls LLVMFuzzerTestOneInput with
// each input; every harness defines it, and writeseeds, which makes its seed
// corpus with the project's own code.
//
// A harness reads one kind of outside input through the code the programs
// read it with, and leaves nothing behind that the next input could see:
// what one input changes is undone before the next, so that a crash file
// replays on its own (NAME_fuzz crashfile). It writes nothing into the tree:
// its files go to a home directory of its own under /tmp, gone at exit.
//
// NAME_fuzz -write_seeds=DIR writes the seeds into DIR (fuzz/corpus/NAME_fuzz
// in the tree, by scripts/fuzzseeds.sh) and exits; a harness whose seeds come
// from a tool in tools/ writes none.
#ifndef KORVEX_FUZZ_HARNESS_H
#define KORVEX_FUZZ_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Defined once for every harness (harness.cpp): it takes -write_seeds.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace fuzzharness
{
    struct seed
    {
        std::string name;   // the file name, which says what the seed is
        std::string bytes;
    };

    // The harness's seeds.
    void writeseeds(std::vector<seed> &seeds);

    // Sends the console and log (standard output) to /dev/null, the fuzzer
    // reporting on standard error, logs nothing, and gives the process a
    // home directory of its own; its path, with the separator at its end.
    // Every harness calls it first; it acts once.
    const std::string &setup();

    // Removes the home directory (at exit).
    void cleanup();

    // Writes a file under the home directory, making its folders.
    bool writehomefile(const std::string &name, const std::string &bytes);
    std::string readhomefile(const std::string &name);

    // Fails the input: the fuzzer reports a crash with the message.
    [[noreturn]] void fault(const char *what);
}

#endif
