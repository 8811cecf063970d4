// The log file. Each stream gets its own buffer: standard output keeps using
// its buffer while a file is open, and the two must never share one.
#include "cube.h"
#include "platform.h"

enum { LOGBUFSIZE = 512 };

static FILE *logfile = nullptr;
static char logfilebuf[LOGBUFSIZE];
static char stdoutbuf[LOGBUFSIZE];

static FILE *getlogfile() { return logfile ? logfile : stdout; }

void closelogfile()
{
    if(!logfile) return;
    fclose(logfile);
    logfile = nullptr;
}

static FILE *openlogfile(const char *name)
{
    const char *found = findfile(name, "w");
    return found ? platform::openfile(found, "w") : nullptr;
}

void setlogfile(const char *name)
{
    closelogfile();
    if(name && name[0]) logfile = openlogfile(name);
    if(logfile)
    {
        setvbuf(logfile, logfilebuf, _IOLBF, sizeof(logfilebuf));
        return;
    }
    // What standard output holds already must reach it before the switch.
    fflush(stdout);
    setvbuf(stdout, stdoutbuf, _IOLBF, sizeof(stdoutbuf));
}

void logoutfv(const char *fmt, va_list args)
{
    FILE *f = getlogfile();
    vfprintf(f, fmt, args);
    fputc('\n', f);
}

void logoutf(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    logoutfv(fmt, args);
    va_end(args);
}
