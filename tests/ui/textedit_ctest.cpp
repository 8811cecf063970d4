// The text editor: its key table, the line limit, deleting a selection
// (with Backspace and Delete too), selections as text, copy and paste,
// mouse hits, wrapped lines, files under the home directory, and the
// script commands over their own registry.
#include "uitest.h"
#include "stdoutcapture.h"
#include "textedit.h"

#include "SDL.h"

namespace
{
    struct TextEdit : uitest::Interface
    {
        std::vector<std::string> text(const editor &e)
        {
            std::vector<std::string> lines;
            loopv(e.lines) lines.push_back(e.lines[i].str());
            return lines;
        }

        void fill(editor &e, const std::vector<std::string> &lines)
        {
            e.clear(nullptr);
            for(const std::string &l : lines) e.lines.add(editline(l.c_str()));
        }

        void type(editor &e, const char *s)
        {
            for(; *s; s++) e.key(*s, *s);
        }
    };

    typedef std::vector<std::string> lines;
}

TEST_F(TextEdit, TheKeyTableMovesTheCursorAndTypes)
{
    editor e("e", EDITORUSED, "");
    type(e, "abc");
    e.key(SDLK_RETURN, 13);
    type(e, "de");
    EXPECT_EQ(text(e), (lines { "abc", "de" }));
    EXPECT_EQ(e.cx, 2);
    EXPECT_EQ(e.cy, 1);
    e.key(SDLK_UP, 0);
    EXPECT_EQ(e.cy, 0);
    e.key(SDLK_HOME, 0);
    EXPECT_EQ(e.cx, 0);
    e.key(SDLK_LEFT, 0);
    e.currentline();
    EXPECT_EQ(e.cx, 0) << "clamped at the start";
    e.key(SDLK_END, 0);
    e.currentline();
    EXPECT_EQ(e.cy, 1);
    EXPECT_EQ(e.cx, 2);
    e.key(SDLK_BACKSPACE, 8);
    e.key(SDLK_HOME, 0);
    e.key(SDLK_DELETE, 127);
    EXPECT_EQ(text(e), (lines { "bc", "d" }));
    // Backspace at a line's start joins it to the line above.
    e.cx = 0;
    e.cy = 1;
    e.key(SDLK_BACKSPACE, 8);
    EXPECT_EQ(text(e), (lines { "bcd" }));
    EXPECT_EQ(e.cx, 2);
    // Shift, and characters the font does not lay out, type nothing.
    e.key(SDLK_LSHIFT, 0);
    e.key(SDLK_F1, 0);
    e.key('x', 7);
    EXPECT_EQ(text(e), (lines { "bcd" }));
    // The wheel moves lines; page keys move a view's height.
    fill(e, { "1", "2", "3", "4", "5", "6" });
    e.pixelheight = 3 * curfont->defaulth;
    e.cy = 0;
    e.key(SDLK_PAGEDOWN, 0);
    EXPECT_EQ(e.cy, 3);
    e.key(-5, 0);
    EXPECT_EQ(e.cy, 4);
    e.key(-4, 0);
    e.key(SDLK_PAGEUP, 0);
    EXPECT_EQ(e.cy, 0);
}

// A full line takes nothing more, wherever the cursor stands.
TEST_F(TextEdit, ALineNeverGrowsPastMaxx)
{
    editor e("e", EDITORUSED, "abcde");
    e.maxx = 5;
    e.cx = 5;
    e.insert('x');
    e.cx = 2;
    e.insert('y');
    EXPECT_EQ(text(e), (lines { "abcde" }));
    e.cx = 5;
    e.key(SDLK_BACKSPACE, 8);
    e.cx = 2;
    e.insert('y');
    EXPECT_EQ(text(e), (lines { "abycd" }));

    // Pasting into it takes only what fits.
    editor b("b", EDITORUSED, "123");
    e.cx = 5;
    e.key(SDLK_BACKSPACE, 8);
    e.key(SDLK_BACKSPACE, 8);
    e.cx = 0;
    e.insertallfrom(&b);
    EXPECT_EQ(text(e), (lines { "12aby" }));
    EXPECT_EQ(e.cx, 2);
}

TEST_F(TextEdit, AOneLineEditorKeepsOneLine)
{
    editor e("e", EDITORUSED, "abcdef");
    e.maxy = 1;
    e.cx = 3;
    e.key(SDLK_RETURN, 13);
    EXPECT_EQ(text(e), (lines { "abc" }));
    editor b("b", EDITORUSED, "");
    fill(b, { "xyz", "second" });
    e.maxx = 5;
    e.insertallfrom(&b);
    EXPECT_EQ(text(e), (lines { "xyabc" })) << "the first line only, cut to what fits";
}

TEST_F(TextEdit, DeletingASelection)
{
    editor e("e", EDITORUSED, "");
    struct { lines before; int mx, my, cx, cy; lines after; int x, y; } cases[] =
    {
        { { "abcdef" }, 0, 0, 3, 0, { "def" }, 0, 0 },
        // The whole line selected goes with its line; an editor left
        // without lines has one empty line.
        { { "abcdef" }, 0, 0, 6, 0, { "" }, 0, 0 },
        { { "one", "abcdef", "two" }, 0, 1, 6, 1, { "one", "two" }, 0, 1 },
        // From column 2 of line 0 to column 1 of line 3: the head and the
        // tail stay on lines of their own; the cursor at the start.
        { { "abcd", "efgh", "ijkl", "mnop" }, 2, 0, 1, 3, { "ab", "nop" }, 2, 0 },
        // The mark after the cursor is the same selection.
        { { "abcd", "efgh" }, 3, 1, 1, 0, { "a", "h" }, 1, 0 },
    };
    for(const auto &c : cases)
    {
        fill(e, c.before);
        e.mx = c.mx;
        e.my = c.my;
        e.cx = c.cx;
        e.cy = c.cy;
        e.del();
        EXPECT_EQ(text(e), c.after);
        EXPECT_EQ(e.cx, c.x);
        EXPECT_EQ(e.cy, c.y);
        EXPECT_LT(e.mx, 0);
    }
}

// Backspace and Delete with a selection delete the selection and nothing
// else.
TEST_F(TextEdit, BackspaceAndDeleteTakeOnlyTheSelection)
{
    editor e("e", EDITORUSED, "abcdef");
    for(int code : { SDLK_BACKSPACE, SDLK_DELETE })
    {
        fill(e, { "abcdef" });
        e.mx = 2;
        e.my = 0;
        e.cx = 4;
        e.cy = 0;
        e.key(code, code);
        EXPECT_EQ(text(e), (lines { "abef" })) << code;
        EXPECT_EQ(e.cx, 2);
    }
    // Without one they take one character.
    e.key(SDLK_BACKSPACE, 8);
    e.key(SDLK_DELETE, 127);
    EXPECT_EQ(text(e), (lines { "af" }));
}

TEST_F(TextEdit, SelectionsAsTextAndCopies)
{
    editor e("e", EDITORUSED, "");
    fill(e, { "abcde", "fghij", "klm" });
    e.mx = 1;
    e.my = 0;
    e.cx = 2;
    e.cy = 1;
    char *s = e.selectiontostring();
    EXPECT_STREQ(s, "bcde\nfg\n");
    delete[] s;
    s = e.tostring();
    EXPECT_STREQ(s, "abcde\nfghij\nklm\n");
    delete[] s;

    editor b("b", EDITORUSED, "old");
    b.maxy = 2;
    e.cy = 2;
    e.cx = 3;
    e.copyselectionto(&b);
    EXPECT_EQ(text(b), (lines { "bcde", "fghij" })) << "at most maxy lines";

    // Without a selection the copy is one empty line, the text nothing.
    e.mark(false);
    e.copyselectionto(&b);
    EXPECT_EQ(text(b), (lines { "" }));
    s = e.selectiontostring();
    EXPECT_STREQ(s, "");
    delete[] s;
    e.selectall();
    s = e.selectiontostring();
    EXPECT_STREQ(s, "abcde\nfghij\nklm\n");
    delete[] s;
}

// Pasted lines go in at the cursor, the cursor line's tail after them.
TEST_F(TextEdit, PastingSeveralLinesAtTheCursor)
{
    editor e("e", EDITORUSED, ""), b("b", EDITORUSED, "");
    fill(e, { "head|tail", "next" });
    fill(b, { "one", "two", "three" });
    e.cx = 5;
    e.cy = 0;
    e.insertallfrom(&b);
    EXPECT_EQ(text(e), (lines { "head|one", "two", "threetail", "next" }));
    EXPECT_EQ(e.cy, 2);
    EXPECT_EQ(e.cx, 5);

    // Within maxy the rest of the pasted lines stay out.
    fill(e, { "ab" });
    e.maxy = 2;
    e.cx = 1;
    e.cy = 0;
    e.insertallfrom(&b);
    EXPECT_EQ(text(e), (lines { "aone", "twob" }));
    e.insertallfrom(&e);
    EXPECT_EQ(text(e), (lines { "aone", "twob" })) << "an editor never pastes into itself";
}

TEST_F(TextEdit, MouseHitsPlaceTheCursorOrTheMark)
{
    editor e("e", EDITORUSED, "");
    fill(e, { "abcdef", "ghijkl", "mnopqr" });
    int fh = curfont->defaulth;
    e.pixelwidth = 100;
    e.pixelheight = 2 * fh;
    e.hit(25, fh + 5, false);
    EXPECT_EQ(e.cy, 1);
    EXPECT_EQ(e.cx, 2) << "glyphs 11 pixels apart";
    e.hit(0, 5, true);
    EXPECT_EQ(e.my, 0);
    EXPECT_EQ(e.mx, 0);
    EXPECT_EQ(e.cy, 1) << "a drag moves only the mark";
    // The third line is below the view: nothing changes.
    e.hit(25, 2 * fh + 5, false);
    EXPECT_EQ(e.cy, 1);
}

TEST_F(TextEdit, UpAndDownMoveByRowsOfAWrappedLine)
{
    editor e("e", EDITORUSED, "");
    // Eleven pixels a glyph: the wrap width 60 fits five per row.
    fill(e, { "before", "aaaaa bbbbb ccccc" });
    e.linewrap = true;
    e.pixelwidth = 60;
    e.pixelheight = 10 * curfont->defaulth;
    e.cy = 1;
    e.cx = 14;
    e.key(SDLK_UP, 0);
    EXPECT_EQ(e.cy, 1);
    EXPECT_LT(e.cx, 12) << "on the row above";
    EXPECT_GE(e.cx, 6);
    e.key(SDLK_UP, 0);
    EXPECT_EQ(e.cy, 1);
    EXPECT_LT(e.cx, 6);
    e.key(SDLK_UP, 0);
    EXPECT_EQ(e.cy, 0) << "from the first row to the line above";
    e.cy = 1;
    e.cx = 2;
    e.key(SDLK_DOWN, 0);
    EXPECT_EQ(e.cy, 1);
    EXPECT_GE(e.cx, 6);
}

TEST_F(TextEdit, FilesLoadWholeLinesAndSaveUnderTheHome)
{
    std::string longline(1000, 'x');
    testsupport::writefile(home.file("three.txt"), "one\ntwo\nthree");
    testsupport::writefile(home.file("long.txt"), "ab\n" + longline + "\ncd\n");
    editor e("e", EDITORUSED, "");
    struct { const char *file; lines expected; } cases[] =
    {
        // A last line without its line end is still a line.
        { "three.txt", { "one", "two", "three" } },
        // Long lines are never cut.
        { "long.txt", { "ab", longline, "cd" } },
        { "missing.txt", { "" } },
    };
    for(const auto &c : cases)
    {
        ASSERT_TRUE(e.setfile(c.file));
        e.load();
        EXPECT_EQ(text(e), c.expected) << c.file;
    }
    e.maxx = 3;
    ASSERT_TRUE(e.setfile("long.txt"));
    e.load();
    EXPECT_EQ(e.lines[1].len, 1000) << "the line limit applies to typing, not to what a file holds";

    fill(e, { "saved", "", "lines" });
    ASSERT_TRUE(e.setfile("sub/out.txt"));
    e.save();
    EXPECT_EQ(testsupport::readfile(home.file("sub/out.txt")), "saved\n\nlines\n");
    e.load();
    EXPECT_EQ(text(e), (lines { "saved", "", "lines" }));
}

TEST_F(TextEdit, FileNamesThatLeaveTheHomeAreRefused)
{
    editor e("e", EDITORUSED, "secret");
    ASSERT_TRUE(e.setfile("kept.txt"));
    std::string toolong(300, 'n');
    for(const std::string &name : { std::string("/tmp/outside.txt"), std::string("../outside.txt"),
                                    std::string("a/../../outside.txt"), std::string("C:outside.txt"),
                                    std::string("\\outside.txt"), toolong, std::string("") })
    {
        std::string out = capturestdout([&] { EXPECT_FALSE(e.setfile(name.c_str())) << name; });
        EXPECT_STREQ(e.filename, "kept.txt") << name;
    }
    e.save();
    EXPECT_TRUE(testsupport::fileexists(home.file("kept.txt")));
    EXPECT_FALSE(testsupport::fileexists(home.file("../outside.txt")));
}

TEST_F(TextEdit, RegistriesFindByNameAndMoveToTheTop)
{
    editorlist list;
    editor *a = list.use("a", EDITORUSED, false), *b = list.use("b", EDITORUSED, false, "init");
    EXPECT_EQ(list.editors[0], b) << "a new editor without focus goes to the bottom";
    EXPECT_EQ(list.top(), a);
    EXPECT_EQ(text(*b), (lines { "init" }));
    EXPECT_EQ(list.use("b", EDITORFOREVER, true, "ignored"), b);
    EXPECT_EQ(list.top(), b);
    EXPECT_EQ(b->mode, EDITORUSED);
    EXPECT_EQ(text(*b), (lines { "init" }));
    list.remove(a);
    list.remove(a);
    EXPECT_EQ(list.editors.length(), 1);
}

// The script commands act on their own registry's top editor.
TEST_F(TextEdit, TheScriptCommands)
{
    EXPECT_EQ(eval("return CAPI.textfocus()"), "nil");
    EXPECT_EQ(eval("return select('#', CAPI.textshow())"), "0") << "no editor: nothing";
    eval("CAPI.textfocus('log', 0)");
    EXPECT_EQ(eval("return CAPI.textfocus()"), "log");
    EXPECT_EQ(eval("return CAPI.textmode()"), "3");
    EXPECT_EQ(eval("return select('#', CAPI.textmode(2))"), "0");
    EXPECT_EQ(eval("return CAPI.textmode()"), "2");

    editor *log = scripteditors.top();
    fill(*log, { "a", "b" });
    EXPECT_EQ(eval("return CAPI.textshow()"), "a\nb");
    EXPECT_EQ(eval("return CAPI.textmark()"), "2");
    eval("CAPI.textmark(1)");
    log->cx = 1;
    EXPECT_EQ(eval("return CAPI.textmark()"), "1");
    eval("CAPI.textmark(2)");
    EXPECT_EQ(eval("return CAPI.textmark()"), "2");

    // Copy into the paste buffer and paste it back.
    eval("CAPI.textselectall() CAPI.textcopy()");
    EXPECT_EQ(text(*pastebuffer()), (lines { "a", "b" }));
    eval("CAPI.textclear() CAPI.textpaste()");
    EXPECT_EQ(text(*log), (lines { "a", "b" }));
    EXPECT_EQ(eval("return CAPI.textcurrentline()"), "b");
    eval("CAPI.textfocus('#pastebuffer') CAPI.textpaste()");
    EXPECT_EQ(text(*pastebuffer()), (lines { "a", "b" })) << "the buffer never pastes into itself";

    // textprev: the top goes to the bottom.
    eval("CAPI.textfocus('a') CAPI.textfocus('b') CAPI.textfocus('c') CAPI.textprev()");
    EXPECT_EQ(eval("return table.concat(CAPI.textlist(), ' ')"), "c log #pastebuffer a b");

    // Running the text: all of it with line ends, or the selection.
    eval("CAPI.textfocus('code')");
    fill(*scripteditors.top(), { "ran = (ran or 0) + 1", "return ran * 10" });
    EXPECT_EQ(eval("return CAPI.textexec(0)"), "10");
    EXPECT_EQ(eval("return ran"), "1");
    scripteditors.top()->mx = 0;
    scripteditors.top()->my = 0;
    scripteditors.top()->cx = 20;
    scripteditors.top()->cy = 0;
    EXPECT_EQ(eval("CAPI.textexec(1) return ran"), "2");
    fill(*scripteditors.top(), { "error('inside')" });
    EXPECT_EQ(eval("return select('#', CAPI.textexec(0))"), "0");

    // Files, by the same home rule.
    eval("CAPI.textsave('notes.txt')");
    EXPECT_EQ(testsupport::readfile(home.file("notes.txt")), "error('inside')\n");
    EXPECT_EQ(eval("return CAPI.textload()"), "notes.txt");
    capturestdout([&] { eval("CAPI.textsave('../escape.txt') CAPI.textload('/etc/hostname')"); });
    EXPECT_EQ(eval("return CAPI.textload()"), "notes.txt");
    EXPECT_FALSE(testsupport::fileexists(home.file("../escape.txt")));
    // textinit fills only an editor that was drawn, and none of these is.
    testsupport::writefile(home.file("init.txt"), "from file\n");
    eval("CAPI.textfocus('fresh') CAPI.textinit('fresh', 'init.txt', '')");
    EXPECT_EQ(text(*scripteditors.top()), (lines { "" }));
}
