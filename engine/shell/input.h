// SDL input: the events of a frame, routed to binds, the user interface, the
// console command line and the camera.
#ifndef KORVEX_INPUT_H
#define KORVEX_INPUT_H

#include "cube.h"

#include "SDL.h"

extern vector<SDL_Event> events;  // read from SDL but not yet handled, oldest first
extern int ignoremouse;           // further mouse-motion events to drop
extern bool grabinput;            // the window holds mouse and keyboard

void pushevent(const SDL_Event &e);

// Where mouse motion turns the camera: the renderer's mousemove, unless a
// test listens in its place.
extern void (*turncamera)(int dx, int dy);
// Whether a key-down of sym is waiting (it is taken out of the queue): long
// operations offer Escape through this.
bool interceptkey(int sym);
// The per-frame event pump.
void checkinput();
// One key or mouse-button transition; cooked is the typed character or 0.
void keypress(int code, bool isdown, int cooked);

void keyrepeat(bool on);
void inputgrab(bool on);

#endif
