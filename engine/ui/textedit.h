// A small multi-line text editor that is no widget: lines of text, a cursor,
// an optional selection mark, limits on line length and line count, a scroll
// position and a view sized in pixels of the current font. It takes keys and
// mouse hits, copies, pastes and deletes, loads and saves files under the
// home directory, and draws itself.
//
// Editors are found by name in a registry, an ordered list whose last entry
// is the top. There are two that never see each other's editors: the one
// of the interface's text widgets and the one of the script commands.
#ifndef KORVEX_TEXTEDIT_H
#define KORVEX_TEXTEDIT_H

#include "cube.h"

enum { EDITORFOCUSED = 1, EDITORUSED, EDITORFOREVER };

// One line: a heap buffer that grows in 256-byte steps; never a newline.
// A plain record: vectors move it bytewise and it is freed by clear().
struct editline
{
    enum { CHUNKSIZE = 256 };

    char *text;
    int len, maxlen;

    editline() : text(nullptr), len(0), maxlen(0) {}
    explicit editline(const char *init) : text(nullptr), len(0), maxlen(0) { set(init); }

    bool empty() const { return len <= 0; }
    const char *str() const { return text ? text : ""; }
    void clear();
    // Room for total characters (and the terminator); the text is kept.
    bool grow(int total);
    void set(const char *str, int count = -1);
    void append(const char *str, int count = -1);
    void insert(const char *str, int pos, int count = 0);
    void del(int pos, int count);
    void chop(int n);
    // The next line of the file, whatever its length, without its line
    // end; false at the end of the file with nothing read.
    bool read(stream *f);
    // The lines joined with "\n" between them.
    void combinelines(const vector<editline> &lines);
};

struct editor
{
    int mode;
    bool active, rendered;
    char *name, *filename;
    int cx, cy;           // the cursor
    int mx, my;           // the selection mark; mx < 0 for none
    int maxx, maxy;       // characters per line, lines; -1 for no limit
    int scrolly;          // the first line shown
    bool linewrap;
    int pixelwidth, pixelheight;
    vector<editline> lines;
    bool password;
    int holders;          // widgets of the interface registry sharing it

    editor(const char *name, int mode, const char *initval, bool password = false);
    ~editor();

    void clear(const char *init = "");
    // Names the file that load and save use, relative to the home
    // directory; a name that could leave it (absolute, "..", a drive
    // letter) or that is too long is refused with a message and the file
    // name is left as it was. False when refused.
    bool setfile(const char *name);
    void load();
    void save();

    void mark(bool enable);
    void selectall();
    editline &currentline();
    bool region(int &sx, int &sy, int &ex, int &ey);
    bool region();
    void removelines(int start, int count);
    void del();
    void insert(char ch);
    void insert(const char *s);
    void insertallfrom(editor *b);
    void copyselectionto(editor *b);
    char *tostring() const;
    char *selectiontostring();

    void key(int code, int cooked);
    void hit(int hitx, int hity, bool dragged);
    void draw(int x, int y, int color, bool hit);

private:
    editor(const editor &);
    editor &operator=(const editor &);
    void scrolltocursor(int maxwidth);
    void drawselection(int x, int y, int maxwidth);
    int wrapheight(const editline &l, int maxwidth) const;
    void moveline(int dir);
    bool delselection();
    void backspace();
    void deletechar();
    void pastelines(editor *b);
};

struct editorlist
{
    vector<editor *> editors;

    ~editorlist() { clear(); }
    // The editor of that name (active again; with focus moved to the top),
    // else a new one, on top with focus or at the bottom without. mode,
    // initval and password count only for a new one.
    editor *use(const char *name, int mode, bool focus, const char *initval = nullptr, bool password = false);
    void focus(editor *e);
    // Takes the editor out and frees it; nothing when it is not listed.
    void remove(editor *e);
    editor *top() const { return editors.empty() ? nullptr : editors[editors.length() - 1]; }
    editor *find(const char *name) const;
    void clear() { editors.deletecontents(); }
};

// The registry of the interface's text widgets, and that of the script
// commands (with their paste buffer, "#pastebuffer").
extern editorlist uieditors, scripteditors;
editor *pastebuffer();

#endif
