// The client's start-up state that the rest of the client reads, and the
// command line that fills it.
#ifndef KORVEX_STARTUP_H
#define KORVEX_STARTUP_H

#include "cube.h"

// How far start-up has come: scripts that run while initing is INIT_RESET
// (the -r init script) set display and sound variables without raising the
// notice that they need a restart.
enum { NOT_INITING = 0, INIT_LOAD, INIT_RESET };
extern int initing;

extern bool restoredinits;             // -r given: the quit path writes init.lua
extern vector<const char *> gameargs;  // arguments no option took, in order
extern int desktopw, desktoph;         // 0 when SDL reports no desktop size

// What the command line asks of start-up beyond the variables it sets.
struct startupoptions
{
    int servermode = 0;
    const char *loglevel = "WARNING";
    const char *initscript = nullptr;   // -r
    const char *startscript = nullptr;  // -x
    const char *mapname = nullptr;      // -l
};

// Reads the single-letter options from argv[1] on. The display options write
// their engine variables directly, without callbacks; -q, -k and -l rewrite
// their values in place (path normalisation).
void readcommandline(int argc, char **argv, startupoptions &opts);

// Whether some argument after the program name begins with prefix.
bool findarg(int argc, char **argv, const char *prefix);

#endif
