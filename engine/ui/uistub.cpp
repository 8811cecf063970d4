// Stand-in for the user interface until it exists: the main menu is only
// its flag (on at start, off once a map runs on a connection, on again when
// the connection ends; the server has its own, always off), no window takes
// keys or the mouse, the scoreboard never shows, pending changes are only
// logged, and the box behind the full console is a plain translucent one.
#include "cube.h"
#include "glcaps.h"
#include "input.h"
#include "notbuilt.h"
#include "uiseam.h"

#ifdef CLIENT
#include "varray.h"
#include "netclient.h"
#include "server.h"
#include "scriptcall.h"
#include <initializer_list>
#endif

namespace gui
{
#ifdef CLIENT
    VAR(mainmenu, 0, 1, 1);

    // The menu's windows have nothing to hide yet but the scripts' own.
    void clearmainmenu()
    {
        if(!mainmenu || !(isconnected() || haslocalclients())) return;
        mainmenu = 0;
        for(const char *window : { "main", "vtab", "htab" }) scriptcall(GUI, "hide").arg(window).run(0);
    }
#else
    void clearmainmenu() {}
#endif

    void setup() {}
    void update() {}
    bool keypress(int code, bool isdown, int cooked) { return false; }
    bool movecursor(int &dx, int &dy) { return false; }
    bool hascursor(bool targeting) { return false; }
    void getcursorpos(float &x, float &y) { x = y = 0.5f; }
    void render() {}
    // The cursor has no resting place to go back to.
    void resetcursor() {}

    // No window can be built yet: asking for one says so and opens nothing.
    bool showui(const char *name)
    {
        notbuilt("showui", KORVEX_MISSING_ui);
        return false;
    }
}

// Showing the scoreboard is a user's key; hiding one that never showed needs
// no word.
void scorebshow(bool on)
{
    if(on) notbuilt("showscores", KORVEX_MISSING_ui);
}

void addchange(const char *desc, int type)
{
    logger::log(logger::DEBUG, "pending change: %s\n", desc);
}

void clearchanges(int type) {}

#ifdef CLIENT
void consolebox(int x1, int y1, int x2, int y2)
{
    glDisable(GL_TEXTURE_2D);
    glColor4ub(0, 0, 0, 160);
    varray::enable();
    varray::defattrib(varray::ATTRIB_VERTEX, 2, GL_FLOAT);
    varray::begin(GL_QUADS);
    varray::attrib<float>(x1, y1);
    varray::attrib<float>(x2, y1);
    varray::attrib<float>(x2, y2);
    varray::attrib<float>(x1, y2);
    varray::end();
    varray::disable();
    glEnable(GL_TEXTURE_2D);
}
#endif
