// The window: video mode and GL attributes, the display variables and the
// notices they raise when changed at run time, the gamma ramp, and the full
// GL reset that scripts can ask for.
#ifndef KORVEX_VIDEO_H
#define KORVEX_VIDEO_H

struct SDL_Surface;

// Display variables; -1 in scr_w, scr_h, fsaa and vsync asks for nothing.
extern int &scr_w, &scr_h, &colorbits, &depthbits, &stencilbits, &fsaa, &vsync, &fullscreen;
extern int &dbgmodes;

extern SDL_Surface *screen;   // the window, null before the first mode is set
extern int hasstencil;        // stencil bits obtained, 0 for none
extern int curgamma;          // the last value given to the gamma ramp

// Kinds of pending change a setting can need.
enum { CHANGE_GFX = 1 << 0, CHANGE_SOUND = 1 << 1 };

// Adds desc to the user interface's pending changes when start-up is below
// level (at run time and while the configuration loads, not while the -r
// init script runs); tells whether it did.
bool initwarning(const char *desc, int level, int type);
bool initwarning(const char *desc);

struct videomode { int w, h; };

// Steps of the mode choice that need no window: from the modes SDL offers
// (modes null when SDL gave no list or accepts every size), the desktop size
// (0 when unknown) and the wanted size in w and h (-1 for none), picks the
// size to open. Writes the result back into w and h.
void choosemode(const videomode *modes, int nummodes, bool full, int deskw, int deskh, int &w, int &h);

// The attribute sets to try, as bits (1 depth, 2 stencil, 4 anti-aliasing),
// best first; returns how many were written into sets (at most 8).
int videoconfigs(int depth, int stencil, int aa, int *sets);

void setupscreen(int &usedcolorbits, int &useddepthbits, int &usedfsaa);
void setfullscreen(bool enable);

void restoregamma();
void cleargamma();

void resetgl();
// A reset a script asks for: one per frame, which also keeps a reset from
// starting while one runs; the requests in between are merged into the
// reset done (the context is new already).
void requestresetgl();

#endif
