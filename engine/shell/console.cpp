// The console's lines: every user-facing message becomes one, newest first,
// and is written on to the log without its colour codes.
#include "console.h"
#include "cube.h"


vector<cline> conlines;
int conskip = 0, miniconskip = 0;

// The lines go with the program however it ends; a fatal error or a test
// program does not pass through the quit path.
static struct conlinesowner
{
    ~conlinesowner() { clearconsole(); }
} conlinesowner;

// Frees the oldest lines beyond the limit.
static void trimconsole(int limit)
{
    while(conlines.length() > limit) delete[] conlines.pop().line;
}

VARFP(maxcon, 10, 200, 1000, trimconsole(maxcon));
VAR(fullconsole, 0, 0, 1);
VARP(consize, 0, 5, 100);
VARP(miniconsize, 0, 5, 100);
VARP(miniconwidth, 0, 40, 100);
VARP(confade, 0, 30, 60);
VARP(miniconfade, 0, 30, 60);
VARP(fullconsize, 0, 75, 100);
VARFN(confilter, 0, 0x7FFFFFF, 0x7FFFFFF, nullptr, VAR_PERSIST | VAR_HEX);
VARFN(fullconfilter, 0, 0x7FFFFFF, 0x7FFFFFF, nullptr, VAR_PERSIST | VAR_HEX);
VARFN(miniconfilter, 0, 0, 0x7FFFFFF, nullptr, VAR_PERSIST | VAR_HEX);

// A line is recycled only once more than maxcon exist.
void conline(int type, const char *text)
{
    cline cl;
    cl.line = conlines.length() > maxcon ? conlines.pop().line : newstring(CONSTRLEN - 1);
    cl.type = type;
    cl.outtime = totalmillis;
    copystring(cl.line, text, CONSTRLEN);
    conlines.insert(0, cl);
}

void conoutfv(int type, const char *fmt, va_list args)
{
    static char buf[CONSTRLEN];
    vformatstring(buf, fmt, args, sizeof(buf));
    conline(type, buf);
    // The log keeps the whole line, only without colour codes.
    filtertext(buf, buf, true, CONSTRLEN - 1);
    logoutf("%s", buf);
}

// Moves |n| lines towards the older end (n > 0) or the newer; only lines the
// filter shows count.
void setconskip(int &skip, int filter, int n)
{
    int last = max(conlines.length() - 1, 0);
    skip = clamp(skip, 0, last);
    int dir = n < 0 ? -1 : 1;
    // n comes from scripts: INT_MIN has no positive counterpart, and no
    // skip needs more steps than there are lines.
    for(int left = min(n < 0 ? -max(n, -INT_MAX) : n, conlines.length()); left > 0;)
    {
        skip += dir;
        if(!conlines.inrange(skip))
        {
            skip = clamp(skip, 0, last);
            return;
        }
        if(conlines[skip].type & filter) left--;
    }
}

void clearconsole()
{
    trimconsole(0);
}
