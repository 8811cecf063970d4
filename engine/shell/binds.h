// The key map and the bind table of the client: which key code has which
// name, and the script text each key runs for each bind kind, plus the
// actions queued to run when a held key goes up. The SDL event handling
// reaches keys through findkey() and runs their binds itself.
#ifndef KORVEX_BINDS_H
#define KORVEX_BINDS_H

#include "cube.h"

enum { ACTION_DEFAULT = 0, ACTION_SPECTATOR, ACTION_EDITING, NUMACTIONS };

// A plain record: the key map owns its texts and frees them in
// clear_console(), so copies made by the table never free anything.
struct keym
{
    int code;
    char *name;
    char *actions[NUMACTIONS]; // never null once the key is in the map
    bool pressed;

    keym() : code(-1), name(nullptr), pressed(false) { loopi(NUMACTIONS) actions[i] = nullptr; }
};

struct releaseaction
{
    keym *key;
    int action; // registry reference of the script function to run
};

extern hashtable<int, keym> keyms;
extern keym *keypressed;      // the key whose bind is running, or null
// The bind text being run. bindkey() never frees it: when the running text
// re-binds its own key, the runner frees keyaction once the run is over and
// keyaction no longer equals the key's stored action.
extern char *keyaction;
extern vector<releaseaction> releaseactions;

keym *findkey(int code);
keym *findbind(const char *key);

// The script functions keymap, bind, getbind and searchbinds. The last two
// leave their result on the script stack.
void keymap(int *code, const char *name);
void bindkey(const char *key, const char *action, int state);
void getbind(const char *key, int type);
void searchbinds(const char *action, int type);

// Queue a script function (a registry reference, which is released when it
// cannot be queued) or a script text to run when the key whose bind is
// running goes up. Return that key's name, or null when no bind is running.
const char *addreleaseaction(int ref);
const char *addreleaseaction(const char *source);

// Removes every queued release action of the key, running each first when
// the key went up.
void runreleaseactions(keym *key, bool isdown);

void writebinds(stream *f);
void clear_console();

#endif
