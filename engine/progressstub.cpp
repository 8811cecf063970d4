// Stand-in for the loading screen until the client shell draws one.
#include "cube.h"

// Weak, so that the real definition replaces it at link time.
#define STANDIN __attribute__((weak))

STANDIN void renderprogress(float bar, const char *text, unsigned int tex, bool background) {}
