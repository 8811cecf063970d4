// Stand-in for the user interface until it exists: the main menu counts as
// shown (no map is ever running), no window takes keys or the mouse, and
// pending changes are only logged.
#include "neighbours.h"

#define STANDIN __attribute__((weak))

namespace gui
{
    static int mainmenushown = 1;
    STANDIN int &mainmenu = mainmenushown;

    STANDIN void setup() {}
    STANDIN void update() {}
    STANDIN void clearmainmenu() {}
    STANDIN bool keypress(int code, bool isdown, int cooked) { return false; }
    STANDIN bool movecursor(int &dx, int &dy) { return false; }
    STANDIN bool hascursor(bool targeting) { return false; }
    STANDIN void getcursorpos(float &x, float &y) { x = y = 0.5f; }
    // The cursor has no resting place to go back to.
    void resetcursor() {}
}

STANDIN void addchange(const char *desc, int type)
{
    logger::log(logger::DEBUG, "pending change: %s\n", desc);
}

STANDIN void clearchanges(int type) {}
