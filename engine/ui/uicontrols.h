// The widgets that answer the mouse: push buttons, buttons a condition can
// disable, toggles, scroll bars that move a scroller and sliders that set an
// integer engine variable. None draws anything itself: each shows its state
// by the child it chooses among its first children (its forks):
//
//   button, scroll button, slider button: idle, hovered, held
//   conditional button: disabled, idle, hovered, held
//   toggle: off, off hovered, on, on hovered
//   scroll bar: no arrow, start arrow hovered, start arrow held,
//               end arrow hovered, end arrow held
//   slider: its one fork always shows
//
// Scroll bars and sliders find their button among their direct children by
// name ("scrollbutton", "sliderbutton"); a scroll bar finds its scroller as
// the nearest "scroller" outside its own subtree.
#ifndef KORVEX_UICONTROLS_H
#define KORVEX_UICONTROLS_H

#include "uitree.h"

namespace var { struct cvar; }

namespace gui
{
    struct scroller;

    // What a push button and a drag button share: idle, hovered and held
    // looks, and the cursor claimed where a child shows something.
    struct pressable : object
    {
        int forks() const { return 3; }
        int choosefork() const;
        object *hover(float cx, float cy);
        object *select(float cx, float cy);
    };

    struct button : pressable
    {
        int onselect;

        explicit button(int onselect) : onselect(onselect) {}
        ~button();
        // Queues onselect for the next interface update.
        void selected(float cx, float cy);
    };

    struct conditional_button : button
    {
        int cond;

        conditional_button(int cond, int onselect) : button(onselect), cond(cond) {}
        ~conditional_button();
        int forks() const { return 4; }
        int choosefork() const;
        void selected(float cx, float cy);
    };

    // Tells its function which side of split was clicked through the
    // variables uitogglehside and uitogglevside.
    struct toggle : button
    {
        int cond;
        float split;

        toggle(int cond, int onselect, float split) : button(onselect), cond(cond), split(split) {}
        ~toggle();
        int forks() const { return 4; }
        int choosefork() const;
        object *select(float cx, float cy);
    };

    // The axis a scroll bar or a slider works along: x and w for a
    // horizontal one, y and h for a vertical one.
    struct axis
    {
        bool horizontal;

        explicit axis(bool horizontal) : horizontal(horizontal) {}
        axis across() const { return axis(!horizontal); }
        float &pos(object *o) const { return horizontal ? o->x : o->y; }
        float &size(object *o) const { return horizontal ? o->w : o->h; }
        float length(const object *o) const { return horizontal ? o->w : o->h; }
        float pick(float x, float y) const { return horizontal ? x : y; }
        int alignmask() const { return horizontal ? ALIGN_HMASK : ALIGN_VMASK; }
        // Where a button grabbed at (fromx, fromy) goes when the cursor is
        // at (tox, toy) in its coordinates: its leading edge moves with the
        // cursor along the axis.
        void dragto(const object *o, float fromx, float fromy, float tox, float toy, float &x, float &y) const
        {
            x = o->x + tox - (horizontal ? fromx : 0);
            y = o->y + toy - (horizontal ? 0 : fromy);
        }
    };

    struct scroll_button;

    struct scrollbar : object
    {
        float arrowsize, arrowspeed;
        int arrowdir;
        axis along;

        scrollbar(float arrowsize, float arrowspeed, bool horizontal)
            : arrowsize(arrowsize), arrowspeed(arrowspeed), arrowdir(0), along(horizontal) {}
        int forks() const { return 5; }
        int choosefork() const;
        void adjustchildren();
        object *hover(float cx, float cy);
        object *select(float cx, float cy);
        void hovering(float cx, float cy);
        bool allowselect(object *o) { return children.find(o) >= 0; }
        void selected(float cx, float cy);
        const char *getname() const { return "scrollbar"; }

        virtual int choosedir(float cx, float cy) const;
        virtual void scrollto(float cx, float cy);
        virtual void arrowscroll();
        virtual void movebutton(object *o, float fromx, float fromy, float tox, float toy);

    protected:
        scroller *findscroller() const;
        scroll_button *findbutton() const;
    };

    struct hscrollbar : scrollbar
    {
        hscrollbar(float arrowsize, float arrowspeed) : scrollbar(arrowsize, arrowspeed, true) {}
    };

    struct vscrollbar : scrollbar
    {
        vscrollbar(float arrowsize, float arrowspeed) : scrollbar(arrowsize, arrowspeed, false) {}
    };

    // The button a scroll bar or a slider is dragged by.
    struct drag_button : pressable
    {
        float offsetx, offsety;

        drag_button() : offsetx(0), offsety(0) {}
        // Keeps the grab point.
        void selected(float cx, float cy);
    };

    struct scroll_button : drag_button
    {
        void hovering(float cx, float cy);
        const char *getname() const { return "scrollbutton"; }
    };

    struct slider_button;

    // A slider keeps no value: the variable is its state, read at every
    // draw. It is made only for a writable integer variable with a range of
    // at least one step, and sets it through the variable's own setter.
    struct slider : object
    {
        int minv, maxv;
        char *varname;
        float offset;
        axis along;

        slider(const char *var, int minv, int maxv, bool horizontal);
        ~slider();
        int forks() const { return 1; }
        int choosefork() const { return 0; }
        void adjustchildren();
        void draw(float sx, float sy);
        object *hover(float cx, float cy);
        object *select(float cx, float cy);
        void hovering(float cx, float cy);
        bool allowselect(object *o) { return children.find(o) >= 0; }
        void selected(float cx, float cy) { slideto(cx, cy); }
        const char *getname() const { return "slider"; }

        virtual void slideto(float cx, float cy);
        virtual void movebutton(object *o, float fromx, float fromy, float tox, float toy);

    protected:
        // The values from minv to maxv (the count may pass an int's range).
        double steps() const { return double(maxv) - minv + 1; }
        slider_button *findbutton() const;
        var::cvar *variable() const;
        int value() const;
        void setvalue(float pos, float step);
    };

    struct hslider : slider
    {
        hslider(const char *var, int minv, int maxv) : slider(var, minv, maxv, true) {}
    };

    struct vslider : slider
    {
        vslider(const char *var, int minv, int maxv) : slider(var, minv, maxv, false) {}
    };

    struct slider_button : drag_button
    {
        void hovering(float cx, float cy);
        const char *getname() const { return "sliderbutton"; }
    };
}

#endif
