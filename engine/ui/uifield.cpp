// Text areas and fields: focus, keys, mouse selection, drawing and the
// commit of a field to its variable.
#include "uifield.h"
#include "cube.h"
#include "glcaps.h"
#include "rendertext.h"
#include "textedit.h"
#include "uidisplay.h"
#include "uiframe.h"
#include "uiref.h"

#include "SDL.h"

namespace gui
{
    // Connects the mouse, the keyboard and an engine variable to a shared editor object. A press
    // gives the widget the focus, hovering then moves the cursor or extends the selection, and
    // accepted keys go on to the editor. Losing the focus only clears a pointer; the next draw
    // notices the change and commits a field's text through handle_focus. Mouse positions are
    // converted to font pixels with the inverse of the factor that layout and draw use, so clicks
    // land on the glyphs shown.
    var::cvar *fieldvariable(const char *name)
    {
        var::cvar *v = name ? var::get(name) : nullptr;
        return v && v->type == VAR_S && !(v->flags & VAR_READONLY) ? v : nullptr;
    }

    text_editor::text_editor(const char *name, editor *edit, float scale, const char *keyfilter, bool fieldmode, int onchange)
        : name(newstring(name)), scale(scale), offsetx(0), offsety(0), edit(edit),
          keyfilter(keyfilter ? newstring(keyfilter) : nullptr), fieldval(nullptr), fieldmode(fieldmode), wasfocused(false),
          onchange(onchange)
    {
        // Counted here and given back in the destructor, so widgets sharing an editor keep it
        // alive together.
        edit->holders++;
    }

    text_editor::~text_editor()
    {
        clearfocus(this);
        // With two widgets on one editor, the first to go leaves a count of 1 and the editor
        // stays; the second reaches 0 and removes it. The count drops for an EDITORFOREVER editor
        // too, but that one is kept.
        if(--edit->holders <= 0 && edit->mode != EDITORFOREVER) uieditors.remove(edit);
        releaseref(onchange);
        delete[] name;
        delete[] keyfilter;
        delete[] fieldval;
    }

    // Font pixels per interface unit at this widget's scale.
    float text_editor::pixelscale() const
    {
        float k = drawscale(scale);
        return k > 0 ? 1 / k : 0;
    }

    object *text_editor::target(float cx, float cy)
    {
        object *child = object::target(cx, cy);
        return child ? child : this;
    }

    object *text_editor::hover(float cx, float cy)
    {
        // The widget answers for itself even where a child was found, so hovering and presses
        // there reach the editor.
        return target(cx, cy) ? this : nullptr;
    }

    object *text_editor::select(float cx, float cy)
    {
        return target(cx, cy) ? this : nullptr;
    }

    void text_editor::selected(float cx, float cy)
    {
        uieditors.focus(edit);
        setfocus(this);
        // A press starts without a selection; hovering sets one once the pointer has moved far
        // enough from the point stored below.
        edit->mark(false);
        offsetx = cx;
        offsety = cy;
    }

    // A pixel of the editor's view, kept well inside int.
    static int pixelof(float v)
    {
        // Rounding down keeps positions left of or above the text negative: -0.5 becomes -1, where
        // a plain cast would give 0.
        return int(floor(clamp(v, -1e6f, 1e6f)));
    }

    // While the button holds it, the press point is the cursor; once the
    // cursor moved an eighth of a line away, it marks the selection's end.
    void text_editor::hovering(float cx, float cy)
    {
        float k = pixelscale();
        // The qualifier is needed because this class has a method named selected, which would hide
        // the interface's variable.
        if(gui::selected != this || focused != this || !k || !curfont) return;
        // Half a glyph is taken off because draw indents the text by that much.
        int hity = pixelof(cy * k), hitx = pixelof(cx * k - curfont->defaultw / 2);
        // The larger of the two axis distances counts. With a line of 64 pixels and k 2560 the
        // threshold is 8 / 2560, about 0.003 units.
        bool dragged = max(fabs(cx - offsetx), fabs(cy - offsety)) > 0.125f * curfont->defaulth / k;
        edit->hit(hitx, hity, dragged);
    }

    void text_editor::losefocus()
    {
        if(focused == this) focused = nullptr;
    }

    bool text_editor::key(int code, bool isdown, int cooked)
    {
        if(object::key(code, isdown, cooked)) return true;
        if(focused != this) return false;
        switch(code)
        {
            case SDLK_BACKSPACE: case SDLK_DELETE:
            case SDLK_UP: case SDLK_DOWN: case SDLK_RIGHT: case SDLK_LEFT:
            case SDLK_HOME: case SDLK_END: case SDLK_PAGEUP: case SDLK_PAGEDOWN:
            // The keys in this group reach the editor whether or not they carry a cooked
            // character.
            case -4: case -5:
                break;
            case SDLK_TAB: case SDLK_RETURN:
                // Without a cooked character the key is swallowed. With one it ends a one-line
                // editor's focus, and in a larger editor it goes on as input.
                if(!cooked) return true;
                if(edit->maxy == 1)
                {
                    losefocus();
                    return true;
                }
                break;
            case SDLK_KP_ENTER:
                if(cooked && edit->maxy == 1) losefocus();
                return true;
            case SDLK_ESCAPE:
                if(cooked) losefocus();
                return true;
            default:
                // Answering false leaves the key to others, as for keys that type no character.
                if(!cooked || code < 32) return false;
                // A refused character is still swallowed, so a letter typed into a digits-only
                // field does nothing elsewhere. Values above 255 are refused first because strchr
                // compares single chars. A cooked 0, which would match the filter's terminator,
                // was turned away above.
                if(keyfilter && (cooked > 255 || !strchr(keyfilter, cooked))) return true;
                break;
        }
        // Releases are claimed like presses, but only presses act on the editor.
        if(isdown) edit->key(code, cooked);
        return true;
    }

    // A field writes its text to its variable (and queues its onchange)
    // only when the text changed since it last wrote it.
    void text_editor::handle_focus(bool focus)
    {
        if(focus || !fieldmode) return;
        const char *line = edit->currentline().str();
        // Before the first commit fieldval is null, so the first loss of focus always writes.
        if(fieldval && !strcmp(fieldval, line)) return;
        delete[] fieldval;
        fieldval = newstring(line);
        var::cvar *v = fieldvariable(name);
        if(v) v->set(fieldval, true);
        // Queued because this runs inside draw, where a script that changed the widgets would
        // disturb the walk.
        runlater(onchange);
    }

    void text_editor::draw(float sx, float sy)
    {
        if(fieldmode)
        {
            bool focus = focused == this;
            if(focus != wasfocused)
            {
                handle_focus(focus);
                wasfocused = focus;
            }
        }
        float k = drawscale(scale);
        if(k > 0)
        {
            glPushMatrix();
            glTranslatef(sx, sy, 0);
            glScalef(k, k, 1);
            // A factor above 0 also proves that curfont is set, since drawscale gives 0 without a
            // font.
            edit->draw(curfont->defaultw / 2, 0, 0xFFFFFF, focused == this);
            glColor3f(1, 1, 1);
            glPopMatrix();
        }
        object::draw(sx, sy);
    }

    // The editor's pixel area plus one glyph width, in interface units.
    void text_editor::layout()
    {
        object::layout();
        float k = drawscale(scale);
        if(!(k > 0)) return;
        // A wrapped one-line editor grows with its text, so its height is measured again before it
        // is used below.
        if(edit->linewrap && edit->maxy == 1)
        {
            int tw, th;
            text_bounds(edit->currentline().str(), tw, th, edit->pixelwidth);
            edit->pixelheight = th;
        }
        w = max(w, k * (curfont->defaultw + edit->pixelwidth));
        h = max(h, k * edit->pixelheight);
    }
}
