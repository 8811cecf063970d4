// The text editor: lines, cursor and selection, keys, mouse hits, copy and
// paste, files under the home directory, drawing, and the two registries.
#include "textedit.h"
#include "cube.h"
#include "glcaps.h"
#include "rendertext.h"
#include "replacefile.h"
#include "safename.h"
#include "uitree.h"

#include "SDL.h"

// Editing works on an array of lines with a cursor (cx, cy) and an optional mark (mx, my); the
// text between the two is the selection. Key handling and mouse hits may leave these positions out
// of range, and currentline() and region() pull them back before the text is touched. Typing and
// pasting first delete the selection and then apply the limits maxx and maxy. Drawing clamps the
// cursor, scrolls it into view, and paints the selection under the text, measuring with the same
// font functions that mouse hits use. The registries find editors by name and keep the focused one
// at the end of their array.
editorlist uieditors, scripteditors;

editor *pastebuffer()
{
    // Created on first use. Without focus it goes to the front of the list, so it does not take
    // the last place from the focused editor.
    return scripteditors.use("#pastebuffer", EDITORFOREVER, false);
}

// ---------------------------------------------------------------------------
// Lines

void editline::clear()
{
    DELETEA(text);
    len = maxlen = 0;
}

// Makes room for total characters and a terminator, keeping the text; returns true only when it
// reallocated. The size is rounded up to the next multiple of CHUNKSIZE strictly above total, so
// an exact multiple gains a whole further chunk and the terminator still fits.
bool editline::grow(int total)
{
    if(total < 0) total = 0;
    if(maxlen > total) return false;
    int size = total + CHUNKSIZE - total % CHUNKSIZE;
    char *buf = new char[size];
    if(len > 0) memcpy(buf, text, len);
    // A line without a buffer becomes a valid empty string here, so callers may move the
    // terminator right after growing.
    buf[max(len, 0)] = '\0';
    delete[] text;
    text = buf;
    maxlen = size;
    return true;
}

// The characters of str that an operation takes: all of them for a count
// below 0 (or for none, where noneisall), else at most count (str need not
// be terminated within them).
static int takecount(const char *str, int count, bool noneisall)
{
    if(count < 0 || (noneisall && count == 0)) return (int)strlen(str);
    return (int)strnlen(str, count);
}

void editline::set(const char *str, int count)
{
    if(!str) str = "";
    count = takecount(str, count, false);
    grow(count);
    // The source may lie inside this line's own text: it is then no longer than len, so grow()
    // kept the buffer, and memmove copes with the overlap.
    memmove(text, str, count);
    text[count] = '\0';
    len = count;
}

void editline::append(const char *str, int count)
{
    if(!str) str = "";
    count = takecount(str, count, false);
    grow(len + count);
    memmove(text + len, str, count);
    len += count;
    text[len] = '\0';
}

// Unlike set() and append(), a count of 0 here means the whole string, so a caller with nothing to
// insert has to return before calling.
void editline::insert(const char *str, int pos, int count)
{
    if(!str) str = "";
    count = takecount(str, count, true);
    pos = clamp(pos, 0, len);
    grow(len + count);
    // One byte more than the tail is moved, to take the terminator along: inserting "XY" at 1 in
    // "abc" moves 3 bytes from 1 to 3 and gives "aXYbc".
    memmove(text + pos + count, text + pos, len - pos + 1);
    memmove(text + pos, str, count);
    len += count;
}

void editline::del(int pos, int count)
{
    if(!text) return;
    pos = clamp(pos, 0, len);
    count = clamp(count, 0, len - pos);
    memmove(text + pos, text + pos + count, len - pos - count + 1);
    len -= count;
}

void editline::chop(int n)
{
    if(!text) return;
    len = clamp(n, 0, len);
    text[len] = '\0';
}

// A line of any length is read whole, and a last line without its line end
// is still a line.
bool editline::read(stream *f)
{
    set("");
    for(;;)
    {
        // At least CHUNKSIZE bytes are free on each pass, so a long line arrives in pieces that
        // are appended until one ends in a newline.
        grow(len + CHUNKSIZE);
        // At the end of the file, text gathered so far counts as a last line; with none there is
        // no line to report.
        if(!f->getline(text + len, maxlen - len)) return len > 0;
        len += (int)strlen(text + len);
        if(len > 0 && text[len - 1] == '\n')
        {
            text[--len] = '\0';
            return true;
        }
    }
}

void editline::combinelines(const vector<editline> &lines)
{
    set("");
    loopv(lines)
    {
        // The newline goes before each line but the first, so the result has none at its end.
        if(i) append("\n");
        append(lines[i].str());
    }
}

// ---------------------------------------------------------------------------
// Editors

editor::editor(const char *name, int mode, const char *initval, bool password)
    : mode(mode), active(true), rendered(false), name(newstring(name ? name : "")), filename(nullptr),
      cx(0), cy(0), mx(-1), my(0), maxx(-1), maxy(-1), scrolly(0), linewrap(false), pixelwidth(-1), pixelheight(-1),
      password(password), holders(0)
{
    // There is one line even without initial text, since the cursor needs a line to stand on. The
    // -1 values above mean no mark for mx and no limit for maxx and maxy.
    lines.add(editline(initval ? initval : ""));
}

editor::~editor()
{
    delete[] name;
    delete[] filename;
    loopv(lines) lines[i].clear();
}

// With null the line array stays empty, ready for load() and copyselectionto() to fill; both add
// an empty line if nothing came.
void editor::clear(const char *init)
{
    cx = cy = 0;
    mark(false);
    loopv(lines) lines[i].clear();
    lines.setsize(0);
    if(init) lines.add(editline(init));
}

// The system name of a text file: the home directory and the name, which
// must stay inside it and fit.
static bool homefile(const char *name, char *full)
{
    if(!saferelativename(name) || strlen(homedir) + strlen(name) >= MAXSTRLEN) return false;
    formatstring(full)("%s%s", homedir, name);
    return true;
}

bool editor::setfile(const char *fname)
{
    if(!fname)
    {
        DELETEA(filename);
        return true;
    }
    string full;
    // The length is judged before normalising, which would cut a long name.
    bool fits = strlen(fname) < MAXSTRLEN && homefile(fname, full);
    const char *normal = fits ? path(fname, true) : fname;
    // The name is checked again in its normalised form, because that is the form stored and later
    // opened. A refused name leaves the previous one in place.
    if(!fits || !homefile(normal, full))
    {
        conoutf(CON_ERROR, "text file \"%.64s\" refused: text files are named inside the home directory", fname);
        return false;
    }
    delete[] filename;
    filename = newstring(normal);
    return true;
}

void editor::load()
{
    if(!filename) return;
    clear(nullptr);
    string full;
    stream *f = homefile(filename, full) ? openrawfile(full, "r") : nullptr;
    if(f)
    {
        editline l;
        // The limit is tested before reading, so no line is read that would then have no place in
        // the array.
        while((maxy < 0 || lines.length() < maxy) && l.read(f))
        {
            lines.add(l);
            // l starts over as a fresh line instead of being cleared, because clearing would free
            // the text just handed to the array.
            l = editline();
        }
        l.clear();
        delete f;
    }
    if(lines.empty()) lines.add(editline(""));
}

// The file is replaced whole, so a failed write leaves the old one.
void editor::save()
{
    string full;
    if(!filename || !homefile(filename, full)) return;
    filereplacement out;
    stream *f = out.begin(findfile(filename, "w"), "w");
    // Nothing has been written at this point, so giving up here loses only the save.
    if(!f) return;
    loopv(lines) f->putline(lines[i].str());
    out.finish();
}

void editor::mark(bool enable)
{
    // A negative mx alone says that there is no mark; my has no meaning then.
    mx = enable ? cx : -1;
    my = cy;
}

void editor::selectall()
{
    cx = cy = 0;
    // The mark is put beyond any text, and region() later brings it back to the end of the last
    // line.
    mx = my = INT_MAX;
}

// Clamps the cursor into the text and returns its line, adding one if there is none. The reference
// is good only until the line array changes.
editline &editor::currentline()
{
    if(lines.empty()) lines.add(editline(""));
    cy = clamp(cy, 0, lines.length() - 1);
    cx = clamp(cx, 0, lines[cy].len);
    return lines[cy];
}

// Gives the selection with its start before its end, whichever side the cursor is on, and returns
// whether it holds anything. Cursor and mark are clamped in place, so the results can index lines
// directly even when this returns false.
bool editor::region(int &sx, int &sy, int &ex, int &ey)
{
    currentline();
    sx = ex = cx;
    sy = ey = cy;
    if(mx >= 0)
    {
        // The line is clamped first because the column limit is that line's length.
        my = clamp(my, 0, lines.length() - 1);
        mx = min(mx, lines[my].len);
        sx = mx;
        sy = my;
    }
    if(sy > ey || (sy == ey && sx > ex))
    {
        swap(sx, ex);
        swap(sy, ey);
    }
    return sx != ex || sy != ey;
}

bool editor::region()
{
    int sx, sy, ex, ey;
    return region(sx, sy, ex, ey);
}

void editor::removelines(int start, int count)
{
    start = clamp(start, 0, lines.length());
    count = clamp(count, 0, lines.length() - start);
    // Removing an entry from the array does not free its text, so each line is cleared beforehand.
    loopi(count) lines[start + i].clear();
    lines.remove(start, count);
}

void editor::del()
{
    int sx, sy, ex, ey;
    if(!region(sx, sy, ex, ey))
    {
        mark(false);
        return;
    }
    if(sy == ey)
    {
        if(sx == 0 && ex == lines[ey].len) removelines(sy, 1);
        else lines[sy].del(sx, ex - sx);
    }
    else
    {
        if(ey > sy + 1)
        {
            removelines(sy + 1, ey - (sy + 1));
            ey = sy + 1;
        }
        // The end line is dealt with before the start line, since removing the start line first
        // would shift the index of the end line.
        if(ex == lines[ey].len) removelines(ey, 1);
        else lines[ey].del(0, ex);
        if(sx == 0) removelines(sy, 1);
        else lines[sy].chop(sx);
    }
    if(lines.empty()) lines.add(editline(""));
    mark(false);
    cx = sx;
    // The line at sy may have been removed, so cy can be one past the end until currentline()
    // clamps it.
    cy = sy;
}

void editor::insert(char ch)
{
    del();
    editline &current = currentline();
    if(ch == '\n')
    {
        if(maxy < 0 || cy < maxy - 1)
        {
            // The new line copies the text after the cursor before chop() cuts it off. Inserting
            // into the array may move its entries, so current is not used afterwards.
            editline newline(current.str() + cx);
            current.chop(cx);
            cy = min(lines.length(), cy + 1);
            lines.insert(cy, newline);
        }
        else current.chop(cx);
        cx = 0;
        return;
    }
    // A full line takes nothing more, wherever the cursor is.
    if(maxx >= 0 && current.len >= maxx) return;
    // The count must be given: ch is a single character without a terminator behind it.
    current.insert(&ch, cx, 1);
    cx++;
}

void editor::insert(const char *s)
{
    while(*s) insert(*s++);
}

// The pasted text goes in at the cursor: the cursor line's head, the first
// pasted line, the pasted lines between (as far as maxy allows), and the
// last pasted line followed by the cursor line's tail. Pasted text is cut to
// maxx; text already there is never cut.
void editor::pastelines(editor *b)
{
    editline &current = currentline();
    // The tail is set aside first and joined to the last pasted line at the end. Pasting "1", "2"
    // into "abXY" at column 2 gives "ab1" and "2XY", with the cursor at column 1 of the second
    // line.
    editline tail(current.str() + cx);
    current.chop(cx);
    int room = maxx >= 0 ? max(maxx - current.len, 0) : -1;
    if(room) current.append(b->lines[0].str(), room);
    for(int i = 1; i < b->lines.length() && (maxy < 0 || lines.length() < maxy); i++)
    {
        editline &l = lines.insert(++cy, editline());
        l.set(b->lines[i].str(), maxx >= 0 ? min(maxx, b->lines[i].len) : -1);
    }
    // The line is looked up anew, as the insertions may have moved the array and left current
    // dangling. If no line was added, this is the cursor line itself and the tail returns to it.
    editline &last = lines[cy];
    cx = last.len;
    last.append(tail.str());
    tail.clear();
}

void editor::insertallfrom(editor *b)
{
    if(!b || b == this) return;
    del();
    editline &current = currentline();
    if(b->lines.length() == 1 || maxy == 1)
    {
        int count = b->lines.empty() ? 0 : b->lines[0].len;
        if(maxx >= 0) count = min(count, maxx - current.len);
        // Returning here also keeps a count of 0 away from insert(), which would take it as the
        // whole string.
        if(count <= 0) return;
        current.insert(b->lines[0].str(), cx, count);
        cx += count;
        return;
    }
    if(b->lines.length() > 1) pastelines(b);
}

void editor::copyselectionto(editor *b)
{
    if(!b || b == this) return;
    b->clear(nullptr);
    int sx, sy, ex, ey;
    // The result is not needed: with an empty selection start and end coincide, and the loop
    // copies one empty line.
    region(sx, sy, ex, ey);
    for(int y = sy; y <= ey; y++)
    {
        if(b->maxy >= 0 && b->lines.length() >= b->maxy) break;
        const editline &l = lines[y];
        int from = y == sy ? sx : 0, to = y == ey ? ex : l.len;
        b->lines.add(editline()).set(l.str() + from, to - from);
    }
    if(b->lines.empty()) b->lines.add(editline(""));
}

char *editor::tostring() const
{
    int len = 0;
    loopv(lines) len += lines[i].len + 1;
    // Each line counts one extra for its newline, the last included: "ab" and "c" give "ab\nc\n",
    // 5 characters. The caller owns the string and frees it with delete[].
    char *str = newstring(len), *end = str;
    loopv(lines)
    {
        memcpy(end, lines[i].str(), lines[i].len);
        end += lines[i].len;
        *end++ = '\n';
    }
    *end = '\0';
    return str;
}

char *editor::selectiontostring()
{
    int sx, sy, ex, ey;
    // Even an empty selection yields an allocated string, so the caller can release the result the
    // same way in both cases.
    if(!region(sx, sy, ex, ey)) return newstring("");
    vector<char> buf;
    for(int y = sy; y <= ey; y++)
    {
        const editline &l = lines[y];
        int from = y == sy ? sx : 0, to = y == ey ? ex : l.len;
        buf.put(l.str() + from, to - from);
        buf.add('\n');
    }
    return newstring(buf.getbuf(), buf.length());
}

// ---------------------------------------------------------------------------
// Keys

// Backspace and Delete take a selection whole and nothing else; false
// when there is none (and the mark goes).
bool editor::delselection()
{
    if(region())
    {
        del();
        return true;
    }
    mark(false);
    return false;
}

// Without a selection, the character before the cursor, or the line end
// before it.
void editor::backspace()
{
    if(delselection()) return;
    editline &current = currentline();
    if(cx > 0)
    {
        current.del(cx - 1, 1);
        cx--;
    }
    else if(cy > 0)
    {
        editline &prev = lines[cy - 1];
        // The cursor takes the old end of the previous line, so its length is read before the text
        // is joined on.
        cx = prev.len;
        prev.append(current.str());
        // The index passed is the old cy; the decrement then puts the cursor on the joined line.
        removelines(cy--, 1);
    }
}

// Without a selection, the character at the cursor, or the line end after
// it.
void editor::deletechar()
{
    if(delselection()) return;
    editline &current = currentline();
    if(cx < current.len) current.del(cx, 1);
    else if(cy < lines.length() - 1)
    {
        current.append(lines[cy + 1].str());
        removelines(cy + 1, 1);
    }
}

// Up (dir -1) or down a visual row: within a wrapped line first.
void editor::moveline(int dir)
{
    editline &current = currentline();
    if(linewrap && curfont)
    {
        int x, y;
        if(dir < 0)
        {
            // A position at the first character of a wrapped word is reported at the end of the
            // row above, before the wrap takes effect. Measuring one index further gives the row
            // the character is really drawn in.
            text_pos(current.str(), cx + 1, x, y, pixelwidth);
            if(y > 0)
            {
                cx = text_visible(current.str(), x, y - curfont->defaulth, pixelwidth);
                return;
            }
        }
        else
        {
            int width, height;
            text_pos(current.str(), cx, x, y, pixelwidth);
            text_bounds(current.str(), width, height, pixelwidth);
            y += curfont->defaulth;
            // height counts whole rows: with a row height of 64 and three rows it is 192, so from
            // the row at 64 the cursor stays in the line (128 < 192), while from the row at 128 it
            // goes on to the next line.
            if(y < height)
            {
                cx = text_visible(current.str(), x, y, pixelwidth);
                return;
            }
        }
    }
    // The result may be outside the text; the next currentline() clamps it.
    cy += dir;
}

void editor::key(int code, int cooked)
{
    // The cursor is clamped before it moves, so that no move overflows.
    currentline();
    // A page is the number of whole rows that fit, such as 480 / 64 = 7, and 0 without a font. It
    // is then applied to text lines, not to wrapped rows.
    int page = curfont && curfont->defaulth > 0 ? max(pixelheight, 0) / curfont->defaulth : 0;
    switch(code)
    {
        case SDLK_RETURN: insert('\n'); break;
        case SDLK_BACKSPACE: backspace(); break;
        case SDLK_DELETE: deletechar(); break;
        case SDLK_UP: moveline(-1); break;
        case SDLK_DOWN: moveline(1); break;
        // These two codes step by whole text lines, passing over the wrapped rows that moveline()
        // would visit.
        case -4: cy--; break;
        case -5: cy++; break;
        case SDLK_RIGHT: cx++; break;
        case SDLK_LEFT: cx--; break;
        case SDLK_HOME: cx = cy = 0; break;
        case SDLK_END: cx = cy = INT_MAX; break;
        case SDLK_PAGEUP: cy -= page; break;
        case SDLK_PAGEDOWN: cy += page; break;
        // Shift is listed so that it never reaches the default case, where its cooked value could
        // be inserted.
        case SDLK_RSHIFT: case SDLK_LSHIFT: break;
        default:
            // Only characters the font lays out go into the text.
            if(cooked == '\t' || (cooked >= ' ' && cooked < 127)) insert(char(cooked));
            break;
    }
}

// ---------------------------------------------------------------------------
// Mouse and drawing

int editor::wrapheight(const editline &l, int maxwidth) const
{
    int width, height;
    text_bounds(l.str(), width, height, maxwidth);
    return height;
}

// Walks the shown lines from scrolly, adding up their heights, until one contains hity. A line
// that does not fit whole is not drawn and so cannot be hit; then cursor and mark stay as they
// were.
void editor::hit(int hitx, int hity, bool dragged)
{
    if(!curfont) return;
    int maxwidth = linewrap ? pixelwidth : -1, h = 0;
    for(int i = max(scrolly, 0); i < lines.length(); i++)
    {
        int height = wrapheight(lines[i], maxwidth);
        if(h + height > pixelheight) return;
        if(hity >= h && hity <= h + height)
        {
            int x = text_visible(lines[i].str(), hitx, hity - h, maxwidth);
            if(dragged)
            {
                // Dragging moves the mark and leaves the cursor where it was, so the selection
                // spans the two.
                mx = x;
                my = i;
            }
            else
            {
                cx = x;
                cy = i;
            }
            return;
        }
        h += height;
    }
}

// The cursor line stays in view: above the first line shown it becomes the
// first, below the last the first moves down until it fits.
void editor::scrolltocursor(int maxwidth)
{
    // cy must already be clamped, as lines[cy] is measured below; draw() calls currentline() first
    // for this.
    if(cy < scrolly)
    {
        scrolly = cy;
        return;
    }
    if(scrolly < 0) scrolly = 0;
    int h = 0;
    for(int i = cy; i >= scrolly; i--)
    {
        h += wrapheight(lines[i], maxwidth);
        if(h > pixelheight)
        {
            // Line i is the first that no longer fits, counting up from the cursor. With a height
            // of 200 and lines of 64, the fourth makes 256, so scrolly becomes cy - 2 and three
            // lines show.
            scrolly = i + 1;
            return;
        }
    }
}

static void drawrect(float x1, float y1, float x2, float y2)
{
    glVertex2f(x1, y1);
    glVertex2f(x2, y1);
    glVertex2f(x2, y2);
    glVertex2f(x1, y2);
}

// Relies on draw() having checked curfont and on scrolltocursor() having made scrolly
// non-negative.
void editor::drawselection(int x, int y, int maxwidth)
{
    int sx, sy, ex, ey;
    if(!region(sx, sy, ex, ey)) return;
    const int fh = curfont->defaulth;
    int psx, psy, pex, pey;
    text_pos(lines[sy].str(), sx, psx, psy, maxwidth);
    text_pos(lines[ey].str(), ex, pex, pey, maxwidth);
    int last = lines.length(), h = 0;
    for(int i = scrolly; i < lines.length(); i++)
    {
        int height = wrapheight(lines[i], maxwidth);
        if(h + height > pixelheight)
        {
            last = i;
            break;
        }
        // text_pos() measured from the top of each line, so the heights of the shown lines above
        // are added to make the positions relative to the editor.
        if(i == sy) psy += h;
        if(i == ey)
        {
            pey += h;
            break;
        }
        h += height;
    }
    // last now names the last line that is shown whole, whether the loop stopped at a line that
    // did not fit or not.
    last--;
    if(ey < scrolly || sy > last) return;
    // Parts of the selection outside the view are cut off: a start above it moves to the top left
    // corner, an end below it to the right edge of the bottom row.
    if(sy < scrolly) psx = psy = 0;
    if(ey > last)
    {
        pex = pixelwidth;
        pey = pixelheight - fh;
    }
    gui::untextured(true);
    glColor3ub(160, 128, 128);
    glBegin(GL_QUADS);
    if(psy == pey) drawrect(x + psx, y + psy, x + pex, y + pey + fh);
    else
    {
        drawrect(x + psx, y + psy, x + pixelwidth, y + psy + fh);
        // The full-width block between the first and last row is needed only if they are not
        // adjacent: with rows of 64, positions 0 and 64 leave nothing between them.
        if(pey - psy > fh) drawrect(x, y + psy + fh, x + pixelwidth, y + pey);
        drawrect(x, y + pey, x + pex, y + pey + fh);
    }
    glEnd();
    gui::untextured(false);
}

void editor::draw(int x, int y, int color, bool hit)
{
    if(!curfont) return;
    int maxwidth = linewrap ? pixelwidth : -1;
    const int fh = curfont->defaulth, fw = curfont->defaultw;
    currentline();
    scrolltocursor(maxwidth);
    // Drawn before the text so that the glyphs lie on top of it.
    drawselection(x, y, maxwidth);
    int h = 0;
    for(int i = max(scrolly, 0); i < lines.length(); i++)
    {
        const editline &l = lines[i];
        int height = wrapheight(l, maxwidth);
        if(h + height > pixelheight) break;
        char *stars = password ? newstring(l.len) : nullptr;
        if(stars)
        {
            // One star stands for each byte, so the cursor index cx stays valid in the
            // replacement.
            memset(stars, '*', l.len);
            stars[l.len] = '\0';
        }
        // The colour is packed as red, green and blue from the high byte down: 0xFF8000 gives 255,
        // 128, 0.
        draw_text(stars ? stars : l.str(), x, y + h, color >> 16, (color >> 8) & 0xFF, color & 0xFF, 255,
                  hit && i == cy ? cx : -1, maxwidth);
        delete[] stars;
        if(linewrap && height > fh)
        {
            gui::untextured(true);
            glColor3ub(128, 160, 128);
            glBegin(GL_QUADS);
            // A narrow bar to the left of the second and later rows marks them as the continuation
            // of a wrapped line.
            drawrect(x - fw / 2, y + h + fh, x, y + h + height);
            glEnd();
            gui::untextured(false);
        }
        h += height;
    }
}

// ---------------------------------------------------------------------------
// Registries

editor *editorlist::find(const char *name) const
{
    loopv(editors) if(!strcmp(editors[i]->name, name)) return editors[i];
    return nullptr;
}

// An existing editor is only reactivated and, if asked, focused; mode, initval and password apply
// just when a new one is made.
editor *editorlist::use(const char *name, int mode, bool focus, const char *initval, bool password)
{
    if(!name) name = "";
    editor *e = find(name);
    if(e)
    {
        if(focus) this->focus(e);
        e->active = true;
        return e;
    }
    e = new editor(name, mode, initval, password);
    if(focus) editors.add(e);
    else editors.insert(0, e);
    return e;
}

void editorlist::focus(editor *e)
{
    int i = editors.find(e);
    if(i < 0) return;
    editors.remove(i);
    // Being last is what marks an editor as focused, so it is taken out and added again at the
    // end.
    editors.add(e);
}

// The list owns its editors: one found here is deleted and pointers to it become invalid, while
// one not in the list is left alone.
void editorlist::remove(editor *e)
{
    int i = editors.find(e);
    if(i < 0) return;
    editors.remove(i);
    delete e;
}
