// Services every unit may call whichever program it is linked into: the
// console (or, in the server, its output) and the fatal-error exit.
#ifndef KORVEX_IENGINE_H
#define KORVEX_IENGINE_H

#include <cstdarg>

enum
{
    CON_INFO  = 1 << 0,
    CON_WARN  = 1 << 1,
    CON_ERROR = 1 << 2,
    CON_DEBUG = 1 << 3,
    CON_INIT  = 1 << 4,
    CON_ECHO  = 1 << 5,
    CON_CHAT  = 1 << 8
};

void conoutfv(int type, const char *fmt, va_list args);
void conoutf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void conoutf(int type, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// The frame clock (milliseconds): the length of the current frame, the game
// time and the real time since start.
extern int curtime, lastmillis, totalmillis;
extern int clockrealbase;

// Shows a progress bar with a caption during a long operation and keeps the
// network connection alive; tex is an optional picture (a GL texture name).
void renderprogress(float bar, const char *text, unsigned int tex = 0, bool background = false);

// Reports an unrecoverable error to the user and exits with status 1.
void fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2), noreturn));

#endif
