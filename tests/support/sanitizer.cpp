// Sanitizer builds: every test program, and every program a test starts,
// checks for leaks at exit with the one suppression list of
// tests/support/lsan.supp.
//
// Slow unwinding on every allocation deadlocks inside the software GL
// driver's code generator, which holds the unwinder's lock; the fast one is
// used.
#include <cstdlib>

#define LSAN_OPTIONS "suppressions=" KORVEX_LSAN_SUPPRESSIONS ":print_suppressions=0"

extern "C" const char *__lsan_default_options();
extern "C" const char *__lsan_default_options() { return LSAN_OPTIONS; }

// The programs the tests start read the same options from their
// environment.
static const bool childoptions = setenv("LSAN_OPTIONS", LSAN_OPTIONS, 1) == 0;
