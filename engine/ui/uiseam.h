// The user interface as the client shell and the script host call it: the
// main menu, the windows that take keys and the mouse, the box behind the
// full console, the scoreboard, and the list of changes that wait for a
// restart. Delivered by the interface code; until it exists, uistub.cpp,
// where the main menu counts as shown and no window takes input.
#ifndef KORVEX_UISEAM_H
#define KORVEX_UISEAM_H

namespace gui
{
    extern int &mainmenu;
    void setup();
    void update();
    void clearmainmenu();
    bool keypress(int code, bool isdown, int cooked);
    bool movecursor(int &dx, int &dy);
    bool hascursor(bool targeting);
    void getcursorpos(float &x, float &y);
    // The cursor back to its resting place.
    void resetcursor();
    // The interface windows over the frame.
    void render();
    // The script function showui: opens the named window; false when none
    // opens.
    bool showui(const char *name);
}

// The box behind the full console.
void consolebox(int x1, int y1, int x2, int y2);
// The scoreboard window (shown by the script host's scoreboard variable).
void scorebshow(bool on);

void addchange(const char *desc, int type);
void clearchanges(int type);

#endif
