// The widgets that arrange their children and draw nothing of their own:
// rows and columns, grids, space around children, minimum sizes, offsets,
// clipped and scrolled viewports, and the switch between two children that a
// script condition makes.
#ifndef KORVEX_UILAYOUT_H
#define KORVEX_UILAYOUT_H

#include "uitree.h"

namespace gui
{
    // A row (horizontal) or a column. Each child's span is its own size
    // plus an equal share of the room beyond the children's sizes.
    struct list : object
    {
        bool horizontal;
        float space;

        list(bool horizontal, float space) : horizontal(horizontal), space(space) {}
        void layout();
        void adjustchildren();
    };

    // A grid filled row by row; a column's width is its widest cell, a
    // row's height its tallest.
    struct table : object
    {
        int columns;
        float space;
        vector<float> widths, heights;

        // A table of no columns (or fewer) has one.
        table(int columns, float space) : columns(max(columns, 1)), space(space) {}
        void layout();
        void adjustchildren();
    };

    struct spacer : object
    {
        float spacew, spaceh;

        spacer(float spacew, float spaceh) : spacew(spacew), spaceh(spaceh) {}
        void layout();
        void adjustchildren();
    };

    struct filler : object
    {
        float minw, minh;

        filler(float minw, float minh) : minw(minw), minh(minh) {}
        void layout();
    };

    struct offsetter : object
    {
        float offsetx, offsety;

        offsetter(float offsetx, float offsety) : offsetx(offsetx), offsety(offsety) {}
        void layout();
        void adjustchildren();
    };

    // Shows at most clipw x cliph of its content (0: no limit on that axis).
    struct clipper : object
    {
        float clipw, cliph, virtw, virth;

        clipper(float clipw, float cliph) : clipw(clipw), cliph(cliph), virtw(0), virth(0) {}
        void layout();
        void adjustchildren();
        void draw(float sx, float sy);
        bool needsclip() const;
    };

    // A clipper whose content the scroll bars move.
    struct scroller : clipper
    {
        float offsetx, offsety;

        scroller(float clipw, float cliph) : clipper(clipw, cliph), offsetx(0), offsety(0) {}
        object *target(float cx, float cy);
        object *hover(float cx, float cy);
        object *select(float cx, float cy);
        void draw(float sx, float sy);
        const char *getname() const { return "scroller"; }

        float hlimit() const { return max(virtw - w, 0.0f); }
        float vlimit() const { return max(virth - h, 0.0f); }
        float hoffset() const { return offsetx / max(virtw, w); }
        float voffset() const { return offsety / max(virth, h); }
        float hscale() const { return w / max(virtw, w); }
        float vscale() const { return h / max(virth, h); }
        void sethscroll(float v) { offsetx = clamp(v, 0.0f, hlimit()); }
        void setvscroll(float v) { offsety = clamp(v, 0.0f, vlimit()); }
        void addhscroll(float v) { sethscroll(offsetx + v); }
        void addvscroll(float v) { setvscroll(offsety + v); }

        // The same along one axis (horizontal or not).
        float offset(bool horizontal) const { return horizontal ? hoffset() : voffset(); }
        float scale(bool horizontal) const { return horizontal ? hscale() : vscale(); }
        float content(bool horizontal) const { return horizontal ? virtw : virth; }
        void setscroll(bool horizontal, float v) { if(horizontal) sethscroll(v); else setvscroll(v); }
        void addscroll(bool horizontal, float v) { if(horizontal) addhscroll(v); else addvscroll(v); }

    private:
        bool incontent(float &cx, float &cy) const;
    };

    // Shows its first child while the condition holds, else its second.
    struct conditional : object
    {
        int cond;

        explicit conditional(int cond) : cond(cond) {}
        ~conditional();
        int forks() const { return 2; }
        int choosefork() const;
    };
}

#endif
