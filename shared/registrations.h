// Where each of the programs' own registrations (engine variables, script
// functions) was made, by the file and line of the macro that made it, and
// the ones refused because another had taken the name first. The programs
// report the refusals when they start; a test fails on any.
#ifndef KORVEX_REGISTRATIONS_H
#define KORVEX_REGISTRATIONS_H

#include "tools.h"

namespace registrations
{
    struct refusal
    {
        const char *kind, *name;
        const char *file, *keptfile;   // the refused registration, and the one kept
        int line, keptline;
    };

    // Records that the built-in kind/name was registered at file:line.
    // False, with the refusal recorded, when the name was registered before.
    bool note(const char *kind, const char *name, const char *file, int line);

    const vector<refusal> &refused();
    // Logs every refusal as an error, naming both places.
    void report();
}

#endif
