// The cursor and the selection as edit mode shows them over the world each
// frame: the entity overlays, the face under the cursor, and the selection
// with its cell grid, its origin, the half cubes chosen on its face and its
// box. Colours add to the picture, and lines lie on top of the faces they
// outline.
#include "cube.h"
#include "editdisplay.h"
#include "editor.h"
#include "entedit.h"
#include "glcaps.h"
#include "localplayer.h"
#include "octa.h"
#include "octaedit.h"
#include "rendercull.h"
#include "renderer.h"
#include "shader.h"
#include "vaneeds.h"

namespace
{
    // The face under the cursor: outlined, then filled.
    void drawcursorface()
    {
        vec o(lu.x, lu.y, lu.z), s(lusize, lusize, lusize);
        if(hmapedit == 1) glColor3ub(0, hmapsel ? 255 : 40, 0);
        else glColor3ub(120, 120, 120);
        boxs(orient, o, s);
        if(hmapedit == 1) glColor3ub(0, 128, 0);
        else glColor3ub(96, 96, 96);
        boxs(orient, o, s, true);
    }

    // The half cubes chosen on the selected face, in half-grid units.
    void drawcornerselection(int d)
    {
        vec o(sel.o.x, sel.o.y, sel.o.z), s(sel.s.x, sel.s.y, sel.s.z);
        float half = gridsize / 2.0f;
        o[R[d]] += sel.cx * half;
        o[C[d]] += sel.cy * half;
        s[R[d]] = sel.cxs * half;
        s[C[d]] = sel.cys * half;
        s[d] *= gridsize;
        glColor3ub(200, 200, 200);
        boxs(sel.orient, o, s);
        glColor3ub(64, 64, 64);
        boxs(sel.orient, o, s, true);
    }

    void drawselection()
    {
        int d = dimension(sel.orient);
        vec o(sel.o.x, sel.o.y, sel.o.z), s(sel.s.x, sel.s.y, sel.s.z);
        glColor3ub(50, 50, 50);
        boxsgrid(sel.orient, o, s, sel.grid);
        // A small cube marks the selection's origin.
        glColor3ub(200, 0, 0);
        float h = min(gridsize / 4.0f, 2.0f);
        boxs3D(vec(o).sub(h / 2), vec(h, h, h), 1);
        drawcornerselection(d);
        if(hmapedit == 1) glColor3ub(0, 120, 0);
        else glColor3ub(0, 0, 120);
        boxs3D(o, s, sel.grid);
    }
}

void rendereditcursor()
{
    editcursorview view = updateeditcursor();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    if(shaderpath() && lineshader) lineshader->set();
    renderentselection(camera1 ? camera1->o : vec(0, 0, 0), camdir, entmoving != 0);
    enablepolygonoffset(GL_POLYGON_OFFSET_LINE);
    if(!moving && !view.hovering && !view.hidden) drawcursorface();
    if(havesel) drawselection();
    disablepolygonoffset(GL_POLYGON_OFFSET_LINE);
    if(shaderpath() && notextureshader) notextureshader->set();
    glDisable(GL_BLEND);
}
