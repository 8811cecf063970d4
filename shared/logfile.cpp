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

const char *lineend(const char *text, size_t &len)
{
    len = strlen(text);
    bool cr = false;
    for(; len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r'); len--)
        if(text[len - 1] == '\r') cr = true;
    return cr ? "\r\n" : "\n";
}

// The length of the control character at text (0 when there is none): a C0
// byte, DEL, or a C1 control in UTF-8 (0xC2 0x80 to 0xC2 0x9F). A colour
// code (a form feed and the printable character after it) is the console's
// markup, which the server's lines carry as they are.
static size_t controlat(const uchar *text, size_t left, bool lines)
{
    uchar c = text[0];
    if(c == '\t' || (lines && c == '\n')) return 0;
    if(c == '\f' && left > 1 && text[1] >= 0x20 && text[1] != 0x7F) return 0;
    if(c < 0x20 || c == 0x7F) return 1;
    return c == 0xC2 && left > 1 && text[1] >= 0x80 && text[1] <= 0x9F ? 2 : 0;
}

void writelogtext(FILE *f, const char *text, size_t len, bool lines)
{
    const uchar *at = (const uchar *)text, *stop = at + len, *run = at;
    while(at < stop)
    {
        size_t control = controlat(at, size_t(stop - at), lines);
        if(!control)
        {
            at++;
            continue;
        }
        fwrite(run, 1, at - run, f);
        for(size_t i = 0; i < control; i++) fprintf(f, "\\x%02x", at[i]);
        run = at += control;
    }
    fwrite(run, 1, stop - run, f);
}

static void writeline(FILE *f, const char *text)
{
    size_t len;
    const char *end = lineend(text, len);
    writelogtext(f, text, len);
    fputs(end, f);
}

// Most lines fit the buffer on the stack; a longer one is written whole.
void logoutfv(const char *fmt, va_list args)
{
    char buf[1024];
    va_list measure;
    va_copy(measure, args);
    int n = vsnprintf(buf, sizeof(buf), fmt, measure);
    va_end(measure);
    if(n < 0) return;
    if(size_t(n) < sizeof(buf))
    {
        writeline(getlogfile(), buf);
        return;
    }
    char *text = new char[n + 1];
    vsnprintf(text, n + 1, fmt, args);
    writeline(getlogfile(), text);
    delete[] text;
}

void logoutf(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    logoutfv(fmt, args);
    va_end(args);
}
