// The windows the engine asks the scripts for outside the frame update:
// the box behind the full console and the scoreboard, with the
// scoreboard's settings.
#include "cube.h"
#include "glcaps.h"
#include "scriptcall.h"
#include "ui.h"
#include "varray.h"

namespace game
{
    bool scoreboard = false;
}

// Read by the scoreboard's script.
VARP(scoreboard2d, 0, 1, 1);
VARP(showpj, 0, 1, 1);
VARP(showping, 0, 1, 1);
VARP(showspectators, 0, 1, 1);

// Showing it twice in a row hides it.
void scorebshow(bool on)
{
    scriptcall(GUI, on && !game::scoreboard ? "show" : "hide", lua::onbehalf::program).arg("scoreboard").run(0);
    game::scoreboard = on;
}

static void plainbox(int x1, int y1, int x2, int y2)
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
    glColor4ub(255, 255, 255, 255);
    glEnable(GL_TEXTURE_2D);
}

// The scripts may draw the box themselves (answering true); otherwise it
// is a plain translucent one.
void consolebox(int x1, int y1, int x2, int y2)
{
    scriptcall drawn("tgui", "show_console_bg");
    drawn.arg(x1).arg(y1).arg(x2).arg(y2).perframe();
    if(drawn.run(1) && drawn.resulttrue()) return;
    plainbox(x1, y1, x2, y2);
}
