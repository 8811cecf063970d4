// Rows, columns, grids, spacing, minimum sizes, offsets, clipped and
// scrolled viewports, and conditions.
#include "uilayout.h"
#include "uiref.h"

namespace gui
{
    // -----------------------------------------------------------------------
    // Lists

    void list::layout()
    {
        // While children are placed, the size so far doubles as the pen position of the next
        // child. Children 0.1, 0.2 and 0.3 wide get x 0, 0.1 and 0.3, and the row ends at 0.6.
        w = h = 0;
        forward([&](object *o)
        {
            if(horizontal)
            {
                o->x = w;
                o->y = 0;
                o->layout();
                w += o->w;
                h = max(h, o->y + o->h);
            }
            else
            {
                o->x = 0;
                o->y = h;
                o->layout();
                h += o->h;
                w = max(w, o->x + o->w);
            }
        });
        // The gaps go into the total only, not into the positions; adjustchildren spreads them.
        // With space 0.05 the row above becomes 0.7 wide. The lower bound keeps an empty list from
        // getting a negative gap.
        float gaps = space * max(children.length() - 1, 0);
        if(horizontal) w += gaps;
        else h += gaps;
    }

    // The room beyond the children's own sizes, measured from the last
    // child's running position, is shared out per gap; every span (the last
    // one's too) is the child's size plus one share.
    void list::adjustchildren()
    {
        if(children.empty()) return;
        object *last = children.last();
        int gaps = max(children.length() - 1, 1);
        // This must be read before the loop below overwrites x and y. In a row 0.7 wide whose last
        // child has x 0.3 and width 0.3, the room is 0.1, or 0.05 for each of two gaps, so the
        // children move to 0, 0.15 and 0.4. A single child gets all the room.
        float childspace = horizontal ? (w - last->x - last->w) / gaps : (h - last->y - last->h) / gaps;
        float offset = 0;
        forward([&](object *o)
        {
            if(horizontal)
            {
                o->x = offset;
                float end = offset + o->w + childspace;
                o->adjustlayout(offset, 0, end - offset, h);
                offset = end;
            }
            else
            {
                o->y = offset;
                float end = offset + o->h + childspace;
                o->adjustlayout(0, offset, w, end - offset);
                offset = end;
            }
        });
    }

    // -----------------------------------------------------------------------
    // Tables

    static float sum(const vector<float> &v)
    {
        float total = 0;
        loopv(v) total += v[i];
        return total;
    }

    // Grows the entry at i to at least size, adding it when it is new.
    static void widen(vector<float> &v, int i, float size)
    {
        // New entries are appended, so i may be at most the current length. The table's walk
        // ensures this by meeting columns and rows in order.
        if(i >= v.length()) v.add(size);
        else v[i] = max(v[i], size);
    }

    void table::layout()
    {
        widths.setsize(0);
        heights.setsize(0);
        // Two passes are needed, because a column's width is known only after its last row has
        // been laid out. Children fill the rows from left to right, and columns must not be 0.
        int column = 0, row = 0;
        forward([&](object *o)
        {
            o->layout();
            widen(widths, column, o->w);
            widen(heights, row, o->h);
            column = (column + 1) % columns;
            if(!column) row++;
        });
        w = h = 0;
        float cx = 0;
        column = row = 0;
        forward([&](object *o)
        {
            o->x = cx;
            o->y = h;
            o->adjustlayout(cx, h, widths[column], heights[row]);
            cx += widths[column];
            // Rows can differ in length, so the widest one sets the table's width.
            w = max(w, cx);
            column = (column + 1) % columns;
            if(!column)
            {
                h += heights[row];
                row++;
                cx = 0;
            }
        });
        // The loop adds a row's height when the row is full. With 5 children in 3 columns the
        // second row ends at column 2, and its height is added here.
        if(column) h += heights[row];
        if(widths.length()) w += space * (widths.length() - 1);
        if(heights.length()) h += space * (heights.length() - 1);
    }

    void table::adjustchildren()
    {
        if(children.empty() || widths.empty() || heights.empty()) return;
        // The room beyond the cells is split over the gaps: widths 0.2 and 0.3 in a table 0.6 wide
        // leave 0.1, so the second column starts at 0.3. A single column or row takes all of its
        // room.
        float cspace = (w - sum(widths)) / max(widths.length() - 1, 1),
              rspace = (h - sum(heights)) / max(heights.length() - 1, 1);
        float cx = 0, cy = 0, nexty = heights[0] + rspace;
        int column = 0, row = 0;
        forward([&](object *o)
        {
            // A table laid out before children were added has no sizes for
            // them yet: they keep their place until the next layout.
            if(!widths.inrange(column) || !heights.inrange(row)) return;
            o->x = cx;
            o->y = cy;
            float endx = cx + widths[column] + cspace;
            o->adjustlayout(cx, cy, endx - cx, nexty - cy);
            column = (column + 1) % columns;
            if(column)
            {
                cx = endx;
                return;
            }
            cx = 0;
            row++;
            cy = nexty;
            // nexty is where the row after the current one starts, so nexty - cy is the height
            // handed to each cell of this row.
            if(heights.inrange(row)) nexty = cy + heights[row] + rspace;
        });
    }

    // -----------------------------------------------------------------------
    // Spacers, fillers, offsets

    void spacer::layout()
    {
        // Starting from the margin means a spacer without children still measures two margins on
        // each axis.
        w = spacew;
        h = spaceh;
        forward([&](object *o)
        {
            o->x = spacew;
            o->y = spaceh;
            o->layout();
            w = max(w, o->x + o->w);
            h = max(h, o->y + o->h);
        });
        // The near margin is already in each child's position, so only the far one is added:
        // margin 0.05 and a child 0.3 wide give 0.35 + 0.05 = 0.4.
        w += spacew;
        h += spaceh;
    }

    void spacer::adjustchildren()
    {
        adjustchildrento(spacew, spaceh, w - 2 * spacew, h - 2 * spaceh);
    }

    void filler::layout()
    {
        object::layout();
        // The minimum is applied after the children are measured, so larger children win.
        w = max(w, minw);
        h = max(h, minh);
    }

    void offsetter::layout()
    {
        object::layout();
        forward([&](object *o)
        {
            // The shift comes after object::layout, because that call does the children's own
            // layout and placement.
            o->x += offsetx;
            o->y += offsety;
        });
        w += offsetx;
        h += offsety;
    }

    void offsetter::adjustchildren()
    {
        // Children are aligned in what remains after the offset, so the shifted origin is kept.
        adjustchildrento(offsetx, offsety, w - offsetx, h - offsety);
    }

    // -----------------------------------------------------------------------
    // Clipped and scrolled viewports

    void clipper::layout()
    {
        object::layout();
        // The full content size is saved before the limits cut it; needsclip, the alignment of
        // children and the scroller's hit tests depend on it.
        virtw = w;
        virth = h;
        // A limit of 0 means that axis is not limited.
        if(clipw) w = min(w, clipw);
        if(cliph) h = min(h, cliph);
    }

    void clipper::adjustchildren()
    {
        // Children are aligned within the whole content rather than the visible window, so parts
        // outside the view keep their places.
        adjustchildrento(0, 0, virtw, virth);
    }

    bool clipper::needsclip() const
    {
        return (clipw && clipw < virtw) || (cliph && cliph < virth);
    }

    void clipper::draw(float sx, float sy)
    {
        if(!needsclip())
        {
            object::draw(sx, sy);
            return;
        }
        // The clip is popped again after the children, so widgets drawn later are not cut by it.
        pushclip(sx, sy, w, h);
        object::draw(sx, sy);
        popclip();
    }

    void scroller::draw(float sx, float sy)
    {
        if(!needsclip())
        {
            object::draw(sx, sy);
            return;
        }
        pushclip(sx, sy, w, h);
        // Only the content moves; the clip area stays at the widget's own position.
        object::draw(sx - offsetx, sy - offsety);
        popclip();
    }

    bool scroller::incontent(float &cx, float &cy) const
    {
        // The point is changed in place, and the callers pass the changed values on to the
        // children. With offsetx 0.3 a point at 0.1 in the window is 0.4 in the content. Points
        // past the end of the content hit nothing.
        cx += offsetx;
        cy += offsety;
        return cx < virtw && cy < virth;
    }

    object *scroller::target(float cx, float cy)
    {
        // The condition is evaluated in full before the call, so object::target receives the
        // scrolled point.
        return incontent(cx, cy) ? object::target(cx, cy) : nullptr;
    }

    object *scroller::hover(float cx, float cy)
    {
        return incontent(cx, cy) ? object::hover(cx, cy) : nullptr;
    }

    object *scroller::select(float cx, float cy)
    {
        return incontent(cx, cy) ? object::select(cx, cy) : nullptr;
    }

    // -----------------------------------------------------------------------
    // Conditions

    conditional::~conditional()
    {
        releaseref(cond);
    }

    int conditional::choosefork() const
    {
        // Fork 0 is taken when the condition holds and fork 1 otherwise; it is evaluated anew at
        // each call.
        return condref(cond) ? 0 : 1;
    }
}
