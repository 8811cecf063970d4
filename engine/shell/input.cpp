// The client's input: SDL's events once per frame, plus those set aside
// while a long operation polled for Escape. A key goes to its bind while it is
// held through that bind, else to the user interface, else to the open
// command line, else to its bind; a mouse button goes nowhere else while a
// window takes the mouse. Mouse motion is merged per batch.
#include "input.h"
#include "binds.h"
#include "gameview.h"
#include "console.h"
#include "cube.h"
#include "editor.h"
#include "frame.h"
#include "kx_lua.h"
#include "localplayer.h"
#include "quit.h"
#include "renderer.h"
#include "ui.h"

vector<SDL_Event> events;
int ignoremouse = 5;
bool grabinput = false;

void pushevent(const SDL_Event &e)
{
    events.add(e);
}

static bool pollevent(SDL_Event &e)
{
    if(events.empty()) return SDL_PollEvent(&e) != 0;
    e = events.remove(0);
    return true;
}

bool interceptkey(int sym)
{
    static int lastintercept = SDLK_UNKNOWN;
    int start = lastintercept == sym ? events.length() : 0;
    SDL_Event e;
    while(SDL_PollEvent(&e)) if(e.type != SDL_MOUSEMOTION) pushevent(e);
    lastintercept = sym;
    if(sym == SDLK_UNKNOWN) return false;
    for(int i = start; i < events.length(); i++)
    {
        if(events[i].type != SDL_KEYDOWN || events[i].key.keysym.sym != sym) continue;
        events.remove(i);
        return true;
    }
    return false;
}

void keyrepeat(bool on)
{
    SDL_EnableKeyRepeat(on ? SDL_DEFAULT_REPEAT_DELAY : 0, on ? SDL_DEFAULT_REPEAT_INTERVAL : 0);
}

void inputgrab(bool on)
{
    SDL_WM_GrabInput(on ? SDL_GRAB_ON : SDL_GRAB_OFF);
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
}

// ---------------------------------------------------------------------------
// Binds

// The bind kind the current mode chooses, or -1 when a per-map key function
// may take the key first.
static int bindkind()
{
    if(gui::mainmenu) return ACTION_DEFAULT;
    if(editmode) return ACTION_EDITING;
    if(player && player->state == CS_SPECTATOR) return ACTION_SPECTATOR;
    return -1;
}

// Runs the function the running map gave this key in input.per_map_keys;
// false when it gave none.
static bool runpermapkey(keym &k)
{
    int top = lua::engine.gettop();
    lua::engine.getg("input");
    bool found = false;
    if(lua::engine.is<void **>(-1))
    {
        lua::engine.t_getraw("per_map_keys");
        if(lua::engine.is<void **>(-1) && k.name)
        {
            lua::engine.t_getraw(k.name);
            found = lua::engine.is<void *>(-1);
            if(found)
            {
                keypressed = &k;
                lua::engine.call(0, 0, lua::onbehalf::map);
                keypressed = nullptr;
            }
        }
    }
    lua::engine.popto(top);
    return found;
}

// The bind may re-bind its own key while it runs: the text it runs from is
// only freed once it has finished.
static void runbind(keym &k, int kind)
{
    if(!k.actions[kind] || !k.actions[kind][0]) kind = ACTION_DEFAULT;
    char *running = k.actions[kind];
    if(!running) return;
    keyaction = running;
    keypressed = &k;
    lua::engine.exec_discard(running, true, lua::onbehalf::user);
    keypressed = nullptr;
    if(k.actions[kind] != running) delete[] running;
    keyaction = nullptr;
}

static void execbind(keym &k, bool isdown)
{
    runreleaseactions(&k, isdown);
    if(isdown)
    {
        int kind = bindkind();
        if(kind < 0 && runpermapkey(k))
        {
            k.pressed = true;
            return;
        }
        runbind(k, kind < 0 ? ACTION_DEFAULT : kind);
    }
    k.pressed = isdown;
}

void keypress(int code, bool isdown, int cooked)
{
    keym *k = findkey(code);
    if(k && k->pressed)
    {
        execbind(*k, isdown);
        return;
    }
    if(gui::keypress(code, isdown, cooked))
    {
        if(isdown) GuiControl::menuKeyClickTrigger();
        return;
    }
    // While a window takes the mouse, its buttons and wheel never reach the
    // world behind it.
    if(code < 0 && gui::hascursor(false)) return;
    if(commandmillis >= 0) consolekey(code, isdown, cooked);
    else if(k) execbind(*k, isdown);
}

// ---------------------------------------------------------------------------
// Mouse motion

// Adds in the motion of every motion event that follows at once: first those
// queued, then, when that emptied the queue, those SDL still holds, up to the
// first other event, which is queued.
static void mergemotion(int &dx, int &dy)
{
    int n = 0;
    while(n < events.length() && events[n].type == SDL_MOUSEMOTION)
    {
        dx += events[n].motion.xrel;
        dy += events[n].motion.yrel;
        n++;
    }
    if(n) events.remove(0, n);
    if(!events.empty()) return;
    SDL_Event e;
    while(SDL_PollEvent(&e))
    {
        if(e.type != SDL_MOUSEMOTION)
        {
            pushevent(e);
            return;
        }
        dx += e.motion.xrel;
        dy += e.motion.yrel;
    }
}

void (*turncamera)(int dx, int dy) = mousemove;

static void mousemotion(const SDL_MouseMotionEvent &motion)
{
    if(ignoremouse)
    {
        ignoremouse--;
        return;
    }
    if(!grabinput) return;
    int dx = motion.xrel, dy = motion.yrel;
    mergemotion(dx, dy);
    if(gui::movecursor(dx, dy)) return;
    if(!gui::hascursor(false)) turncamera(dx, dy);
}

// ---------------------------------------------------------------------------
// The event pump

static void activeevent(const SDL_ActiveEvent &active)
{
    if(active.state & SDL_APPINPUTFOCUS) inputgrab(grabinput = active.gain != 0);
    if(active.state & SDL_APPACTIVE) minimized = !active.gain;
}

void checkinput()
{
    // A driver may report one button transition twice in a batch.
    int lasttype = 0, lastbutton = 0;
    SDL_Event e;
    while(pollevent(e)) switch(e.type)
    {
        case SDL_QUIT:
            quit();
            break;

        case SDL_ACTIVEEVENT:
            activeevent(e.active);
            break;

        case SDL_KEYDOWN:
        case SDL_KEYUP:
            keypress(e.key.keysym.sym, e.key.state == SDL_PRESSED, e.key.keysym.unicode);
            break;

        case SDL_MOUSEMOTION:
            mousemotion(e.motion);
            break;

        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if(lasttype == e.type && lastbutton == e.button.button) break;
            keypress(-e.button.button, e.button.state == SDL_PRESSED, 0);
            lasttype = e.type;
            lastbutton = e.button.button;
            break;
    }
}
