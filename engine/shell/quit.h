// The two ways the client ends: the orderly quit path, which saves and tears
// everything down and exits with status 0, and fatal() (iengine.h), which
// reports and exits with status 1 without saving anything.
#ifndef KORVEX_QUIT_H
#define KORVEX_QUIT_H

// A quit request; while the editor holds unsaved changes the scripts are
// asked instead (gui.show("can_quit")), and quit returns.
void quit();
void force_quit() __attribute__((noreturn));
void cleanup();
// Writes init.lua when the client was started with -r.
void writeinitcfg();

#endif
