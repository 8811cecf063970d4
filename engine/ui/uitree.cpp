// The widget tree's core: the base widget's layout, placing, drawing and
// routing, the root, windows, tags and the window mover, the build stack,
// the clip stack and the alpha test of image hits.
#include "uitree.h"
#include "gameview.h"
#include "cube.h"
#include "glcaps.h"
#include "shader.h"
#include "texture.h"
#include "uiref.h"
#include "ui.h"
#include "video.h"

#include "SDL.h"

namespace gui
{
    // Builds, lays out, draws and routes input through one tree of widgets. A script's children
    // function runs with its widget on top of the build stack, so the widgets that addui makes
    // meanwhile attach to it. Layout takes two passes: sizes are found from the leaves up, then
    // adjustlayout places widgets in their parents' spans from the root down. Drawing adds those
    // relative places up again, while hit tests subtract them. The routing pointers, the build
    // stack and the clip stack are shared by the whole tree, so destroying a widget also clears it
    // from the routing pointers.
    world *world_inst = nullptr;
    object *hovering = nullptr, *selected = nullptr, *focused = nullptr;
    float hoverx = 0, hovery = 0, selectx = 0, selecty = 0;
    vector<object *> build;
    vector<clip_area> clipstack;
    int walking = 0;

    bool treebusy()
    {
        return walking > 0 || !build.empty();
    }

    void setfocus(object *o)
    {
        focused = o;
    }

    void clearfocus(object *o)
    {
        if(gui::selected == o) selected = nullptr;
        if(gui::hovering == o) hovering = nullptr;
        if(focused == o) focused = nullptr;
    }

    // -----------------------------------------------------------------------
    // The base widget

    object::object() : parent(nullptr), x(0), y(0), w(0), h(0), adjust(ALIGN_HCENTER | ALIGN_VCENTER) {}

    object::~object()
    {
        // The children's destructors do the same for themselves, so no routing pointer is left on
        // a destroyed subtree.
        clearfocus(this);
        clearchildren();
    }

    void object::clearchildren()
    {
        while(children.length())
        {
            object *o = children.pop();
            o->parent = nullptr;
            delete o;
        }
    }

    bool object::removechild(object *o)
    {
        int i = children.find(o);
        if(i < 0) return false;
        // Ownership passes to the caller: o is not destroyed, and the routing pointers may still
        // name it.
        children.remove(i);
        o->parent = nullptr;
        return true;
    }

    object *object::findname(const char *name, bool recurse, const object *exclude) const
    {
        object *found = nullptr;
        forward([&](object *o) { if(!found && o != exclude && o->isnamed(name)) found = o; });
        if(found || !recurse) return found;
        // Only after the direct children does the search go deeper, one child's whole subtree at a
        // time, so a deep match under the first child beats a shallower one under the second.
        // exclude applies to this level alone.
        forward([&](object *o) { if(!found && o != exclude) found = o->findname(name, true, nullptr); });
        return found;
    }

    object *object::findsibling(const char *name) const
    {
        const object *prev = this;
        for(const object *cur = parent; cur; prev = cur, cur = cur->parent)
        {
            // Each step up skips the branch it came from, which was searched already (at the first
            // step, this widget itself), so the match under the nearest ancestor wins.
            object *found = cur->findname(name, true, prev);
            if(found) return found;
        }
        return nullptr;
    }

    void object::layout()
    {
        w = h = 0;
        forward([&](object *o)
        {
            // Cleared before the child's layout, so the last placing does not count in the size
            // but an offset the child's own layout sets does: x 0.1 with w 0.3 needs a width of
            // 0.4.
            o->x = o->y = 0;
            o->layout();
            w = max(w, o->x + o->w);
            h = max(h, o->y + o->h);
        });
    }

    void object::adjustchildrento(float px, float py, float pw, float ph)
    {
        forward([&](object *o) { o->adjustlayout(px, py, pw, ph); });
    }

    void object::adjustchildren()
    {
        adjustchildrento(0, 0, w, h);
    }

    void object::adjustlayout(float px, float py, float pw, float ph)
    {
        switch(adjust & ALIGN_HMASK)
        {
            case ALIGN_LEFT: x = px; break;
            case ALIGN_HCENTER: x = px + (pw - w) * 0.5f; break;
            case ALIGN_RIGHT: x = px + pw - w; break;
        }
        switch(adjust & ALIGN_VMASK)
        {
            case ALIGN_BOTTOM: y = py; break;
            case ALIGN_VCENTER: y = py + (ph - h) * 0.5f; break;
            case ALIGN_TOP: y = py + ph - h; break;
        }
        if(adjust & CLAMP_MASK)
        {
            // Left goes before right because the right clamp stretches from the current x: both
            // together fill the span, while right alone keeps the aligned left edge. In a span of
            // 0 to 1, a centred width of 0.4 starts at 0.3 and becomes 0.7 wide.
            if(adjust & CLAMP_LEFT) x = px;
            if(adjust & CLAMP_RIGHT) w = px + pw - x;
            if(adjust & CLAMP_BOTTOM) y = py;
            if(adjust & CLAMP_TOP) h = py + ph - y;
        }
        // Comes last, since the clamps may have changed the w and h that the children are placed
        // in.
        adjustchildren();
    }

    // The point (cx, cy) in the child's own coordinates, when it lies in
    // the child's box.
    static bool inchild(const object *o, float cx, float cy, float &ox, float &oy)
    {
        ox = cx - o->x;
        oy = cy - o->y;
        // The far edges are excluded, so of two children that share an edge only one is hit there.
        return ox >= 0 && ox < o->w && oy >= 0 && oy < o->h;
    }

    object *object::target(float cx, float cy)
    {
        return reverse([&](object *o) -> object *
        {
            float ox, oy;
            // The base widget never names itself; without an override of target below it the
            // answer is null, and the walk goes on to the next child.
            return inchild(o, cx, cy, ox, oy) ? o->target(ox, oy) : nullptr;
        });
    }

    bool object::key(int code, bool isdown, int cooked)
    {
        return reverse([&](object *o) -> object * { return o->key(code, isdown, cooked) ? o : nullptr; }) != nullptr;
    }

    void object::draw(float sx, float sy)
    {
        forward([&](object *o)
        {
            float cx = sx + o->x, cy = sy + o->y;
            if(!isfullyclipped(cx, cy, o->w, o->h)) o->draw(cx, cy);
        });
    }

    // Hover and selection walk alike: the first child under the point that
    // names a widget; the point in its own coordinates is kept when the
    // child names itself.
    static object *route(const object *o, float cx, float cy, bool selecting)
    {
        return o->reverse([&](object *c) -> object *
        {
            float ox, oy;
            if(!inchild(c, cx, cy, ox, oy)) return nullptr;
            object *found = selecting ? c->select(ox, oy) : c->hover(ox, oy);
            // True only one level above the widget found. Levels further up get the same pointer
            // from a child that is not it, and leave the kept point alone.
            if(found == c)
            {
                (selecting ? selectx : hoverx) = ox;
                (selecting ? selecty : hovery) = oy;
            }
            return found;
        });
    }

    object *object::hover(float cx, float cy)
    {
        return route(this, cx, cy, false);
    }

    object *object::select(float cx, float cy)
    {
        return route(this, cx, cy, true);
    }

    // -----------------------------------------------------------------------
    // Named widgets and windows

    named_object::named_object(const char *name) : name(newstring(name ? name : "")) {}

    named_object::~named_object()
    {
        delete[] name;
    }

    window::window(const char *name, int onhide, bool nofocus)
        : named_object(name), onhide(onhide), nofocus(nofocus), customx(0), customy(0), positioned(false), closing(false) {}

    window::~window()
    {
        releaseref(onhide);
    }

    // The first placing gives the window its place, which it then keeps;
    // a mover changes the kept place. A window dragged to the screen's
    // edge at 0 stays there: the place is kept by its own flag, not by the
    // value 0.
    void window::adjustlayout(float px, float py, float pw, float ph)
    {
        // Still needed on every pass although x and y are replaced below: it applies the clamps
        // and places the children, whose places are relative to the window.
        object::adjustlayout(px, py, pw, ph);
        if(!positioned)
        {
            customx = x;
            customy = y;
            positioned = true;
        }
        x = customx;
        y = customy;
    }

    void window::hidden()
    {
        runref(onhide);
        resetcursor();
    }

    void window_mover::init()
    {
        win = nullptr;
        // addui attaches a widget before building its children, so the chain of parents up to the
        // window is complete by now. With no window above, win stays null and dragging does
        // nothing.
        for(object *o = parent; o && !win; o = o->parent) win = dynamic_cast<window *>(o);
    }

    object *window_mover::hover(float cx, float cy)
    {
        return target(cx, cy) ? this : nullptr;
    }

    object *window_mover::select(float cx, float cy)
    {
        return target(cx, cy) ? this : nullptr;
    }

    void window_mover::selected(float cx, float cy)
    {
        offsetx = cx;
        offsety = cy;
    }

    void window_mover::hovering(float cx, float cy)
    {
        // The qualifier is needed: the member function selected hides the pointer.
        if(!win || gui::selected != this) return;
        // Grabbed at 0.10 and now hovered at 0.13, the window moves by 0.03. The next layout
        // brings the mover along, so the point reads 0.10 again; a second call without a layout
        // between would add the same distance twice.
        win->customx += cx - offsetx;
        win->customy += cy - offsety;
    }

    // -----------------------------------------------------------------------
    // The root

    static float screenmargin()
    {
        if(!screen || screen->h <= 0) return 0;
        // A 1600 x 800 screen gives (2 - 1) / 2 = 0.5; one taller than wide gives 0.
        return max((float(screen->w) / screen->h - 1) / 2, 0.0f);
    }

    void world::layout()
    {
        object::layout();
        float margin = screenmargin();
        x = -margin;
        y = 0;
        w = 1 + 2 * margin;
        h = 1;
        if(!mainmenu)
        {
            adjustchildren();
            return;
        }
        float tallest = 0;
        loopv(children) tallest = max(tallest, children[i]->h);
        float top = menuscreen(tallest);
        // With top at 0.25, a centred window 0.5 high lands at 0.25 + (0.75 - 0.5) / 2 = 0.375. A
        // window already positioned keeps its own place instead.
        adjustchildrento(0, top, w, h - top);
    }

    // A window shows only where no window opened after it lies: a dialog
    // hides the buttons and labels of the window it came over, though the
    // world still shows through both. The windows are drawn from the newest
    // down, each leaving its box in the depth buffer, which holds the older
    // ones back there.
    void world::draw(float sx, float sy)
    {
        if(children.length() < 2)
        {
            object::draw(sx, sy);
            return;
        }
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        loopvrev(children)
        {
            object *o = children[i];
            float cx = sx + o->x, cy = sy + o->y;
            // The window's own widgets write no depth, so they cannot hide one another. Its box
            // follows with colour off, and GL_LESS then rejects older windows' fragments at that
            // same depth.
            glDepthMask(GL_FALSE);
            o->draw(cx, cy);
            // Also left on after the loop, because glClear cannot clear depth while the mask is
            // off.
            glDepthMask(GL_TRUE);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            glBegin(GL_QUADS);
            glVertex2f(cx, cy);
            glVertex2f(cx + o->w, cy);
            glVertex2f(cx + o->w, cy + o->h);
            glVertex2f(cx, cy + o->h);
            glEnd();
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }
        glDisable(GL_DEPTH_TEST);
    }

    bool world::focuschildren() const
    {
        bool focus = false;
        forward([&](object *o)
        {
            window *win = dynamic_cast<window *>(o);
            if(win && (!win->nofocus || !GuiControl::isMouselooking())) focus = true;
        });
        return focus;
    }

    window *world::findwindow(const char *name) const
    {
        window *found = nullptr;
        forward([&](object *o)
        {
            window *win = dynamic_cast<window *>(o);
            if(!found && win && !win->closing && win->isnamed(name)) found = win;
        });
        return found;
    }

    bool world::haswindows() const
    {
        return children.length() > 0;
    }

    // -----------------------------------------------------------------------
    // The build stack

    // The children function runs with o on top of the stack; whatever the
    // script does inside it (an error included), the stack is popped.
    static void buildchildren(object *o, int &children)
    {
        if(isfunctionref(children))
        {
            build.add(o);
            runref(children);
            build.pop();
        }
        // Released even when it holds no function. addui and buildwindow reset only their own
        // copies, so their callers must not use the number again.
        releaseref(children);
    }

    void addui(object *o, int children)
    {
        // With nothing under construction the widget stays without a parent, and the caller keeps
        // it.
        if(build.length())
        {
            o->parent = build.last();
            build.last()->children.add(o);
        }
        buildchildren(o, children);
        o->init();
    }

    window *buildwindow(const char *name, int contents, int onhide, bool nofocus)
    {
        window *win = new window(name, onhide, nofocus);
        buildchildren(win, contents);
        return win;
    }

    // -----------------------------------------------------------------------
    // The clip stack

    void clip_area::intersect(const clip_area &c)
    {
        x1 = max(x1, c.x1);
        y1 = max(y1, c.y1);
        // Uses the x1 just raised, so areas that do not meet become empty, not inverted: 0 to 0.2
        // with 0.5 to 0.8 gives 0.5 to 0.5.
        x2 = max(x1, min(x2, c.x2));
        y2 = max(y1, min(y2, c.y2));
    }

    void clip_area::scissor() const
    {
        if(!screen || screen->h <= 0) return;
        int sw = screen->w, sh = screen->h;
        float margin = screenmargin(), span = 1 + 2 * margin;
        // Rounded outwards, so pixels partly inside are kept. At 1600 x 800 the span is 2, and x1
        // = 0 falls on pixel 0.5 / 2 * 1600 = 400.
        int sx1 = clamp(int(floor((x1 + margin) / span * sw)), 0, sw), sy1 = clamp(int(floor(y1 * sh)), 0, sh),
            sx2 = clamp(int(ceil((x2 + margin) / span * sw)), 0, sw), sy2 = clamp(int(ceil(y2 * sh)), 0, sh);
        // OpenGL counts rows from the bottom, hence sh - sy2.
        glScissor(sx1, sh - sy2, max(sx2 - sx1, 0), max(sy2 - sy1, 0));
    }

    void pushclip(float x, float y, float w, float h)
    {
        if(clipstack.empty()) glEnable(GL_SCISSOR_TEST);
        clip_area &c = clipstack.add(clip_area(x, y, w, h));
        // The entry below is already cut to those under it, so one intersection is enough.
        if(clipstack.length() > 1) c.intersect(clipstack[clipstack.length() - 2]);
        c.scissor();
    }

    void popclip()
    {
        if(clipstack.empty()) return;
        clipstack.pop();
        if(clipstack.empty()) glDisable(GL_SCISSOR_TEST);
        else clipstack.last().scissor();
    }

    bool isfullyclipped(float x, float y, float w, float h)
    {
        if(clipstack.empty()) return false;
        const clip_area &c = clipstack.last();
        return c.isempty() || x >= c.x2 || y >= c.y2 || x + w <= c.x1 || y + h <= c.y1;
    }

    // -----------------------------------------------------------------------
    // Drawing helpers

    void quad(float x, float y, float w, float h, float tx, float ty, float tw, float th)
    {
        glTexCoord2f(tx, ty); glVertex2f(x, y);
        glTexCoord2f(tx + tw, ty); glVertex2f(x + w, y);
        glTexCoord2f(tx + tw, ty + th); glVertex2f(x + w, y + h);
        glTexCoord2f(tx, ty + th); glVertex2f(x, y + h);
    }

    void untextured(bool on)
    {
        if(on)
        {
            if(notextureshader) notextureshader->set();
            glDisable(GL_TEXTURE_2D);
            return;
        }
        glEnable(GL_TEXTURE_2D);
        // Sets the default shader, not the one in use before; a caller with another must set it
        // again.
        if(defaultshader) defaultshader->set();
    }

    // A texel index of a coordinate: clamped into the image, NaN at 0.
    static int texel(float t, int size)
    {
        if(size <= 0 || !(t > 0)) return 0;
        float at = floor(t * size);
        // Compared as a float, before the conversion to int could overflow. For size 64, 0.5 gives
        // 32 and 1 gives 63.
        return at >= size ? size - 1 : int(at);
    }

    bool checkalphamask(Texture *tex, float x, float y)
    {
        if(!tex) return true;
        if(!tex->alphamask) loadalphamask(tex);
        // Without a mask the whole image counts as opaque.
        if(!tex->alphamask) return true;
        int px = texel(x, tex->xs), py = texel(y, tex->ys);
        // One bit per texel, lowest bit first, with rows padded to whole bytes: at width 10 a row
        // takes 2 bytes, so texel (9, 1) is bit 1 of byte 3.
        return (tex->alphamask[py * ((tex->xs + 7) / 8) + px / 8] & (1 << (px & 7))) != 0;
    }
}
