// The server program's own console, progress and fatal-error services, and
// substitutes for the client-only functions that shared code calls.
#include "cube.h"

void conoutfv(int type, const char *fmt, va_list args)
{
    static string buf;
    vformatstring(buf, fmt, args);
    printf("%s\r\n", buf);
    fflush(stdout);
}

void fatal(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    string buf;
    vformatstring(buf, fmt, args);
    va_end(args);
    printf("FATAL: %s\n", buf);
    fflush(stdout);
    exit(EXIT_FAILURE);
}
