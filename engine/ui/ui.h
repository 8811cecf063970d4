// The user interface as the client shell, the renderer, the world and the
// script host call it: the main menu, the windows that take keys and the
// mouse, the cursor, the interface pass, the box behind the full console,
// the scoreboard, and the list of changes that wait for a restart. The
// client's interface code (ui.cpp and the files beside it) delivers it; the
// server has its own forms (uiserver.cpp), where no window ever opens.
#ifndef KORVEX_UI_H
#define KORVEX_UI_H

namespace gui
{
    // Non-zero while the main menu is wanted (until a connection is made).
    extern int &mainmenu;
    // Creates the root; once, before any script builds a window.
    void setup();
    // Once per frame after the input events: queued script calls, the main
    // menu and the edit-mode panel, layout and hover, text input.
    void update();
    // Leaves the main menu once the client is connected or plays locally.
    void clearmainmenu();
    // A key or mouse-button event (code -1 the left button); true when the
    // interface took it. It sees keys only while the cursor is over it.
    bool keypress(int code, bool isdown, int cooked);
    // Relative mouse motion; true when it moved the interface's cursor.
    bool movecursor(int &dx, int &dy);
    // Whether a window takes the mouse; with targeting, whether the cursor
    // is over something the interface shows.
    bool hascursor(bool targeting);
    // The cursor in 0..1 of the screen; its centre while no window is open
    // and the player mouselooks.
    void getcursorpos(float &x, float &y);
    // The cursor back to the centre in edit mode or when no window is open.
    void resetcursor();
    // The interface windows over the frame.
    void render();
    // How far down the screen, as a share of its height, the open windows
    // along its top edge reach (0 when none does).
    float topwindows();
    // Closes the open window of that name; false when there is none.
    bool hideui(const char *name);
    // Closes every open window that takes the mouse (the menus and
    // dialogs), as a map that loads or a connection that is made does; the
    // edit-mode panel and the scoreboard stay.
    void closemenus();
    // Whether a window of that name is open.
    bool isopen(const char *name);
    // While the main menu shows, where its logo stands between the
    // console's recent lines and the windows, in shares of the screen's
    // height from its top; false when there is no room for it.
    bool menulogo(float &top, float &bottom);
}

namespace game
{
    // Whether the scoreboard is shown.
    extern bool scoreboard;
}

// The box behind the full console.
void consolebox(int x1, int y1, int x2, int y2);
// Shows the scoreboard window (on) or hides it.
void scorebshow(bool on);

// A setting that needs a graphics (CHANGE_GFX) or sound (CHANGE_SOUND)
// reset; listed once, and the scripts are asked to show the list.
void addchange(const char *desc, int type);
// Takes the kind out of every listed change; changes left of no kind go.
void clearchanges(int type);

#endif
