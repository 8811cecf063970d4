// The interface's face to the client shell: its engine variables, the
// per-frame update (queued script calls, the main menu and the edit-mode
// panel, hover, text input), the interface pass of the renderer, the mouse
// and keys, and the cursor.
#include "gameview.h"
#include "console.h"
#include "cube.h"
#include "editor.h"
#include "glcaps.h"
#include "input.h"
#include "netclient.h"
#include "rendertext.h"
#include "scriptcall.h"
#include "server.h"
#include "textedit.h"
#include "uidisplay.h"
#include "uifield.h"
#include "uiframe.h"
#include "uiref.h"
#include "ui.h"
#include "uitree.h"
#include "video.h"

#include "SDL.h"
#include <initializer_list>

namespace gui
{
    // Read-only for scripts (a minimum above the maximum); the network
    // layer sets it again when a connection ends.
    int &mainmenu = *var::regivar("mainmenu", 1, 1, 0, nullptr, nullptr, 0, __FILE__, __LINE__);

    float cursorx = 0.5f, cursory = 0.5f;

    // Whether the edit-mode panel is up, and whether a text widget has the
    // keyboard (so that typed characters arrive).
    static bool space = false, textinput = false;

    void setup()
    {
        if(!world_inst) world_inst = new world;
    }

    void resetui()
    {
        if(world_inst) world_inst->clearchildren();
        clearqueued();
        clearlabels();
        uieditors.clear();
        scripteditors.clear();
        cursorx = cursory = 0.5f;
        space = false;
    }

    // -----------------------------------------------------------------------
    // The cursor

    static bool haswindows()
    {
        return world_inst && world_inst->haswindows();
    }

    static bool takesmouse()
    {
        return world_inst && world_inst->focuschildren();
    }

    static object *underpointer(bool selecting)
    {
        float px = world_inst->w * cursorx, py = world_inst->h * cursory;
        return selecting ? world_inst->select(px, py) : world_inst->target(px, py);
    }

    bool hascursor(bool targeting)
    {
        if(!takesmouse()) return false;
        if(!targeting) return true;
        walkguard walk;
        return underpointer(false) != nullptr;
    }

    void getcursorpos(float &x, float &y)
    {
        if(!haswindows() && GuiControl::isMouselooking()) x = y = 0.5f;
        else
        {
            x = cursorx;
            y = cursory;
        }
    }

    void resetcursor()
    {
        if(editmode || !haswindows()) cursorx = cursory = 0.5f;
    }

    bool movecursor(int &dx, int &dy)
    {
        if(GuiControl::isMouselooking() && !takesmouse()) return false;
        float sw = screen && screen->w > 0 ? screen->w : 1, sh = screen && screen->h > 0 ? screen->h : 1;
        cursorx = clamp(cursorx + dx * cursorsensitivity * sh / (500 * sw), 0.0f, 1.0f);
        cursory = clamp(cursory + dy * cursorsensitivity / 500, 0.0f, 1.0f);
        return true;
    }

    // -----------------------------------------------------------------------
    // Keys and buttons

    // A press elsewhere commits a focused field at once.
    static void dropfieldfocus()
    {
        text_editor *field = dynamic_cast<text_editor *>(focused);
        if(!field || !field->fieldmode) return;
        field->handle_focus(false);
        field->wasfocused = false;
        focused = nullptr;
    }

    // A release of the left button ends what it held wherever the cursor
    // went meanwhile, so nothing stays dragged with the button up; the
    // interface takes the release only over its surfaces.
    bool keypress(int code, bool isdown, int cooked)
    {
        if(code == -1 && !isdown) selected = nullptr;
        if(!hascursor(true)) return false;
        walkguard walk;
        if(code != -1) return world_inst->key(code, isdown, cooked);
        if(!isdown) return true;
        selected = underpointer(true);
        if(!selected) return true;
        dropfieldfocus();
        selected->selected(selectx, selecty);
        return true;
    }

    // -----------------------------------------------------------------------
    // The frame update

    // The program's own windows (the main menu, the edit-mode panel): their
    // widgets answer the user.
    static void callgui(const char *function, const char *window)
    {
        scriptcall(GUI, function, lua::onbehalf::program).arg(window).run(0);
    }

    static void showmainmenu()
    {
        if(mainmenu && !isconnected(true) && !haswindows()) callgui("show", "main");
    }

    // The edit-mode panel "space" follows edit mode outside the main menu;
    // the tab windows go whenever it changes.
    static void followeditmode()
    {
        bool wanted = editmode && !mainmenu;
        if(wanted == space) return;
        callgui(wanted ? "show" : "hide", "space");
        callgui("hide", "vtab");
        callgui("hide", "htab");
        space = wanted;
        resetcursor();
    }

    static void layoutworld()
    {
        walkguard walk;
        world_inst->layout();
    }

    static void findhover()
    {
        walkguard walk;
        if(!hascursor(false))
        {
            hovering = nullptr;
            return;
        }
        hovering = world_inst->hover(world_inst->w * cursorx, world_inst->h * cursory);
        if(hovering) hovering->hovering(hoverx, hovery);
    }

    // Typed characters arrive and keys repeat while a text widget has the
    // keyboard; the console's command line keeps them while it is open.
    static void followtextinput()
    {
        bool editing = dynamic_cast<text_editor *>(focused) != nullptr;
        if(editing == textinput) return;
        textinput = editing;
        bool commandline = commandmillis >= 0;
        if(editing || !commandline) SDL_EnableUNICODE(editing ? 1 : 0);
        keyrepeat(editing || editmode || commandline);
    }

    void update()
    {
        if(!world_inst) return;
        if(curfont) fonth = curfont->defaulth;
        runqueued();
        showmainmenu();
        followeditmode();
        layoutworld();
        findhover();
        layoutworld();
        followtextinput();
    }

    // -----------------------------------------------------------------------
    // Drawing

    void render()
    {
        if(!haswindows()) return;
        walkguard walk;
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(world_inst->x, world_inst->x + world_inst->w, world_inst->y + world_inst->h, world_inst->y, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glColor3f(1, 1, 1);
        world_inst->draw(world_inst->x, world_inst->y);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }

    float topwindows()
    {
        if(!world_inst) return 0;
        float bottom = 0;
        loopv(world_inst->children)
        {
            const object *o = world_inst->children[i];
            if(o->y - world_inst->y <= 1e-3f) bottom = max(bottom, o->y - world_inst->y + o->h);
        }
        return min(bottom, 1.0f);
    }

    // -----------------------------------------------------------------------
    // The main menu

    // The scripts hide each window by its name, as they hide any other.
    void closemenus()
    {
        if(!world_inst) return;
        vector<char *> menus;
        loopv(world_inst->children)
        {
            window *w = dynamic_cast<window *>(world_inst->children[i]);
            if(w && !w->closing && !w->nofocus) menus.add(newstring(w->getname()));
        }
        loopv(menus) callgui("hide", menus[i]);
        menus.deletearrays();
    }

    // Whatever menu was left open goes with the map it was opened over.
    void clearmainmenu()
    {
        closemenus();
        if(!mainmenu || !(isconnected() || haslocalclients())) return;
        mainmenu = 0;
        for(const char *window : { "main", "vtab", "htab" }) callgui("hide", window);
    }
}
