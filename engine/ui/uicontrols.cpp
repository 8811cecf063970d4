// Buttons, toggles, scroll bars and sliders.
#include "uicontrols.h"
#include "cube.h"
#include "uiframe.h"
#include "uilayout.h"
#include "uiref.h"

namespace gui
{
    // The fork of a widget with idle, hovered and held states, from first.
    static int pressstate(const object *o, int first)
    {
        // Held is tested before hovered, so a widget that is both shows its held look: from 0 that
        // is fork 2, from 1 fork 3.
        if(gui::selected == o) return first + 2;
        if(gui::hovering == o) return first + 1;
        return first;
    }

    // Widgets that react to the cursor claim a point where one of their
    // children shows something.
    static object *claim(object *o, float cx, float cy)
    {
        return o->target(cx, cy) ? o : nullptr;
    }

    // -----------------------------------------------------------------------
    // Buttons

    int pressable::choosefork() const
    {
        return pressstate(this, 0);
    }

    // Returns the button itself and not the child under the cursor, so whatever is nested in it
    // never takes the hover or the click away.
    object *pressable::hover(float cx, float cy)
    {
        return claim(this, cx, cy);
    }

    object *pressable::select(float cx, float cy)
    {
        return claim(this, cx, cy);
    }

    button::~button()
    {
        releaseref(onselect);
    }

    void button::selected(float cx, float cy)
    {
        // Run on the spot during a walk of the tree, a function that opens or hides a window would
        // only get false back; queueing avoids that.
        runlater(onselect);
    }

    conditional_button::~conditional_button()
    {
        // Releases only its own reference; the base destructor then releases onselect.
        releaseref(cond);
    }

    int conditional_button::choosefork() const
    {
        return condref(cond) ? pressstate(this, 1) : 0;
    }

    void conditional_button::selected(float cx, float cy)
    {
        // A disabled button still claims the cursor, so the condition is asked again here; when it
        // fails, the click queues nothing.
        if(condref(cond)) button::selected(cx, cy);
    }

    toggle::~toggle()
    {
        releaseref(cond);
    }

    int toggle::choosefork() const
    {
        // Has no held look: on gives 2, the cursor over it adds 1, so on and hovered is fork 3.
        return (condref(cond) ? 2 : 0) + (gui::hovering == this ? 1 : 0);
    }

    object *toggle::select(float cx, float cy)
    {
        if(!target(cx, cy)) return nullptr;
        // split is a fraction of the toggle's own size: with split 0.5 and w 0.2 the border lies
        // at 0.1, and a click at 0.15 sets side 1. A point that hits no child leaves both
        // variables as they were.
        uitogglehside = cx >= split * w ? 1 : 0;
        uitogglevside = cy >= split * h ? 1 : 0;
        return this;
    }

    // -----------------------------------------------------------------------
    // Drag buttons

    void drag_button::selected(float cx, float cy)
    {
        offsetx = cx;
        offsety = cy;
    }

    void scroll_button::hovering(float cx, float cy)
    {
        // A button whose parent is no scroll bar gives null here and ignores dragging.
        scrollbar *bar = dynamic_cast<scrollbar *>(parent);
        if(gui::selected == this && bar) bar->movebutton(this, offsetx, offsety, cx, cy);
    }

    void slider_button::hovering(float cx, float cy)
    {
        slider *s = dynamic_cast<slider *>(parent);
        if(gui::selected == this && s) s->movebutton(this, offsetx, offsety, cx, cy);
    }

    // -----------------------------------------------------------------------
    // Scroll bars

    scroller *scrollbar::findscroller() const
    {
        return dynamic_cast<scroller *>(findsibling("scroller"));
    }

    scroll_button *scrollbar::findbutton() const
    {
        return dynamic_cast<scroll_button *>(findname("scrollbutton", false));
    }

    int scrollbar::choosefork() const
    {
        if(!arrowdir) return 0;
        int held = gui::selected == this ? 2 : 1;
        // The start arrow gives forks 1 and 2, the end arrow 3 and 4: the end arrow held is 2 + 2.
        return arrowdir < 0 ? held : 2 + held;
    }

    // A child (the button) first; the widget itself where it shows
    // something.
    static object *childorself(object *o, float cx, float cy, bool selecting)
    {
        // The qualified calls reach the base version; a plain virtual call would come back through
        // the override into this function without end.
        object *child = selecting ? o->object::select(cx, cy) : o->object::hover(cx, cy);
        return child ? child : claim(o, cx, cy);
    }

    object *scrollbar::hover(float cx, float cy)
    {
        return childorself(this, cx, cy, false);
    }

    object *scrollbar::select(float cx, float cy)
    {
        return childorself(this, cx, cy, true);
    }

    void scrollbar::selected(float cx, float cy)
    {
        // Must be set before hovering(), which scrolls by it while the bar is held. A press
        // between the arrows moves the button to the point instead.
        arrowdir = choosedir(cx, cy);
        if(arrowdir) hovering(cx, cy);
        else scrollto(cx, cy);
    }

    void scrollbar::hovering(float cx, float cy)
    {
        if(gui::selected == this)
        {
            // The direction stays that of the press for as long as the bar is held; it is not
            // chosen anew from the cursor.
            if(arrowdir) arrowscroll();
            return;
        }
        scroll_button *b = findbutton();
        if(b && gui::selected == b)
        {
            arrowdir = 0;
            // The button expects the point in its own coordinates, the ones its grab point is
            // compared with.
            b->hovering(cx - b->x, cy - b->y);
        }
        else arrowdir = choosedir(cx, cy);
    }

    // The button's length follows the visible part of the content (never
    // shorter than the button's own size), its place the scroll offset.
    void scrollbar::adjustchildren()
    {
        scroller *s = findscroller();
        scroll_button *b = s ? findbutton() : nullptr;
        if(!b) return;
        float track = max(along.length(this) - 2 * arrowsize, 0.0f), scale = s->scale(along.horizontal);
        float &blen = along.size(b);
        blen = max(blen, track * scale);
        // With length 1, arrows 0.1 and scale 0.25, the track is 0.8 and the button 0.2; an offset
        // of 0.75 puts it at 0.1 + 0.75 * 0.6 / 0.75 = 0.7, so it ends at the far arrow. At scale
        // 1 the factor is 1, which avoids dividing by zero.
        along.pos(b) = arrowsize + s->offset(along.horizontal) * (scale < 1 ? (track - blen) / (1 - scale) : 1);
        // Cleared before the base call so that alignment along this axis does not undo the place
        // just set; the other axis keeps its alignment.
        b->adjust &= ~along.alignmask();
        object::adjustchildren();
    }

    int scrollbar::choosedir(float cx, float cy) const
    {
        float c = along.pick(cx, cy);
        // The start arrow is tested first and wins where a short bar makes the two overlap.
        return c < arrowsize ? -1 : c >= along.length(this) - arrowsize ? 1 : 0;
    }

    // The offset that puts the button's leading edge at the point; 0 when
    // the content fits.
    void scrollbar::scrollto(float cx, float cy)
    {
        scroller *s = findscroller();
        scroll_button *b = s ? findbutton() : nullptr;
        if(!b) return;
        bool h = along.horizontal;
        float visible = along.length(s), content = s->content(h);
        // Inverts the placement in adjustchildren(). Content that fits makes the divisor 0, so k
        // becomes infinite or not a number, and both lead to a scroll of 0 below. With track 0.8,
        // button 0.2, visible 1 and content 4, k is 0.8, and a point 0.3 past the arrow scrolls to
        // 1.5.
        float k = (max(along.length(this) - 2 * arrowsize, 0.0f) - along.length(b)) / (1 - visible / max(content, visible));
        s->setscroll(h, k > 0.001f ? content * (along.pick(cx, cy) - arrowsize) / k : 0);
    }

    void scrollbar::arrowscroll()
    {
        scroller *s = findscroller();
        // Scaled by time, so the speed does not depend on the frame rate: arrowspeed 2 and curtime
        // 50 move 0.1.
        if(s) s->addscroll(along.horizontal, arrowdir * arrowspeed * curtime / 1000.0f);
    }

    void scrollbar::movebutton(object *o, float fromx, float fromy, float tox, float toy)
    {
        float x, y;
        along.dragto(o, fromx, fromy, tox, toy, x, y);
        scrollto(x, y);
    }

    // -----------------------------------------------------------------------
    // Sliders

    slider::slider(const char *name, int minv, int maxv, bool horizontal)
        : minv(minv), maxv(maxv), varname(newstring(name)), offset(0), along(horizontal) {}

    slider::~slider()
    {
        delete[] varname;
    }

    slider_button *slider::findbutton() const
    {
        return dynamic_cast<slider_button *>(findname("sliderbutton", false));
    }

    var::cvar *slider::variable() const
    {
        var::cvar *v = var::get(varname);
        // Looked up by name at each use, so a variable that is gone or has another type gives
        // null, which callers must handle.
        return v && v->type == VAR_I ? v : nullptr;
    }

    int slider::value() const
    {
        var::cvar *v = variable();
        return v ? v->curv.i : minv;
    }

    // The step under pos, within the slider's range and the variable's own,
    // set through the variable's setter (its change callback runs) when it
    // changes.
    void slider::setvalue(float pos, float step)
    {
        var::cvar *v = variable();
        // Written as a negation so that a step that is not a number is refused along with zero.
        if(!v || !(step > 0)) return;
        // Limited as a double before the conversion, since the count of steps may not fit an int.
        // For 10 to 20 and step 0.1, pos 0.55 is step 5, value 15.
        double at = floor(pos / step), n = at < 0 ? 0 : at >= steps() ? steps() - 1 : at;
        int value = int(minv + (long long)n);
        if(!(v->flags & VAR_ALIAS)) value = clamp(value, v->minv.i, v->maxv.i);
        // Moving within one step sets nothing, so the callback does not run again.
        if(value != v->curv.i) v->set(value, true, true);
    }

    object *slider::hover(float cx, float cy)
    {
        return childorself(this, cx, cy, false);
    }

    object *slider::select(float cx, float cy)
    {
        return childorself(this, cx, cy, true);
    }

    void slider::hovering(float cx, float cy)
    {
        slider_button *b = findbutton();
        if(b && gui::selected == b) b->hovering(cx - b->x, cy - b->y);
    }

    // The button's place is the one the previous draw worked out.
    void slider::draw(float sx, float sy)
    {
        // Subtracted as doubles because the difference may overflow an int. Length 1.1 over 10 to
        // 20 with value 15 gives 0.5.
        offset = along.length(this) / steps() * (double(value()) - minv);
        object::draw(sx, sy);
    }

    // The button is one step long and as thick as the slider.
    void slider::adjustchildren()
    {
        slider_button *b = findbutton();
        if(!b) return;
        along.pos(b) = offset;
        along.size(b) = along.length(this) / steps();
        along.across().size(b) = along.across().length(this);
        b->adjust &= ~along.alignmask();
        object::adjustchildren();
    }

    void slider::slideto(float cx, float cy)
    {
        slider_button *b = findbutton();
        if(!b) return;
        float length = along.length(this);
        // The point counts as the button's leading edge and is kept where the whole button stays
        // inside the slider.
        setvalue(min(length - along.length(b), max(along.pick(cx, cy), 0.0f)), length / steps());
    }

    void slider::movebutton(object *o, float fromx, float fromy, float tox, float toy)
    {
        float x, y;
        along.dragto(o, fromx, fromy, tox, toy, x, y);
        slideto(x, y);
    }
}
