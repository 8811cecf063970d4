// The printf-style fronts of the console, the same in both programs: each
// program defines its own conoutfv (the client's console lines, the
// server's standard output).
#include "cube.h"

void conoutf(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    conoutfv(CON_INFO, fmt, args);
    va_end(args);
}

void conoutf(int type, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    conoutfv(type, fmt, args);
    va_end(args);
}
