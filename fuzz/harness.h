// The entry point libFuzzer calls with each input; every harness defines it.
#ifndef KORVEX_FUZZ_HARNESS_H
#define KORVEX_FUZZ_HARNESS_H

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

#endif
