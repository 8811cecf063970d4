// The widget tree that scripts build: the base of every widget with its
// layout protocol and its routing of hover, selection, hit tests and keys,
// the root that covers the screen, the top-level windows, named places whose
// contents can be rebuilt, the window mover, the build stack through which
// script callbacks attach widgets, and the clip stack.
//
// Interface coordinates: one unit is the screen height, y grows downwards,
// and the root spans x from -margin to 1 + margin, margin being
// max((width / height - 1) / 2, 0). A widget's x and y are relative to its
// parent's origin; the points that the hit tests receive are relative to the
// widget's own origin.
//
// A widget whose forks() is n > 0 shows only one of its first n children,
// the one at choosefork(), and all children from n on. Walks that lay out,
// place, draw and search by name go forward (the chosen alternative first);
// hit tests, hover, selection and keys go in reverse, so the child drawn last
// (on top) is hit first.
#ifndef KORVEX_UITREE_H
#define KORVEX_UITREE_H

#include "cube.h"

struct Texture;

namespace gui
{
    enum
    {
        ALIGN_HNONE = 0, ALIGN_LEFT = 1, ALIGN_HCENTER = 2, ALIGN_RIGHT = 3, ALIGN_HMASK = 3, ALIGN_HSHIFT = 0,
        // y grows downwards: "bottom" is the edge uppermost on screen.
        ALIGN_VNONE = 0, ALIGN_BOTTOM = 4, ALIGN_VCENTER = 8, ALIGN_TOP = 12, ALIGN_VMASK = 12, ALIGN_VSHIFT = 2,
        ALIGN_MASK = 15,
        CLAMP_LEFT = 16, CLAMP_RIGHT = 32, CLAMP_BOTTOM = 64, CLAMP_TOP = 128, CLAMP_MASK = 240,
        NO_ADJUST = 0
    };

    struct object
    {
        object *parent;
        float x, y, w, h;
        uchar adjust;
        vector<object *> children;  // owned

        object();
        virtual ~object();

        virtual void init() {}
        virtual int forks() const { return 0; }
        virtual int choosefork() const { return -1; }
        // The natural size, bottom-up.
        virtual void layout();
        virtual void adjustchildren();
        // Aligns and clamps this object within its parent's span, then
        // places its children.
        virtual void adjustlayout(float px, float py, float pw, float ph);
        virtual object *target(float cx, float cy);
        virtual bool key(int code, bool isdown, int cooked);
        virtual void draw(float sx, float sy);
        virtual object *hover(float cx, float cy);
        virtual void hovering(float cx, float cy) {}
        virtual object *select(float cx, float cy);
        virtual bool allowselect(object *o) { return false; }
        virtual void selected(float cx, float cy) {}
        virtual const char *getname() const { return ""; }

        bool isnamed(const char *name) const { return !strcmp(getname(), name); }
        object *findname(const char *name, bool recurse = true, const object *exclude = nullptr) const;
        object *findsibling(const char *name) const;
        void adjustchildrento(float px, float py, float pw, float ph);
        // Takes o out of the children, its parent cleared; false when it is
        // not one of them.
        bool removechild(object *o);
        // Destroys the children, the last first.
        void clearchildren();

        // The live children: forward visits the chosen alternative first,
        // then the children after the alternatives.
        template<class F> void forward(F f) const
        {
            int n = forks();
            if(n > 0)
            {
                int fork = choosefork();
                if(fork >= 0 && fork < n && fork < children.length()) f(children[fork]);
            }
            for(int i = max(n, 0); i < children.length(); i++) f(children[i]);
        }
        // Reverse visits the children after the alternatives from the last,
        // then the chosen alternative; it stops when f returns non-null.
        template<class F> object *reverse(F f) const
        {
            int n = max(forks(), 0);
            for(int i = children.length() - 1; i >= n; i--)
            {
                object *found = f(children[i]);
                if(found) return found;
            }
            if(n <= 0) return nullptr;
            int fork = choosefork();
            if(fork < 0 || fork >= n || fork >= children.length()) return nullptr;
            return f(children[fork]);
        }

    private:
        object(const object &);
        object &operator=(const object &);
    };

    struct named_object : object
    {
        char *name;

        explicit named_object(const char *name);
        ~named_object();
        const char *getname() const { return name; }
    };

    // A named place inside a window whose contents a script may rebuild.
    struct tag : named_object
    {
        explicit tag(const char *name) : named_object(name) {}
    };

    struct window : named_object
    {
        int onhide;           // script function called when hidden
        bool nofocus;         // takes no mouse while the player mouselooks
        float customx, customy;
        bool positioned;      // customx and customy hold the window's place
        bool closing;         // being hidden: no longer found by name

        window(const char *name, int onhide, bool nofocus);
        ~window();
        void adjustlayout(float px, float py, float pw, float ph);
        // Runs onhide, then puts the cursor back where it rests.
        void hidden();
    };

    // Drags its window while the left button holds it.
    struct window_mover : object
    {
        float offsetx, offsety;
        window *win;

        window_mover() : offsetx(0), offsety(0), win(nullptr) {}
        void init();
        int forks() const { return 1; }
        int choosefork() const { return 0; }
        object *hover(float cx, float cy);
        void hovering(float cx, float cy);
        object *select(float cx, float cy);
        void selected(float cx, float cy);
        const char *getname() const { return "windowmover"; }
    };

    // The root: its children are the open windows, placed on the whole
    // screen, or on the main-menu screen below its logo.
    struct world : object
    {
        void layout();
        void draw(float sx, float sy);
        bool focuschildren() const;
        // The open window of that name that is not being closed, or null.
        window *findwindow(const char *name) const;
        bool haswindows() const;
    };

    // Lays out the main-menu screen for windows up to tallest high: the
    // logo's place, and where the windows' span begins (shares of the
    // screen's height).
    float menuscreen(float tallest);

    struct clip_area
    {
        float x1, y1, x2, y2;

        clip_area(float x, float y, float w, float h) : x1(x), y1(y), x2(x + w), y2(y + h) {}
        void intersect(const clip_area &c);
        bool isempty() const { return x1 >= x2 || y1 >= y2; }
        void scissor() const;
    };

    extern world *world_inst;
    extern object *hovering, *selected, *focused;
    extern float hoverx, hovery, selectx, selecty;
    extern vector<object *> build;
    extern vector<clip_area> clipstack;

    void setfocus(object *o);
    // Every routing pointer that names o forgets it; every widget's
    // destructor calls this first.
    void clearfocus(object *o);

    // Attaches a new widget to the one under construction, runs its
    // children function (which attaches the widgets it makes to o) and
    // initialises it. The reference is released.
    void addui(object *o, int children);
    // A window of that name built from the contents function; not
    // attached and not initialised.
    window *buildwindow(const char *name, int contents, int onhide, bool nofocus);

    // Tree walks that run script conditions (layout, drawing, hit tests)
    // hold this, and builds hold the build stack: while either is held the
    // windows cannot be opened, hidden or rebuilt under the walk.
    extern int walking;
    struct walkguard
    {
        walkguard() { walking++; }
        ~walkguard() { walking--; }
    };
    bool treebusy();

    void pushclip(float x, float y, float w, float h);
    void popclip();
    bool isfullyclipped(float x, float y, float w, float h);

    // The four corners of a textured rectangle in an open quad batch.
    void quad(float x, float y, float w, float h, float tx = 0, float ty = 0, float tw = 1, float th = 1);
    // Texturing off with the untextured shader, or back on with the default
    // one.
    void untextured(bool on);
    // Whether the texture is opaque at texture coordinate (x, y), 0..1.
    bool checkalphamask(Texture *tex, float x, float y);
}

#endif
