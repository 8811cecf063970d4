// Windows opened, hidden and rebuilt by scripts, and the widget
// constructors the script functions call.
#include "uibuild.h"
#include "cube.h"
#include "rendertext.h"
#include "textedit.h"
#include "texture.h"
#include "uicontrols.h"
#include "uidisplay.h"
#include "uifield.h"
#include "uiref.h"
#include "ui.h"

namespace gui
{
    // -----------------------------------------------------------------------
    // Windows

    // A window that is closing is no longer found, so its onhide may open
    // or hide windows (its own name included) without meeting it again.
    static void closewindow(window *w)
    {
        // The mark comes first so that a lookup by this name, made from inside hidden(), already
        // passes the window by. It leaves the tree after hidden() returns and is freed last.
        w->closing = true;
        w->hidden();
        world_inst->removechild(w);
        delete w;
    }

    // Open windows of a name that onhide functions open while they are
    // replaced are replaced too, as far as this.
    enum { MAXREPLACED = 8 };

    // Takes over both references whatever the outcome: a refusal releases them, a success hands
    // them to buildwindow. A caller must not release them again after a false.
    bool showui(const char *name, int contents, int onhide, bool nofocus)
    {
        if(!world_inst || treebusy() || !name)
        {
            releaseref(contents);
            releaseref(onhide);
            return false;
        }
        int replaced = 0;
        // Looked up afresh on each turn, because the onhide run by closewindow may have opened
        // another window of the same name.
        while(window *old = world_inst->findwindow(name))
        {
            // The count is compared before it is raised, so windows 1 to 8 are closed and the
            // ninth one found ends the call. That ninth window stays open and the new one is not
            // built.
            if(replaced++ >= MAXREPLACED)
            {
                releaseref(contents);
                releaseref(onhide);
                return false;
            }
            closewindow(old);
        }
        // Built before it joins the root's children, so while buildwindow runs the root does not
        // list it yet.
        window *w = buildwindow(name, contents, onhide, nofocus);
        world_inst->children.add(w);
        w->parent = world_inst;
        return true;
    }

    // Closes one window at most. If its onhide opens another of the same name, that one stays open
    // and the result is still true, unlike showui, which goes on closing.
    bool hideui(const char *name)
    {
        if(!world_inst || treebusy() || !name) return false;
        window *w = world_inst->findwindow(name);
        if(!w) return false;
        closewindow(w);
        return true;
    }

    bool isopen(const char *name)
    {
        // Does not ask treebusy(), since it changes nothing in the tree. A window in the middle of
        // closing counts as not open.
        return world_inst && name && world_inst->findwindow(name);
    }

    // Swaps the children of a named tag inside an open window and leaves the rest of the window
    // alone. The contents reference is used up on both paths, after the run or on refusal.
    bool replaceui(const char *windowname, const char *tagname, int contents)
    {
        tag *t = nullptr;
        if(world_inst && !treebusy() && windowname && tagname)
        {
            // The guard covers just the search and ends with this block, so the tag's children are
            // cleared and rebuilt outside it.
            walkguard walk;
            window *w = world_inst->findwindow(windowname);
            if(w) t = dynamic_cast<tag *>(w->findname(tagname, true));
        }
        if(!t)
        {
            releaseref(contents);
            return false;
        }
        t->clearchildren();
        // With the tag on the build stack, building() lets the constructors called by contents
        // make widgets, and uialign and uiclamp reach the tag itself until a child is pushed above
        // it. The pop must match this add, or later calls would still see a build running.
        build.add(t);
        runref(contents);
        build.pop();
        releaseref(contents);
        return true;
    }

    void uialign(int h, int v)
    {
        if(build.empty()) return;
        object *o = build.last();
        // Each direction is stored as 1, 2 or 3: -1 gives 1, 0 gives 2, and 1 gives 3, so a stored
        // 0 stays distinct from centred. A value such as 5 is first clamped to 1 and stored as 3.
        // The clamp bits already set are kept.
        o->adjust = (o->adjust & CLAMP_MASK) | ((clamp(h, -1, 1) + 2) << ALIGN_HSHIFT) | ((clamp(v, -1, 1) + 2) << ALIGN_VSHIFT);
    }

    void uiclamp(bool left, bool right, bool bottom, bool top)
    {
        if(build.empty()) return;
        object *o = build.last();
        // Replaces all four clamp bits at once, so a false clears a side set by an earlier call,
        // while the alignment bits stay.
        o->adjust = (o->adjust & ALIGN_MASK) | (left ? CLAMP_LEFT : 0) | (right ? CLAMP_RIGHT : 0) |
                    (bottom ? CLAMP_BOTTOM : 0) | (top ? CLAMP_TOP : 0);
    }

    // -----------------------------------------------------------------------
    // Constructors

    // Attaches o (made only inside a build) and builds its children.
    template<class T> static T *attach(T *o, int children)
    {
        addui(o, children);
        return o;
    }

    // Whether a widget may be made now; when not, the references go.
    static bool building(int &a, int b = -1, int c = -1)
    {
        // On true the references are untouched and still the caller's to hand on. A caller that
        // refuses later, for a reason of its own, has to release them itself.
        if(build.length()) return true;
        releaseref(a);
        releaseref(b);
        releaseref(c);
        return false;
    }

    // A widget of kind T made of args, when a build runs.
    template<class T, class... A> static void make(int children, A... args)
    {
        // The widget is allocated after the check, so a refused call leaves no object behind. The
        // args were already evaluated by the caller.
        if(building(children)) attach(new T(args...), children);
    }

    // In these makers children comes last, but make takes it first so that its parameter pack can
    // hold whatever the constructor needs.
    void makewindowmover(int children) { make<window_mover>(children); }
    void maketag(const char *name, int children) { make<tag>(children, name); }
    void makelist(bool horizontal, float space, int children) { make<list>(children, horizontal, space); }
    void maketable(int columns, float space, int children) { make<table>(children, columns, space); }
    void makespacer(float spacew, float spaceh, int children) { make<spacer>(children, spacew, spaceh); }
    void makefiller(float minw, float minh, int children) { make<filler>(children, minw, minh); }
    void makeclipper(float clipw, float cliph, int children) { make<clipper>(children, clipw, cliph); }
    void makescroller(float clipw, float cliph, int children) { make<scroller>(children, clipw, cliph); }
    void makescrollbutton(int children) { make<scroll_button>(children); }
    void makesliderbutton(int children) { make<slider_button>(children); }
    void makeoffsetter(float offsetx, float offsety, int children) { make<offsetter>(children, offsetx, offsety); }

    void makescrollbar(bool horizontal, float arrowsize, float arrowspeed, int children)
    {
        if(horizontal) make<hscrollbar>(children, arrowsize, arrowspeed);
        else make<vscrollbar>(children, arrowsize, arrowspeed);
    }

    // The integer variable a slider sets: made when missing, refused when
    // it is of another kind or read-only.
    static var::cvar *slidervariable(const char *name, int initial)
    {
        var::cvar *v = var::get(name);
        if(!v)
        {
            // A variable made here starts at the slider's given minimum, which makeslider passes
            // as initial before any fallback to the variable's own range.
            v = new var::cvar(name, initial, false);
            var::regvar(v->name, v);
            return v;
        }
        if(v->type != VAR_I || (v->flags & VAR_READONLY))
        {
            conoutf(CON_ERROR, "slider refused: %s is not a writable integer variable", name);
            return nullptr;
        }
        return v;
    }

    // An explicit bound of 0 falls back to the variable's own; a variable
    // without a range (a script's) gives 0.
    static int sliderbound(int given, int own, bool ranged)
    {
        // With an own range of 1..10, given bounds of 0 and 5 become 1 and 5. A given bound that
        // is not 0 is taken as it is, even outside the variable's range.
        if(given) return given;
        return ranged ? own : 0;
    }

    void makeslider(bool horizontal, const char *name, int min, int max, int children)
    {
        if(!building(children)) return;
        var::cvar *v = name ? slidervariable(name, min) : nullptr;
        if(!v)
        {
            releaseref(children);
            return;
        }
        bool ranged = !(v->flags & VAR_ALIAS);
        int lo = sliderbound(min, v->minv.i, ranged), hi = sliderbound(max, v->maxv.i, ranged);
        // Equal bounds pass this test: a script's variable with both bounds given as 0 ends up
        // with 0..0.
        if(hi < lo)
        {
            conoutf(CON_ERROR, "slider for %s refused: its range %d..%d has no steps", name, lo, hi);
            releaseref(children);
            return;
        }
        if(horizontal) attach(new hslider(name, lo, hi), children);
        else attach(new vslider(name, lo, hi), children);
    }

    void makebutton(int onselect, int children)
    {
        // Not built through make, which releases just children: here a refusal must release the
        // action too. The conditional and toggle makers below do the same with their conditions.
        if(building(onselect, children)) attach(new button(onselect), children);
    }

    void makeconditional(int cond, int children)
    {
        if(building(cond, children)) attach(new conditional(cond), children);
    }

    void makeconditionalbutton(int cond, int onselect, int children)
    {
        if(building(cond, onselect, children)) attach(new conditional_button(cond, onselect), children);
    }

    void maketoggle(int cond, int onselect, float split, int children)
    {
        if(building(cond, onselect, children)) attach(new toggle(cond, onselect, split), children);
    }

    // -----------------------------------------------------------------------
    // Images

    // The placeholder when the image cannot be loaded (none before the
    // window exists).
    static Texture *uitexture(const char *path)
    {
        return path ? textureload(path, 3, true, false) : notexture;
    }

    // A crop or border value: pixels of the texture's size when the text
    // holds a "p", else a fraction of the texture.
    static float texturepart(const char *text, int size)
    {
        if(!text) return 0;
        float v = atof(text);
        // atof reads words such as "nan" and "inf" as numbers, and these would spoil the texture
        // coordinates. Text that is no number gives 0.
        if(!std::isfinite(v)) return 0;
        // For a texture 128 pixels wide, "32p" and "0.25" both give 0.25. The max keeps a size of
        // 0 from dividing by zero.
        return strchr(text, 'p') ? v / max(size, 1) : v;
    }

    void makeimage(const char *path, float minw, float minh, int children)
    {
        make<image>(children, uitexture(path), minw, minh);
    }

    void makestretchedimage(const char *path, float minw, float minh, int children)
    {
        make<stretched_image>(children, uitexture(path), minw, minh);
    }

    void makecroppedimage(const char *path, float minw, float minh, const char *cropx, const char *cropy,
                          const char *cropw, const char *croph, int children)
    {
        if(!building(children)) return;
        Texture *t = uitexture(path);
        // uitexture may return null, so the sizes fall back to 1. Horizontal parts are measured
        // against the width and vertical ones against the height.
        int xs = t ? t->xs : 1, ys = t ? t->ys : 1;
        attach(new cropped_image(t, minw, minh, texturepart(cropx, xs), texturepart(cropy, ys), texturepart(cropw, xs),
                                 texturepart(croph, ys)), children);
    }

    void makeborderedimage(const char *path, const char *texborder, float screenborder, int children)
    {
        if(!building(children)) return;
        Texture *t = uitexture(path);
        attach(new bordered_image(t, texturepart(texborder, t ? t->xs : 1), screenborder), children);
    }

    void altimage(const char *path)
    {
        // Acts on the widget last on the build stack. When that is not an image, the cast passes
        // null on to the overload that takes an image.
        if(build.length()) gui::altimage(dynamic_cast<image *>(build.last()), path);
    }

    void makeslotviewer(int slotnum, float minw, float minh, int children)
    {
        make<slot_viewer>(children, slotnum, minw, minh);
    }

    void makecolor(bool modulate, const vec4 &color, float minw, float minh, int children)
    {
        if(!building(children)) return;
        attach(new rectangle(modulate ? rectangle::MODULATE : rectangle::SOLID, color, minw, minh), children);
    }

    // -----------------------------------------------------------------------
    // Labels

    int makelabel(const char *text, float scale, const vec &color, int children)
    {
        // The result 0 stands for no label made; otherwise it is the number that setlabel looks
        // the label up by.
        if(!building(children)) return 0;
        return attach(new label(text, scale, color), children)->number;
    }

    void setlabel(int number, const char *text)
    {
        label *l = findlabel(number);
        // A number that finds no label is ignored, so a script may keep one longer than its label
        // lives.
        if(l && text) l->settext(text);
    }

    void makevarlabel(const char *name, float scale, const vec &color, int children)
    {
        if(!building(children)) return;
        // A variable of any kind will do here, since it is not checked for type or write access as
        // those of sliders and fields are.
        var::cvar *v = var::get(name);
        if(!v)
        {
            v = new var::cvar(name, "", false);
            var::regvar(v->name, v);
        }
        attach(new varlabel(v, scale, color), children);
    }

    // -----------------------------------------------------------------------
    // Text widgets

    // The view of an editor in characters of the current font.
    static void sizeeditor(editor *e, int length, bool oneline)
    {
        int fw = curfont ? curfont->defaultw : 0, fh = curfont ? curfont->defaulth : 0;
        // The sign of length picks the mode. With a font 10 pixels wide, 20 allows 20 characters
        // per line in a 200-pixel view, while -20 sets no limit and wraps at 200 pixels.
        e->linewrap = length < 0;
        e->maxx = length < 0 ? -1 : length;
        e->pixelwidth = abs(length) * fw;
        if(e->linewrap && oneline)
        {
            int tw = 0, th = fh;
            // A wrapping one-line editor is as tall as its wrapped text, so its height has to be
            // measured again whenever the widget is built.
            if(curfont) text_bounds(e->currentline().str(), tw, th, e->pixelwidth);
            e->pixelheight = th;
        }
        else e->pixelheight = fh;
    }

    // Beyond these an editor's view would not fit on any screen.
    static const int MAXLENGTH = 10000, MAXHEIGHT = 10000;

    void maketexteditor(const char *name, int length, int height, float scale, const char *initval, bool keep,
                        const char *filter, int children)
    {
        if(!building(children)) return;
        // Clamped before sizeeditor takes abs(length) and multiplies it by the font width, which
        // keeps extreme script values from overflowing.
        length = clamp(length, -MAXLENGTH, MAXLENGTH);
        height = clamp(height, 0, MAXHEIGHT);
        // An editor already registered under this name keeps its text and mode, and initval is
        // ignored. The limits and sizes below are set anew each time.
        editor *e = uieditors.use(name, keep ? EDITORFOREVER : EDITORUSED, false, initval, false);
        e->maxy = height <= 0 ? 1 : -1;
        sizeeditor(e, length, height <= 0);
        // Has to follow sizeeditor, which sets the height of a single line: a height of 5 with a
        // 20-pixel font makes it 100.
        if(height > 0) e->pixelheight = height * (curfont ? curfont->defaulth : 0);
        attach(new text_editor(name, e, scale, filter, false, -1), children);
    }

    // The variable a field writes to; a password's is made temporary and
    // kept out of the saved configuration.
    static var::cvar *fieldvar(const char *name, bool password)
    {
        var::cvar *v = var::get(name);
        if(!v)
        {
            v = new var::cvar(name, "", password);
            var::regvar(v->name, v);
        }
        if(!fieldvariable(name))
        {
            conoutf(CON_ERROR, "field refused: %s is not a writable string variable", name);
            return nullptr;
        }
        // Cleared for an existing variable as well, which may have been made as one that is saved.
        if(password) v->flags &= ~VAR_PERSIST;
        return v;
    }

    void makefield(const char *name, int length, int onchange, float scale, const char *filter, bool password,
                   int children)
    {
        if(!building(onchange, children)) return;
        var::cvar *v = name ? fieldvar(name, password) : nullptr;
        if(!v)
        {
            releaseref(onchange);
            releaseref(children);
            return;
        }
        length = clamp(length, -MAXLENGTH, MAXLENGTH);
        // fieldvar has made sure that the variable holds a string, so curv.s may be read. It fills
        // a new editor; one kept from an earlier build goes on with its own text.
        editor *e = uieditors.use(name, EDITORFOCUSED, false, v->curv.s, password);
        e->maxy = 1;
        sizeeditor(e, length, true);
        attach(new text_editor(name, e, scale, filter, true, onchange), children);
    }
}
