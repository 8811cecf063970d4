// What scripts build: windows opened, hidden and rebuilt by name, and one
// constructor per widget kind. Function arguments arrive as registry
// references of whatever value the script passed (0 or below for none);
// every operation takes them over and releases them.
//
// A constructor attaches its widget to the widget under construction (the
// top of the build stack) and then runs the children function with the new
// widget on top. Outside a build a widget could never show and would never
// be freed, so none is made. Windows cannot be opened, hidden or rebuilt
// while a build or a walk of the tree runs (a children function, a
// condition): those calls answer false.
#ifndef KORVEX_UIBUILD_H
#define KORVEX_UIBUILD_H

#include "cube.h"

namespace gui
{
    bool showui(const char *name, int contents, int onhide, bool nofocus);
    bool replaceui(const char *window, const char *tag, int contents);
    // Alignment -1, 0 or 1 on each axis (beyond counts as the nearest).
    void uialign(int h, int v);
    void uiclamp(bool left, bool right, bool bottom, bool top);

    void makewindowmover(int children);
    void maketag(const char *name, int children);
    void makelist(bool horizontal, float space, int children);
    void maketable(int columns, float space, int children);
    void makespacer(float spacew, float spaceh, int children);
    void makefiller(float minw, float minh, int children);
    void makeclipper(float clipw, float cliph, int children);
    void makescroller(float clipw, float cliph, int children);
    void makescrollbar(bool horizontal, float arrowsize, float arrowspeed, int children);
    void makescrollbutton(int children);
    // A slider for an integer variable; one that does not exist is made as
    // a script variable of value min. Refused with a message for a variable
    // of another type or a read-only one, and for a range without steps.
    void makeslider(bool horizontal, const char *var, int min, int max, int children);
    void makesliderbutton(int children);
    void makeoffsetter(float offsetx, float offsety, int children);
    void makebutton(int onselect, int children);
    void makeconditional(int cond, int children);
    void makeconditionalbutton(int cond, int onselect, int children);
    void maketoggle(int cond, int onselect, float split, int children);

    void makeimage(const char *path, float minw, float minh, int children);
    void makestretchedimage(const char *path, float minw, float minh, int children);
    // Crop values and the border are texts: a number, read as pixels of
    // the texture when the text holds a "p", else as a fraction of it.
    void makecroppedimage(const char *path, float minw, float minh, const char *cropx, const char *cropy,
                          const char *cropw, const char *croph, int children);
    void makeborderedimage(const char *path, const char *texborder, float screenborder, int children);
    void altimage(const char *path);
    void makeslotviewer(int slotnum, float minw, float minh, int children);
    void makecolor(bool modulate, const vec4 &color, float minw, float minh, int children);
    // The label's number (from 1), or 0 when none was made.
    int makelabel(const char *text, float scale, const vec &color, int children);
    void setlabel(int number, const char *text);
    void makevarlabel(const char *var, float scale, const vec &color, int children);
    // A text area over the interface's editor of that name: length is the
    // width in characters (below 0: wrapping at that width), height the
    // lines shown (0 or below: one line).
    void maketexteditor(const char *name, int length, int height, float scale, const char *initval, bool keep,
                        const char *filter, int children);
    // A one-line field over a string variable, made as "" when it does not
    // exist; refused with a message for any other kind of variable or a
    // read-only one. A password field's variable is never saved.
    void makefield(const char *var, int length, int onchange, float scale, const char *filter, bool password,
                   int children);

    // The pending changes, in list order.
    int numchanges();
    const char *changedesc(int i);
    void applychanges();
}

#endif
