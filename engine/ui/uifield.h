// The text widget: a text area over a named editor of the interface's
// registry, or a one-line field bound to a string engine variable, which it
// sets when it loses the keyboard focus. Widgets that name the same editor
// share it; the last one to go frees it, unless it was made to stay.
#ifndef KORVEX_UIFIELD_H
#define KORVEX_UIFIELD_H

#include "uitree.h"

struct editor;

namespace gui
{
    struct text_editor : object
    {
        char *name;         // the editor's name; a field's variable too
        float scale, offsetx, offsety;
        editor *edit;
        char *keyfilter;    // the characters that may be typed, or null
        char *fieldval;     // what the field last wrote to its variable
        bool fieldmode, wasfocused;
        int onchange;

        // Holds edit until it is destroyed.
        text_editor(const char *name, editor *edit, float scale, const char *keyfilter, bool fieldmode, int onchange);
        ~text_editor();

        object *target(float cx, float cy);
        bool key(int code, bool isdown, int cooked);
        void draw(float sx, float sy);
        object *hover(float cx, float cy);
        void hovering(float cx, float cy);
        object *select(float cx, float cy);
        void selected(float cx, float cy);
        void layout();
        // Gaining the focus does nothing; losing it commits a field.
        void handle_focus(bool focus);

    private:
        float pixelscale() const;
        void losefocus();
    };

    // The writable string variable a field may commit to, or null.
    var::cvar *fieldvariable(const char *name);
}

#endif
