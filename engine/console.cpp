// The client console. Until the console lines and their drawing exist,
// messages go straight to the log.
#include "cube.h"

void conoutfv(int type, const char *fmt, va_list args)
{
    string buf;
    vformatstring(buf, fmt, args);
    printf("%s\n", buf);
    fflush(stdout);
}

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

void fatal(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    string buf;
    vformatstring(buf, fmt, args);
    va_end(args);
    fprintf(stderr, "%s\n", buf);
    exit(EXIT_FAILURE);
}
