// The main loop and its clock: the millisecond clock with optional drift
// correction, the frame-rate limit, each frame's game-time step, the
// frame-time history behind the frame rate, and one iteration of the loop.
#ifndef KORVEX_FRAME_H
#define KORVEX_FRAME_H

extern int skymillis;         // sky animation time, advanced with lastmillis
extern int clockvirtbase;     // totalmillis at the last clock reset
extern bool minimized;        // the window is iconified: frames draw nothing
extern bool renderedframe;    // a frame was presented since the last background
extern bool inbetweenframes;  // the main loop is not drawing a frame

extern int &gamespeed, &paused, &mainmenufps, &maxfps, &clockerror, &clockfix;

int getclockmillis();
void clockreset();

// The limiter's arithmetic: how long to sleep when the previous frame took
// elapsed milliseconds under a limit of limit frames per second. The
// remainder of 1000 / limit is carried in error from frame to frame.
int fpsdelay(int limit, int elapsed, int &error);
// The limit in force: maxfps, or mainmenufps while the main menu shows.
int fpslimit();
// Sleeps to hold the limit and advances millis by the time slept.
void limitfps(int &millis, int curmillis);

// The game-time step of a frame that took elapsed milliseconds.
int framestep(int elapsed);

void resetfpshistory();
void updatefpshistory(int millis);
void getfps(int &fps, int &bestdiff, int &worstdiff);
// The script's frame rate: pushes fps, bestdiff and worstdiff.
void getfps_(int *raw);

// Presents the frame: the movie recorder's capture, then the buffer swap.
void swapbuffers();

// The frame running now, counted from 1 as each begins (0 before the
// first): what scripts ask for several times in one frame is done once.
extern int framenumber;
// Whether the frame running now is another than the one last noted in
// last, which then notes it.
bool newframe(int &last);

// One iteration of the main loop, and the loop itself, which never returns.
void frame();
void mainloop() __attribute__((noreturn));

#endif
