// The console: its lines, newest first, each also written to the log; the
// command line with its history; scrolling.
#ifndef KORVEX_CONSOLE_H
#define KORVEX_CONSOLE_H

#include "cube.h"

// Console lines are kept up to this size, terminator included.
enum { CONSTRLEN = 512 };

struct cline
{
    char *line;     // CONSTRLEN bytes, owned by conlines
    int type;       // CON_ flags
    int outtime;    // totalmillis when it was added
};

extern vector<cline> conlines;  // index 0 is the newest
extern int conskip, miniconskip; // scroll offsets in lines from the newest

extern int &maxcon, &fullconsole, &consize, &miniconsize, &miniconwidth, &confade,
           &miniconfade, &fullconsize, &confilter, &fullconfilter, &miniconfilter;

void conline(int type, const char *text);
void setconskip(int &skip, int filter, int n);
// Removes every line, the oldest first.
void clearconsole();

// The command line: closed while commandmillis is -1; commandpos -1 puts
// the cursor at the end.
extern string commandbuf;
extern int commandmillis, commandpos;
extern char *commandaction, *commandprompt;
extern int &maxhistory;

// Opens the command line with init as its text, or closes it when init is null.
void inputcommand(const char *init, const char *action = nullptr, const char *prompt = nullptr);
void consolekey(int code, bool isdown, int cooked);
void pasteconsole();
void history_(int *n);
// Frees the history and the command line's texts (at exit).
void clearhistory();

#endif
