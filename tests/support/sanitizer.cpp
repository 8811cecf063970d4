// Sanitizer builds: every test program, and every program a test starts,
// checks for leaks at exit with the one suppression list of
// tests/support/lsan.supp.
//
// Slow unwinding on every allocation deadlocks inside the software GL
// driver's code generator, which holds the unwinder's lock; the fast one is
// used.
#include <cstdlib>

// The runtime's tracking of the dynamic TLS blocks of loaded libraries can
// record a bogus range for a thread when the GL driver's threads use their
// TLS, and the leak check then crashes scanning it ("Tracer caught signal
// 11"), depending only on how memory happens to be laid out; that tracking
// is left off. The driver's own allocations are suppressed anyway.
#define LSAN_OPTIONS "suppressions=" KORVEX_LSAN_SUPPRESSIONS ":print_suppressions=0:intercept_tls_get_addr=0"

extern "C" const char *__lsan_default_options();
extern "C" const char *__lsan_default_options() { return LSAN_OPTIONS; }

// The programs the tests start read the same options from their
// environment.
static const bool childoptions = setenv("LSAN_OPTIONS", LSAN_OPTIONS, 1) == 0;
