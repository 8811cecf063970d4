// The crosshair at the screen centre, or the mouse cursor while an interface
// window takes the mouse or mouse look is off. The crosshair's file is named
// by a script variable, so the name is checked before it reaches the disk.
#include "gameview.h"
#include "cube.h"
#include "glcaps.h"
#include "renderpasses.h"
#include "safename.h"
#include "texture.h"
#include "ui.h"

VARP(crosshairsize, 0, 15, 50);
VARP(cursorsize, 0, 10, 50);

static const char *const defaultcrosshair = "data/textures/hud/crosshair.png";

// A name is reported once: a refused or missing file would otherwise fill
// the log at the frame rate.
static string lastreported = "";

static void reportonce(const char *name, const char *why)
{
    if(!strcmp(lastreported, name)) return;
    copystring(lastreported, name);
    conoutf(CON_ERROR, "crosshair \"%s\" %s", name, why);
}

static const char *crosshairname()
{
    var::cvar *v = var::get("crosshair");
    if(!v || v->type != VAR_S || !v->curv.s || !*v->curv.s) return defaultcrosshair;
    return v->curv.s;
}

static Texture *crosshairtexture()
{
    const char *name = crosshairname();
    if(!saferelativename(name))
    {
        reportonce(name, "leaves the data tree; not loaded");
        return nullptr;
    }
    Texture *t = textureload(name, 3, true, false);
    if(t == notexture)
    {
        reportonce(name, "could not be loaded");
        return nullptr;
    }
    return t;
}

static void drawhudquad(Texture *t, float x, float y, float size)
{
    glBindTexture(GL_TEXTURE_2D, t->id);
    if(t->bpp == 4) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else glBlendFunc(GL_ONE, GL_ONE);
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0, 0); glVertex2f(x, y);
    glTexCoord2f(1, 0); glVertex2f(x + size, y);
    glTexCoord2f(0, 1); glVertex2f(x, y + size);
    glTexCoord2f(1, 1); glVertex2f(x + size, y + size);
    glEnd();
}

void drawcrosshair(int w, int h)
{
    if(gui::hascursor(false) || !GuiControl::isMouselooking())
    {
        static Texture *cursor = nullptr;
        if(!cursor) cursor = textureload("data/textures/ui/guicursor.png", 3, true, true);
        float cx, cy;
        gui::getcursorpos(cx, cy);
        drawhudquad(cursor, cx * w, cy * h, cursorsize * w / 900.0f);
        return;
    }
    if(hidehud || gui::mainmenu) return;
    Texture *t = crosshairtexture();
    if(!t) return;
    float size = crosshairsize * w / 900.0f;
    drawhudquad(t, w / 2.0f - size / 2, h / 2.0f - size / 2, size);
}
