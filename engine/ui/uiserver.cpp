// The interface as the server program has it: no window ever opens, so no
// key, mouse motion or cursor is the interface's, nothing is drawn and no
// change waits for a dialog. The main menu's flag is the server's own
// (always off, with its other client-only variables).
#include "cube.h"
#include "ui.h"

namespace gui
{
    void setup() {}
    void update() {}
    void clearmainmenu() {}
    bool keypress(int code, bool isdown, int cooked) { return false; }
    bool movecursor(int &dx, int &dy) { return false; }
    bool hascursor(bool targeting) { return false; }
    void getcursorpos(float &x, float &y) { x = y = 0.5f; }
    void resetcursor() {}
    void render() {}
    float topwindows() { return 0; }
    bool hideui(const char *name) { return false; }
    void closemenus() {}
    bool isopen(const char *name) { return false; }
}

namespace game
{
    bool scoreboard = false;
}

void consolebox(int x1, int y1, int x2, int y2) {}
void scorebshow(bool on) {}
void addchange(const char *desc, int type) {}
void clearchanges(int type) {}
