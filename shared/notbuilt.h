// What a stand-in says when a user's command reaches it. The part is named
// by its seam's MISSING text in cmake/seams.cmake (seammissing.h gives them
// as KORVEX_MISSING_name), the words of the README's "What it does not do"
// list, so the console, the README and the build say the same.
#ifndef KORVEX_NOTBUILT_H
#define KORVEX_NOTBUILT_H

#include "seammissing.h"

// One warning line on the console: "command: not built yet (part)".
void notbuilt(const char *command, const char *part);

#endif
