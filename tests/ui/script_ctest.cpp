// Windows built through the ui script functions: where their widgets are
// laid out (worked out by hand from the layout rules), the cursor and the
// mouse button routed to the widget under them and keys to the focused
// field, the calls queued for the next update, windows opened, hidden and
// rebuilt (by scripts that also misbehave), labels by number, the pending
// changes, and the rules for the variables of sliders and fields.
#include "uitest.h"
#include "editor.h"
#include "stdoutcapture.h"
#include "playerlogin.h"
#include "textedit.h"
#include "uicontrols.h"
#include "uidisplay.h"
#include "uiframe.h"
#include "ui.h"
#include "video.h"

#include <fstream>

using namespace gui;

namespace
{
    struct box
    {
        float x, y, w, h;
    };

    // Every widget of a subtree with its place on the screen, in the order
    // the tree is drawn.
    void boxes(const object *o, float sx, float sy, std::vector<box> &out)
    {
        out.push_back({ sx, sy, o->w, o->h });
        o->forward([&](object *c) { boxes(c, sx + c->x, sy + c->y, out); });
    }

    // The script's helpers: a button of w x h that records its presses by
    // name, and a window of it alone.
    const char *const HELPERS =
        "pressed = {}\n"
        "function button(name, w, h)\n"
        "    CAPI.uibutton(function() pressed[#pressed + 1] = name end, function()\n"
        "        for i = 1, 3 do CAPI.uicolor(1, 1, 1, 1, w, h) end\n"
        "    end)\n"
        "end\n"
        "function presses() return table.concat(pressed, ' ') end\n";

    struct Script : uitest::Interface
    {
        void SetUp() override
        {
            uitest::Interface::SetUp();
            eval(HELPERS);
        }

        std::vector<box> layoutof(const char *name)
        {
            frame();
            std::vector<box> out;
            gui::window *w = openwindow(name);
            if(w) boxes(w, world_inst->x + w->x, world_inst->y + w->y, out);
            return out;
        }
    };

    void expectbox(const box &b, float x, float y, float w, float h, const char *what)
    {
        EXPECT_NEAR(b.x, x, 1e-5f) << what;
        EXPECT_NEAR(b.y, y, 1e-5f) << what;
        EXPECT_NEAR(b.w, w, 1e-5f) << what;
        EXPECT_NEAR(b.h, h, 1e-5f) << what;
    }
}

// On a 4:3 screen the root spans -1/6 .. 7/6. A column (gap 0.01) of a
// 0.2 x 0.1 filler, a row (gap 0.02) of two rectangles and a spacer of 0.01
// by 0.02 around a 0.05 square: 0.27 wide, 0.1 + 0.08 + 0.09 + 0.02 high,
// centred on the screen.
TEST_F(Script, ATreeFromTheScriptIsLaidOutByTheRules)
{
    eval("CAPI.showui('t', function()\n"
         "    CAPI.uivlist(0.01, function()\n"
         "        CAPI.uifill(0.2, 0.1)\n"
         "        CAPI.uihlist(0.02, function()\n"
         "            CAPI.uicolor(1, 0, 0, 1, 0.1, 0.05)\n"
         "            CAPI.uicolor(0, 1, 0, 1, 0.15, 0.08)\n"
         "        end)\n"
         "        CAPI.uispace(0.01, 0.02, function() CAPI.uifill(0.05, 0.05) end)\n"
         "    end)\n"
         "end)");
    std::vector<box> b = layoutof("t");
    ASSERT_EQ(b.size(), 8u);
    float left = 0.5f - 0.27f / 2, top = (1 - 0.29f) / 2;
    expectbox(b[0], left, top, 0.27f, 0.29f, "window");
    expectbox(b[1], left, top, 0.27f, 0.29f, "column");
    // Each span is the child's height plus the one spare gap share 0.01.
    expectbox(b[2], left + 0.035f, top + 0.005f, 0.2f, 0.1f, "filler");
    expectbox(b[3], left, top + 0.115f, 0.27f, 0.08f, "row");
    expectbox(b[4], left + 0.01f, top + 0.115f + 0.015f, 0.1f, 0.05f, "red");
    expectbox(b[5], left + 0.13f, top + 0.115f, 0.15f, 0.08f, "green");
    expectbox(b[6], left + 0.1f, top + 0.205f, 0.07f, 0.09f, "spacer");
    expectbox(b[7], left + 0.11f, top + 0.225f, 0.05f, 0.05f, "inside the spacer");
}

// Alignment and clamping written inside a children function apply to the
// widget being built.
TEST_F(Script, AlignAndClampActOnTheWidgetBeingBuilt)
{
    eval("CAPI.showui('t', function()\n"
         "    CAPI.uialign(5, -7)\n"
         "    CAPI.uivlist(0, function()\n"
         "        CAPI.uifill(0.4, 0.1)\n"
         "        CAPI.uifill(0.1, 0.1, function() CAPI.uialign(-1, 0) CAPI.uiclamp(1, 1) end)\n"
         "        CAPI.uifill(0.1, 0.1, function() CAPI.uialign(1, 1) end)\n"
         "    end)\n"
         "end)");
    gui::window *w = openwindow("t");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->adjust, ALIGN_RIGHT | ALIGN_BOTTOM);
    std::vector<box> b = layoutof("t");
    ASSERT_EQ(b.size(), 5u);
    // Right-aligned on the root, at the top of the screen.
    expectbox(b[0], 7 / 6.0f - 0.4f, 0, 0.4f, 0.3f, "window");
    expectbox(b[3], 7 / 6.0f - 0.4f, 0.1f, 0.4f, 0.1f, "stretched across");
    EXPECT_EQ(w->children[0]->children[1]->adjust, ALIGN_LEFT | ALIGN_VCENTER | CLAMP_LEFT | CLAMP_RIGHT);
    expectbox(b[4], 7 / 6.0f - 0.1f, 0.2f, 0.1f, 0.1f, "right and far edge");
}

TEST_F(Script, TheCursorAndTheButtonReachTheWidgetUnderThem)
{
    eval("CAPI.showui('t', function()\n"
         "    CAPI.uivlist(0, function() button('one', 0.2, 0.1) button('two', 0.2, 0.1) end)\n"
         "end)");
    frame();
    // The column's two buttons: 0.4 to 0.5 and 0.5 to 0.6 of the height.
    float x = (0.5f + 1 / 6.0f) / (4 / 3.0f);
    pointat(x, 0.55f);
    object *two = openwindow("t")->children[0]->children[1];
    EXPECT_EQ(hovering, two);
    EXPECT_EQ(two->choosefork(), 1) << "hovered";
    gui::keypress(-1, true, 0);
    EXPECT_EQ(selected, two);
    EXPECT_EQ(two->choosefork(), 2) << "held";
    EXPECT_EQ(eval("return presses()"), "") << "the function runs at the next update";
    frame();
    EXPECT_EQ(eval("return presses()"), "two");
    gui::keypress(-1, false, 0);
    EXPECT_EQ(selected, nullptr);
    pointat(x, 0.45f);
    click();
    EXPECT_EQ(eval("return presses()"), "two one");

    // Outside the window the interface takes neither the button nor keys.
    pointat(0.05f, 0.05f);
    EXPECT_FALSE(hascursor(true));
    EXPECT_TRUE(hascursor(false));
    EXPECT_FALSE(gui::keypress(-1, true, 0));
    EXPECT_FALSE(gui::keypress('a', true, 'a'));
}

TEST_F(Script, TheCursorMovesTheSameDistanceAcrossAndDown)
{
    screensize(1600, 1000);
    int dx = 100, dy = 0;
    EXPECT_FALSE(gui::movecursor(dx, dy)) << "no window: the mouse looks around";
    eval("CAPI.showui('t', function() CAPI.uifill(0.1, 0.1) end)");
    EXPECT_TRUE(gui::movecursor(dx, dy));
    EXPECT_FLOAT_EQ(cursorx, 0.625f);
    dy = 50;
    gui::movecursor(dx, dy);
    EXPECT_FLOAT_EQ(cursory, 0.6f);
    dx = -100000;
    gui::movecursor(dx, dy);
    EXPECT_FLOAT_EQ(cursorx, 0);
    // A window that leaves the mouse to mouselook does not take it.
    eval("CAPI.hideui('t') CAPI.showui('t', function() CAPI.uifill(0.1, 0.1) end, nil, 1)");
    EXPECT_FALSE(gui::movecursor(dx, dy));
    float x, y;
    getcursorpos(x, y);
    EXPECT_FLOAT_EQ(x, 0);
}

// A field takes the keys while it has the focus and the cursor is over the
// interface; a click elsewhere writes its text to its variable and queues
// its onchange.
TEST_F(Script, KeysGoToTheFocusedFieldAndAClickElsewhereCommitsIt)
{
    eval("changes = 0\n"
         "CAPI.showui('t', function()\n"
         "    CAPI.uivlist(0, function()\n"
         "        CAPI.uifield('uitestname', 10, function() changes = changes + 1 end, 1, 'abcxyz')\n"
         "        button('elsewhere', 0.2, 0.1)\n"
         "    end)\n"
         "end)");
    frame();
    EXPECT_EQ(eval("return CAPI.getvar('uitestname')"), "") << "made as an empty string";
    object *column = openwindow("t")->children[0];
    object *field = column->children[0], *other = column->children[1];
    pointto(field);
    click();
    EXPECT_EQ(focused, field);
    for(char c : std::string("cab1x")) EXPECT_TRUE(press(c, c)) << c;
    EXPECT_FALSE(press(SDLK_F5, 0)) << "a key without a character goes on";
    editor *e = uieditors.find("uitestname");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->lines[0].str(), "cabx") << "the filter drops what it does not list";

    pointto(other);
    click();
    EXPECT_EQ(focused, nullptr);
    EXPECT_EQ(eval("return CAPI.getvar('uitestname')"), "cabx");
    EXPECT_EQ(eval("return changes"), "1");
    // Unchanged text writes nothing.
    pointto(field);
    click();
    pointto(other);
    click();
    EXPECT_EQ(eval("return changes"), "1");
}

TEST_F(Script, ShowingAnOpenWindowReplacesIt)
{
    eval("hidden = 0\n"
         "function contents() CAPI.uiwinmover(function() CAPI.uicolor(1, 1, 1, 1, 0.2, 0.1) end) end\n"
         "function onhide() hidden = hidden + 1 end");
    EXPECT_EQ(eval("return CAPI.showui('t', contents, onhide)"), "true");
    frame();
    gui::window *old = openwindow("t");
    old->customx = 0.01f;
    EXPECT_EQ(eval("return CAPI.showui('t', contents, onhide)"), "true");
    EXPECT_EQ(eval("return hidden"), "1") << "the old window's onhide ran first";
    frame();
    EXPECT_EQ(world_inst->children.length(), 1);
    EXPECT_FLOAT_EQ(openwindow("t")->x, (world_inst->w - 0.2f) / 2) << "at its aligned place, not the old one's";
    EXPECT_EQ(eval("return CAPI.hideui('t')"), "true");
    EXPECT_EQ(eval("return hidden"), "2");
    EXPECT_EQ(eval("return CAPI.hideui('t')"), "false");
    // The contents must be a function.
    EXPECT_NE(eval("return CAPI.showui('t', 5)").find("function expected"), std::string::npos);
    EXPECT_NE(eval("return CAPI.showui(nil, contents)").find("string expected"), std::string::npos);
}

// A window's onhide may open and hide windows, its own name among them,
// without the window being hidden twice or forever.
TEST_F(Script, OnhideFunctionsThatReopenTheirWindowEnd)
{
    eval("opened = 0\n"
         "function contents() CAPI.uifill(0.1, 0.1) end\n"
         "function again() opened = opened + 1 CAPI.hideui('t') CAPI.showui('t', contents, again) end\n");
    eval("CAPI.showui('t', contents, again)");
    EXPECT_EQ(eval("return CAPI.hideui('t')"), "true");
    EXPECT_EQ(eval("return opened"), "1");
    ASSERT_NE(openwindow("t"), nullptr) << "its onhide opened it again";
    EXPECT_EQ(eval("return CAPI.showui('t', contents, again)"), "false") << "replacing it is given up";
    EXPECT_LE(world_inst->children.length(), 1);
    EXPECT_EQ(eval("return opened"), "9") << "one each for the first hide and the eight replaced";
}

// Builds and walks of the tree cannot be pulled from under them: inside a
// children function or a condition, windows are neither opened, hidden
// nor rebuilt, and widgets made outside any build are not made.
TEST_F(Script, ScriptsCannotChangeTheTreeUnderABuildOrAWalk)
{
    eval("function contents() CAPI.uitag('place', function() CAPI.uifill(0.1, 0.1) end) end\n"
         "CAPI.showui('a', contents)");
    eval("answers = {}\n"
         "CAPI.showui('b', function()\n"
         "    answers[1] = CAPI.hideui('a')\n"
         "    answers[2] = CAPI.showui('a', contents)\n"
         "    answers[3] = CAPI.replaceui('a', 'place', contents)\n"
         "    CAPI.uicond(function() answers[4] = CAPI.hideui('b') return true end, function() CAPI.uifill(0.1, 0.1) end)\n"
         "end)");
    frame();
    EXPECT_EQ(eval("return tostring(answers[1]) .. tostring(answers[2]) .. tostring(answers[3]) .. tostring(answers[4])"),
              "falsefalsefalsefalse");
    ASSERT_NE(openwindow("a"), nullptr);
    ASSERT_NE(openwindow("b"), nullptr);
    EXPECT_EQ(eval("return select('#', CAPI.uilabel('outside'))"), "0");
    EXPECT_EQ(eval("return CAPI.replaceui('a', 'place', function() CAPI.uifill(0.3, 0.3) CAPI.uifill(0.3, 0.3) end)"),
              "true");
    frame();
    object *tag = openwindow("a")->findname("place");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->children.length(), 2);
    EXPECT_EQ(eval("return CAPI.replaceui('a', 'nowhere', contents)"), "false");
    EXPECT_EQ(eval("return CAPI.replaceui('nowhere', 'place', contents)"), "false");
}

// A call queued while the queue runs waits for the next update: one that
// queues itself runs once per frame instead of for ever.
TEST_F(Script, QueuedCallsRunOnceAtTheNextUpdate)
{
    eval("resets = 0\n"
         "function engine.resetgl() resets = resets + 1 CAPI.applychanges() end");
    addchange("uitest setting", CHANGE_GFX);
    eval("CAPI.applychanges()");
    EXPECT_EQ(eval("return resets"), "0");
    frame();
    EXPECT_EQ(eval("return resets"), "1");
    frame();
    EXPECT_EQ(eval("return resets"), "2");
    clearchanges(CHANGE_GFX);
    frame();
    frame();
    EXPECT_EQ(eval("return resets"), "3");
}

// Applying queues the reset functions of that moment; once they ran, the
// queue holds nothing of them.
TEST_F(Script, AppliedResetsAreReleasedOnceTheyRan)
{
    eval("ran = {}\n"
         "held = setmetatable({}, { __mode = 'k' })\n"
         "local f = function() ran[#ran + 1] = 'gfx' end\n"
         "held[f] = true engine.resetgl = f\n"
         "sound.reset = function() ran[#ran + 1] = 'sound' end");
    addchange("uitest both", CHANGE_GFX | CHANGE_SOUND);
    eval("CAPI.applychanges() engine.resetgl = function() end");
    frame();
    EXPECT_EQ(eval("return table.concat(ran, ' ')"), "gfx sound");
    EXPECT_EQ(eval("collectgarbage() collectgarbage() return next(held) == nil"), "true");
}

TEST_F(Script, PendingChangesAreListedOnceAndCopied)
{
    EXPECT_EQ(eval("return #CAPI.getchanges()"), "0");
    eval("shown = 0 function gui.show_changes() shown = shown + 1 end");
    char desc[32];
    copystring(desc, "screen resolution");
    addchange(desc, CHANGE_GFX);
    copystring(desc, "overwritten");
    addchange("screen resolution", CHANGE_GFX);
    addchange("sound configuration", CHANGE_SOUND | CHANGE_GFX);
    EXPECT_EQ(eval("return table.concat(CAPI.getchanges(), '|')"), "screen resolution|sound configuration");
    EXPECT_EQ(eval("return shown"), "2");
    clearchanges(CHANGE_GFX);
    EXPECT_EQ(eval("return table.concat(CAPI.getchanges(), '|')"), "sound configuration");
    eval("CAPI.clearchanges()");
    EXPECT_EQ(eval("return #CAPI.getchanges()"), "0");
    eval("CAPI.setvar('applydialog', 0)");
    addchange("anything", CHANGE_GFX);
    EXPECT_EQ(eval("return #CAPI.getchanges()"), "0");
    eval("CAPI.setvar('applydialog', 1)");
}

// A label's number stays its own; once the label is gone, it names none.
TEST_F(Script, LabelsByNumber)
{
    EXPECT_EQ(eval("CAPI.showui('t', function() first = CAPI.uilabel('one') second = CAPI.uilabel('two') end)"
                   " return first .. ' ' .. second"), "1 2");
    eval("CAPI.uisetlabel(2, 'changed')");
    label *l = findlabel(2);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->str, "changed");
    eval("CAPI.hideui('t')");
    EXPECT_EQ(findlabel(2), nullptr);
    for(const char *call : { "CAPI.uisetlabel(2, 'gone')", "CAPI.uisetlabel(0, 'x')", "CAPI.uisetlabel(-5, 'x')",
                             "CAPI.uisetlabel(99, 'x')", "CAPI.uisetlabel(2^31 - 1, 'x')" })
        EXPECT_EQ(eval(call), "") << call;
    EXPECT_EQ(eval("local n CAPI.showui('t', function() n = CAPI.uilabel('three') end) return n"), "3");
}

TEST_F(Script, SlidersTakeOnlyWritableIntegerVariablesWithSteps)
{
    auto slidercount = [&]() { return openwindow("t") ? openwindow("t")->children.length() : -1; };
    eval("CAPI.newvar('uitestfloat', 1, 0.5)");
    struct { const char *call; int made; const char *value; } cases[] =
    {
        // A new variable starts at the slider's minimum.
        { "CAPI.uihslider('uitestnew', 3, 9)", 1, "3" },
        { "CAPI.uihslider('uitestfloat', 0, 10)", 0, nullptr },
        { "CAPI.uihslider('mainmenu', 0, 1)", 0, nullptr },
        { "CAPI.uihslider('uitestnew', 9, 3)", 0, nullptr },
        // Bounds of 0 fall back to the variable's own range.
        { "CAPI.uivslider('soundvol')", 1, nullptr },
    };
    for(const auto &c : cases)
    {
        capturestdout([&] { eval(std::string("CAPI.showui('t', function() ") + c.call + " end)"); });
        EXPECT_EQ(slidercount(), c.made) << c.call;
        if(c.value)
        {
            EXPECT_EQ(eval("return CAPI.getvar('uitestnew')"), c.value);
        }
    }
    slider *s = dynamic_cast<slider *>(openwindow("t")->children[0]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->minv, 0);
    EXPECT_EQ(s->maxv, 255);
}

TEST_F(Script, FieldsWriteOnlyToWritableStringVariables)
{
    eval("CAPI.newvar('uitestint', 0, 5)");
    for(const char *var : { "uitestint", "mainmenu", "cursorsensitivity" })
    {
        capturestdout([&] { eval(std::string("CAPI.showui('t', function() CAPI.uifield('") + var + "', 5) end)"); });
        EXPECT_EQ(openwindow("t")->children.length(), 0) << var;
    }
}

// A password's variable never reaches the saved configuration, nor the log.
TEST_F(Script, APasswordFieldIsNeverSavedOrLogged)
{
    int saved = logger::current_level;
    logger::current_level = logger::DEBUG;
    std::string out = capturestdout([&]
    {
        eval("CAPI.showui('t', function()\n"
             "    CAPI.uivlist(0, function() CAPI.uifield('uitestsecret', 20, nil, 1, nil, true) button('x', 0.2, 0.1) end)\n"
             "end)");
        frame();
        object *column = openwindow("t")->children[0];
        pointto(column->children[0]);
        click();
        for(char c : std::string("hunter2")) press(c, c);
        pointto(column->children[1]);
        click();
        tools::writecfg();
    });
    logger::current_level = saved;
    EXPECT_EQ(eval("return CAPI.getvar('uitestsecret')"), "hunter2");
    EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
    std::string config = testsupport::readfile(home.file("config.lua"));
    EXPECT_FALSE(config.empty());
    EXPECT_EQ(config.find("hunter2"), std::string::npos) << config;
    EXPECT_EQ(config.find("uitestsecret"), std::string::npos) << config;
}

// Widgets that name the same editor share it; the last one frees it,
// unless it was made to stay.
TEST_F(Script, AnEditorSharedByNameGoesWithItsLastWidget)
{
    eval("CAPI.showui('a', function() CAPI.uitexteditor('shared', 10, 3) end)\n"
         "CAPI.showui('b', function() CAPI.uitexteditor('shared', 10, 3) end)");
    editor *e = uieditors.find("shared");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->holders, 2);
    eval("CAPI.hideui('a')");
    ASSERT_EQ(uieditors.find("shared"), e);
    e->lines[0].set("still here");
    frame();
    eval("CAPI.hideui('b')");
    EXPECT_EQ(uieditors.find("shared"), nullptr);

    eval("CAPI.showui('a', function() CAPI.uitexteditor('kept', 10, 3, 1, 'init', true) end) CAPI.hideui('a')");
    ASSERT_NE(uieditors.find("kept"), nullptr);
    EXPECT_STREQ(uieditors.find("kept")->lines[0].str(), "init");
    // The script commands never see the interface's editors.
    EXPECT_EQ(eval("return #CAPI.textlist()"), "0");
}

TEST_F(Script, TheMainMenuAndTheEditPanelAreAskedFor)
{
    mainmenu = 1;
    eval("asked = {}\n"
         "function gui.show(name) asked[#asked + 1] = 'show ' .. name end\n"
         "function gui.hide(name) asked[#asked + 1] = 'hide ' .. name end");
    frame();
    EXPECT_EQ(eval("return table.concat(asked, ', ')"), "show main");
    playerlogin::session user;
    ASSERT_TRUE(user.login());
    eval("asked = {}");
    mainmenu = 0;
    ASSERT_TRUE(user.edittoggle());
    frame();
    frame();
    EXPECT_EQ(eval("return table.concat(asked, ', ')"), "show space, hide vtab, hide htab");
    eval("asked = {}");
    EXPECT_FALSE(user.edittoggle());
    frame();
    EXPECT_EQ(eval("return table.concat(asked, ', ')"), "hide space, hide vtab, hide htab");
    mainmenu = 1;
}

TEST_F(Script, TheScoreboardShowsAndHides)
{
    eval("asked = {}\n"
         "function gui.show(name) asked[#asked + 1] = 'show ' .. name end\n"
         "function gui.hide(name) asked[#asked + 1] = 'hide ' .. name end");
    scorebshow(true);
    scorebshow(true);
    scorebshow(false);
    EXPECT_EQ(eval("return table.concat(asked, ', ')"), "show scoreboard, hide scoreboard, hide scoreboard");
    eval("asked = {} CAPI.setvar('scoreboard', 1)");
    EXPECT_EQ(eval("return table.concat(asked, ', ')"), "show scoreboard");
    EXPECT_TRUE(game::scoreboard);
    eval("CAPI.setvar('scoreboard', 0)");
    EXPECT_FALSE(game::scoreboard);
}
