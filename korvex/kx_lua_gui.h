// The gui family of CAPI: the font definitions of the font script and the
// menu click, then what there is of the user-interface family. Included
// once, by kx_lua_capi.cpp, at this family's place in CAPI.
#ifdef CLIENT
#include "rendertext.h"
#include "camera_control.h"
#include "ui.h"

// A missing name or texture is read as an empty string, so newfont gets text for both. The size
// and offset numbers are passed on as the script gave them.
LUA_BIND(font)
{
    const char *name = e.get<const char *>(1, ""), *tex = e.get<const char *>(2, "");
    int defaultw = e.get<int>(3), defaulth = e.get<int>(4);
    int offsetx = e.get<int>(5), offsety = e.get<int>(6), offsetw = e.get<int>(7), offseth = e.get<int>(8);
    newfont(name, tex, defaultw, defaulth, offsetx, offsety, offsetw, offseth);
}

LUA_BIND(fontoffset)
{
    fontoffset(e.get<const char *>(1, ""));
}

// Takes only a rectangle and no font name, so calls must follow the font definition they belong
// to.
LUA_BIND(fontchar)
{
    int x = e.get<int>(1), y = e.get<int>(2), w = e.get<int>(3), h = e.get<int>(4);
    fontchar(x, y, w, h);
}

LUA_BIND(menukeyclicktrig)
{
    GuiControl::menuKeyClickTrigger();
}
#else
// The same four names as in the client branch. A binding added there needs its line here too if
// the other build is to know the name.
LUA_BIND_STUB(font)
LUA_BIND_STUB(fontoffset)
LUA_BIND_STUB(fontchar)
LUA_BIND_STUB(menukeyclicktrig)
#endif

// The user-interface family follows; the server registers none of it. Its
// functions are gui::_bind_ followed by the script name and, unlike every
// other binding, log no line per call: they run many times while a window
// is built. Every argument is read before any reference is taken, so that a
// script error raised by a reader leaves nothing behind.
#ifdef CLIENT
#include "uibuild.h"
#include "video.h"

#define UI_BIND(name) \
    namespace gui \
    { \
        void _bind_##name(lua::lua_Engine &e); \
        bool __dummy_##name = registrations::note("script function", #name, __FILE__, __LINE__) && \
                              lua::addcommand(lua::LE_reg { #name, _bind_##name }); \
    } \
    static void _uibody_##name(lua::lua_Engine &e); \
    void gui::_bind_##name(lua::lua_Engine &e) { _uibody_##name(e); } \
    static void _uibody_##name(lua::lua_Engine &e)

namespace uiargs
{
    // A number; absent, nil, NaN and the infinities read as def.
    static float number(lua::lua_Engine &e, int i, float def = 0)
    {
        float v = e.get<float>(i, def);
        // The reader's default covers an absent argument; this test covers one that is present but
        // not finite. A script's 0/0 or 1/0 becomes def here instead of spreading through later
        // arithmetic.
        return std::isfinite(v) ? v : def;
    }

    // A colour channel, 0..1.
    static float channel(lua::lua_Engine &e, int i, float def)
    {
        // Non-finite values turn into def before the clamp: 1.5 gives 1 and -0.2 gives 0, but an
        // infinite value with def 0 gives 0, not 1.
        return clamp(number(e, i, def), 0.0f, 1.0f);
    }

    // A text scale: 0 or less (or none) is 1.
    static float scale(lua::lua_Engine &e, int i)
    {
        float s = number(e, i, 1);
        return s > 0 ? s : 1;
    }

    // Reads three arguments in a row from first; a missing channel counts as 1, so no colour at
    // all is white and a lone 0.5 gives (0.5, 1, 1).
    static vec color(lua::lua_Engine &e, int first)
    {
        return vec(channel(e, first, 1), channel(e, first + 1, 1), channel(e, first + 2, 1));
    }

    // A name or text the function cannot do without.
    static const char *required(lua::lua_Engine &e, int i)
    {
        const char *s = e.get<const char *>(i);
        // Only a null is refused; an empty string passes.
        if(!s) e.typeerror(i, "string");
        return s;
    }

    // Only checks, and takes no reference, so that a caller can run it ahead of its first ref.
    static void requirefunction(lua::lua_Engine &e, int i)
    {
        if(!e.is<void *>(i)) e.typeerror(i, "function");
    }

    // The value of argument i, whatever it is, as a reference (none for nil).
    static int ref(lua::lua_Engine &e, int i)
    {
        // No binding here releases the number this returns; it is handed on to a gui function.
        return e.push_index(i).ref();
    }

    // The constructors of two numbers (a size, an offset) and the children.
    static void sized(lua::lua_Engine &e, void (*make)(float, float, int))
    {
        // The numbers get a statement of their own because C++ leaves the order in which call
        // arguments are evaluated open. Written inside the call to make, ref could run first, and
        // an error from a reader would then leave that reference behind.
        float a = number(e, 1), b = number(e, 2);
        make(a, b, ref(e, 3));
    }

    // The images of a path and a minimum size, and the children.
    static void image(lua::lua_Engine &e, void (*make)(const char *, float, float, int))
    {
        const char *path = required(e, 1);
        float minw = number(e, 2), minh = number(e, 3);
        make(path, minw, minh, ref(e, 4));
    }

    // The sliders of a variable and a range, and the children.
    static void slider(lua::lua_Engine &e, bool horizontal)
    {
        const char *var = required(e, 1);
        int min = e.get<int>(2), max = e.get<int>(3);
        gui::makeslider(horizontal, var, min, max, ref(e, 4));
    }
}

UI_BIND(showui)
{
    const char *name = uiargs::required(e, 1);
    uiargs::requirefunction(e, 2);
    // Argument 4 is read before 2 and 3 are referenced, since reading it may raise an error.
    bool nofocus = e.get<int>(4) != 0;
    // The hide function is optional: anything but a function in its place gives -1, the same
    // number as Lua's LUA_REFNIL.
    int contents = uiargs::ref(e, 2), onhide = e.is<void *>(3) ? uiargs::ref(e, 3) : -1;
    e.push(gui::showui(name, contents, onhide, nofocus));
}

UI_BIND(hideui)
{
    e.push(gui::hideui(uiargs::required(e, 1)));
}

UI_BIND(replaceui)
{
    const char *window = uiargs::required(e, 1), *tag = uiargs::required(e, 2);
    // Checked before the call below takes the reference, so a wrong type raises with nothing held.
    uiargs::requirefunction(e, 3);
    e.push(gui::replaceui(window, tag, uiargs::ref(e, 3)));
}

UI_BIND(uialign)
{
    int h = e.get<int>(1), v = e.get<int>(2);
    gui::uialign(h, v);
}

UI_BIND(uiclamp)
{
    int left = e.get<int>(1), right = e.get<int>(2), bottom = e.get<int>(3), top = e.get<int>(4);
    // The flags are numbers compared with 0 here, because Lua itself counts 0 as true.
    gui::uiclamp(left != 0, right != 0, bottom != 0, top != 0);
}

UI_BIND(uiwinmover)
{
    gui::makewindowmover(uiargs::ref(e, 1));
}

UI_BIND(uitag)
{
    const char *name = uiargs::required(e, 1);
    gui::maketag(name, uiargs::ref(e, 2));
}

UI_BIND(uivlist)
{
    float space = uiargs::number(e, 1);
    gui::makelist(false, space, uiargs::ref(e, 2));
}

UI_BIND(uihlist)
{
    float space = uiargs::number(e, 1);
    gui::makelist(true, space, uiargs::ref(e, 2));
}

UI_BIND(uitable)
{
    int columns = e.get<int>(1);
    float space = uiargs::number(e, 2);
    gui::maketable(columns, space, uiargs::ref(e, 3));
}

UI_BIND(uispace)
{
    uiargs::sized(e, gui::makespacer);
}

UI_BIND(uifill)
{
    uiargs::sized(e, gui::makefiller);
}

UI_BIND(uiclip)
{
    uiargs::sized(e, gui::makeclipper);
}

UI_BIND(uiscroll)
{
    uiargs::sized(e, gui::makescroller);
}

UI_BIND(uihscrollbar)
{
    // sized takes a plain function pointer, which a lambda converts to only while it captures
    // nothing; the direction is therefore written into the body.
    uiargs::sized(e, [](float size, float speed, int children) { gui::makescrollbar(true, size, speed, children); });
}

UI_BIND(uivscrollbar)
{
    uiargs::sized(e, [](float size, float speed, int children) { gui::makescrollbar(false, size, speed, children); });
}

UI_BIND(uiscrollbutton)
{
    gui::makescrollbutton(uiargs::ref(e, 1));
}

UI_BIND(uihslider)
{
    uiargs::slider(e, true);
}

UI_BIND(uivslider)
{
    uiargs::slider(e, false);
}

UI_BIND(uisliderbutton)
{
    gui::makesliderbutton(uiargs::ref(e, 1));
}

UI_BIND(uioffset)
{
    uiargs::sized(e, gui::makeoffsetter);
}

UI_BIND(uibutton)
{
    // Referenced in its own statement, which fixes the order of the two references. A nil gives no
    // reference, not an error.
    int onselect = uiargs::ref(e, 1);
    gui::makebutton(onselect, uiargs::ref(e, 2));
}

UI_BIND(uicond)
{
    int cond = uiargs::ref(e, 1);
    gui::makeconditional(cond, uiargs::ref(e, 2));
}

UI_BIND(uicondbutton)
{
    int cond = uiargs::ref(e, 1), onselect = uiargs::ref(e, 2);
    gui::makeconditionalbutton(cond, onselect, uiargs::ref(e, 3));
}

UI_BIND(uitoggle)
{
    // The split is the script's third argument but is read first, because the references for 1, 2
    // and 4 must come after the last reader that can raise.
    float split = uiargs::number(e, 3);
    int cond = uiargs::ref(e, 1), onselect = uiargs::ref(e, 2);
    gui::maketoggle(cond, onselect, split, uiargs::ref(e, 4));
}

UI_BIND(uiimage)
{
    uiargs::image(e, gui::makeimage);
}

UI_BIND(uislotview)
{
    int slot = e.get<int>(1);
    float minw = uiargs::number(e, 2), minh = uiargs::number(e, 3);
    gui::makeslotviewer(slot, minw, minh, uiargs::ref(e, 4));
}

UI_BIND(uialtimage)
{
    gui::altimage(uiargs::required(e, 1));
}

UI_BIND(uicolor)
{
    // Channels left out are 0, the fourth included: a script that passes only 1, 0, 0 gets (1, 0,
    // 0, 0) and must give the fourth itself.
    vec4 color(uiargs::channel(e, 1, 0), uiargs::channel(e, 2, 0), uiargs::channel(e, 3, 0), uiargs::channel(e, 4, 0));
    float minw = uiargs::number(e, 5), minh = uiargs::number(e, 6);
    gui::makecolor(false, color, minw, minh, uiargs::ref(e, 7));
}

UI_BIND(uimodcolor)
{
    // The fourth channel is fixed at 1 and not read from the script, so the sizes and children sit
    // one place earlier than in uicolor.
    vec4 color(uiargs::channel(e, 1, 0), uiargs::channel(e, 2, 0), uiargs::channel(e, 3, 0), 1);
    float minw = uiargs::number(e, 4), minh = uiargs::number(e, 5);
    gui::makecolor(true, color, minw, minh, uiargs::ref(e, 6));
}

UI_BIND(uistretchedimage)
{
    uiargs::image(e, gui::makestretchedimage);
}

UI_BIND(uicroppedimage)
{
    const char *path = uiargs::required(e, 1);
    float minw = uiargs::number(e, 2), minh = uiargs::number(e, 3);
    // The crop values are required and stay text; they are handed on without being turned into
    // numbers here.
    const char *cropx = uiargs::required(e, 4), *cropy = uiargs::required(e, 5), *cropw = uiargs::required(e, 6),
               *croph = uiargs::required(e, 7);
    gui::makecroppedimage(path, minw, minh, cropx, cropy, cropw, croph, uiargs::ref(e, 8));
}

UI_BIND(uiborderedimage)
{
    const char *path = uiargs::required(e, 1), *texborder = uiargs::required(e, 2);
    float screenborder = uiargs::number(e, 3);
    gui::makeborderedimage(path, texborder, screenborder, uiargs::ref(e, 4));
}

UI_BIND(uilabel)
{
    const char *text = uiargs::required(e, 1);
    float scale = uiargs::scale(e, 2);
    vec color = uiargs::color(e, 3);
    int number = gui::makelabel(text, scale, color, uiargs::ref(e, 6));
    // Without a positive number nothing is pushed, so the script gets no result. A number it does
    // get is what uisetlabel takes as its first argument.
    if(number > 0) e.push(number);
}

UI_BIND(uisetlabel)
{
    int number = e.get<int>(1);
    gui::setlabel(number, uiargs::required(e, 2));
}

UI_BIND(uivarlabel)
{
    const char *var = uiargs::required(e, 1);
    float scale = uiargs::scale(e, 2);
    vec color = uiargs::color(e, 3);
    gui::makevarlabel(var, scale, color, uiargs::ref(e, 6));
}

UI_BIND(uitexteditor)
{
    const char *name = uiargs::required(e, 1);
    int length = e.get<int>(2), height = e.get<int>(3);
    // Read with number and not with scale: only a missing or non-finite value becomes 1, while
    // zero and negative ones are passed on.
    float scale = uiargs::number(e, 4, 1);
    // Optional, as is the filter below: read without required, so leaving it out raises no error
    // and passes null on.
    const char *initval = e.get<const char *>(5);
    bool keep = e.get<bool>(6);
    const char *filter = e.get<const char *>(7);
    gui::maketexteditor(name, length, height, scale, initval, keep, filter, uiargs::ref(e, 8));
}

UI_BIND(uifield)
{
    const char *var = uiargs::required(e, 1);
    int length = e.get<int>(2);
    float scale = uiargs::number(e, 4, 1);
    const char *filter = e.get<const char *>(5);
    bool password = e.get<bool>(6);
    // The script's third argument, referenced only after the later ones have been read, for the
    // same reason as in uitoggle.
    int onchange = uiargs::ref(e, 3);
    gui::makefield(var, length, onchange, scale, filter, password, uiargs::ref(e, 7));
}

UI_BIND(clearchanges)
{
    // The body is a static function outside namespace gui with a prefixed name, so this calls the
    // engine's clearchanges and not the binding. Both kinds of change are dropped in one call.
    clearchanges(CHANGE_GFX | CHANGE_SOUND);
}

UI_BIND(applychanges)
{
    gui::applychanges();
}

UI_BIND(getchanges)
{
    e.t_new();
    // Shifts from the engine's count from 0 to Lua's from 1: with two changes, changedesc(0) lands
    // at 1 and changedesc(1) at 2. With none, the script gets an empty table, not nil.
    for(int i = 0; i < gui::numchanges(); i++) e.t_set(i + 1, gui::changedesc(i));
}

#undef UI_BIND
#endif
