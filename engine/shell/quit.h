// The two ways the client ends: the orderly quit path, which saves and tears
// everything down and exits with status 0, and fatal() (iengine.h), which
// reports and exits with status 1 without saving anything.
#ifndef KORVEX_QUIT_H
#define KORVEX_QUIT_H

// A quit request (the window's close button, the script function quit, a
// signal): ends the program unless the editor holds unsaved changes. Then
// the scripts are asked (gui.show("can_quit")) and quit returns; a request
// while their window is open ends the program. When no window of theirs
// opens, the first request warns on the console and returns, and the next
// one ends the program.
void quit();
void force_quit() __attribute__((noreturn));
void cleanup();
// Writes init.lua when the client was started with -r.
void writeinitcfg();

#endif
