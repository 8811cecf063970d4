// The widgets that answer the mouse, built in C++: a scroll bar's button
// size and place, a click on its track and held arrows; a slider's steps,
// clicks and drags; the sides of a toggle; a disabled button; and a slider
// over soundvol that sets it through its setter, so the mixer follows.
#include "uitest.h"
#include "sound.h"
#include "uicontrols.h"
#include "uiframe.h"
#include "uilayout.h"

#include "SDL_mixer.h"

using namespace gui;

namespace
{
    template<class T> T *add(object *parent, T *child)
    {
        parent->children.add(child);
        child->parent = parent;
        return child;
    }

    // A widget's forks and its hit surface: n surfaces of one size.
    void looks(object *o, int n, float w, float h)
    {
        loopi(n) add(o, new uitest::solid(w, h));
    }

    struct Controls : uitest::Interface
    {
        object root;

        // A horizontal slider w wide with its track and a button of three
        // looks, laid out.
        hslider *makeslider(const char *var, int min, int max, float w)
        {
            hslider *s = add(&root, new hslider(var, min, max));
            looks(s, 1, w, 0.05f);
            looks(add(s, new slider_button), 3, 0.001f, 0.05f);
            root.layout();
            s->adjustchildren();
            return s;
        }

        void TearDown() override
        {
            selected = hovering = nullptr;
            uitest::Interface::TearDown();
        }
    };
}

// A bar 0.5 wide with arrows of 0.05 over a scroller that shows 0.2 of 0.8.
TEST_F(Controls, AScrollBarFollowsItsScroller)
{
    scroller *view = add(&root, new scroller(0.2f, 0));
    add(view, new filler(0.8f, 0.1f));
    hscrollbar *bar = add(&root, new hscrollbar(0.05f, 0.5f));
    looks(bar, 5, 0.5f, 0.05f);
    scroll_button *button = add(bar, new scroll_button);
    looks(button, 3, 0.05f, 0.05f);
    root.layout();
    ASSERT_FLOAT_EQ(view->w, 0.2f);
    ASSERT_FLOAT_EQ(bar->w, 0.5f);

    // Track 0.4; the button at least a quarter of it; at offset 0.3 its x
    // is 0.05 + 0.375 x (0.4 - 0.1) / 0.75.
    view->offsetx = 0.3f;
    bar->adjustchildren();
    EXPECT_FLOAT_EQ(button->w, 0.1f);
    EXPECT_FLOAT_EQ(button->x, 0.2f);

    // A click on the track at 0.2 scrolls there: 0.8 x 0.15 / 0.4.
    view->offsetx = 0;
    bar->scrollto(0.2f, 0.02f);
    EXPECT_FLOAT_EQ(view->offsetx, 0.3f);

    // Holding the end arrow at 0.5 per second scrolls 0.01 a frame of
    // 20 ms, up to the content's limit.
    curtime = 20;
    selected = bar;
    bar->selected(0.48f, 0.02f);
    EXPECT_EQ(bar->arrowdir, 1);
    EXPECT_EQ(bar->choosefork(), 4) << "the end arrow held";
    EXPECT_NEAR(view->offsetx, 0.31f, 1e-6f);
    loopi(100) bar->hovering(0.48f, 0.02f);
    EXPECT_FLOAT_EQ(view->offsetx, view->hlimit());
    EXPECT_FLOAT_EQ(view->hlimit(), 0.6f);
}

TEST_F(Controls, ABarWithoutAScrollerIgnoresItsButton)
{
    hscrollbar *bar = add(&root, new hscrollbar(0.05f, 0.5f));
    looks(bar, 5, 0.5f, 0.05f);
    scroll_button *button = add(bar, new scroll_button);
    looks(button, 3, 0.05f, 0.05f);
    root.layout();
    button->x = 0.123f;
    bar->adjustchildren();
    bar->scrollto(0.3f, 0);
    EXPECT_FLOAT_EQ(button->x, 0.123f);
}

// A slider of the steps 0 to 3, 1 wide: its button is a quarter.
TEST_F(Controls, ASliderStepsThroughItsRange)
{
    var::cvar *v = var::get("uiteststeps");
    if(!v) v = var::regvar("uiteststeps", new var::cvar("uiteststeps", 2, true));
    hslider *s = makeslider("uiteststeps", 0, 3, 1);
    slider_button *button = dynamic_cast<slider_button *>(s->children[1]);
    EXPECT_FLOAT_EQ(button->w, 0.25f);

    struct { float x; int value; } clicks[] = { { 0.9f, 3 }, { 0.3f, 1 }, { 0.6f, 2 }, { 0.01f, 0 }, { 2, 3 } };
    for(const auto &c : clicks)
    {
        s->selected(c.x, 0.02f);
        EXPECT_EQ(v->curv.i, c.value) << c.x;
    }

    // Dragging the button grabbed at 0.1 until its left edge is at -0.2.
    v->curv.i = 2;
    button->x = 0.5f;
    button->selected(0.1f, 0.02f);
    selected = button;
    button->hovering(-0.6f, 0.02f);
    EXPECT_EQ(v->curv.i, 0);
}

TEST_F(Controls, AToggleTellsWhichSideWasClicked)
{
    toggle *t = add(&root, new toggle(ref("return true"), -1, 0.5f));
    looks(t, 4, 0.2f, 0.1f);
    root.layout();
    EXPECT_EQ(t->select(0.15f, 0.02f), t);
    EXPECT_EQ(uitogglehside, 1);
    EXPECT_EQ(uitogglevside, 0);
    EXPECT_EQ(t->select(0.05f, 0.08f), t);
    EXPECT_EQ(uitogglehside, 0);
    EXPECT_EQ(uitogglevside, 1);
    hovering = t;
    EXPECT_EQ(t->choosefork(), 3) << "on and hovered";
}

TEST_F(Controls, ADisabledButtonShowsItsFirstChildAndIgnoresClicks)
{
    eval("pressed = 0 enabled = false");
    conditional_button *b = add(&root, new conditional_button(ref("return function() return enabled end"),
                                                              ref("return function() pressed = pressed + 1 end")));
    looks(b, 4, 0.2f, 0.1f);
    root.layout();
    EXPECT_EQ(b->choosefork(), 0);
    b->selected(0.1f, 0.05f);
    runqueued();
    EXPECT_EQ(eval("return pressed"), "0");

    eval("enabled = true");
    hovering = b;
    EXPECT_EQ(b->choosefork(), 2);
    b->selected(0.1f, 0.05f);
    EXPECT_EQ(eval("return pressed"), "0") << "the function waits for the next update";
    runqueued();
    EXPECT_EQ(eval("return pressed"), "1");
}

// The slider writes soundvol through the variable's setter: its change
// callback turns the music volume down with it.
TEST_F(Controls, ASliderOverSoundvolSetsItThroughItsSetter)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    initsound();
    ASSERT_FALSE(nosound);
    int saved = soundvol, savedmusic = musicvol;
    musicvol = 255;
    var::get("soundvol")->set(255, true, true);
    ASSERT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);

    hslider *s = makeslider("soundvol", 0, 255, 0.512f);
    s->selected(0.0005f, 0.02f);
    EXPECT_EQ(soundvol, 0);
    EXPECT_EQ(Mix_VolumeMusic(-1), 0) << "the change callback ran";
    s->selected(0.2571f, 0.02f);
    EXPECT_EQ(soundvol, 128);

    var::get("soundvol")->set(saved, true, true);
    musicvol = savedmusic;
    clear_sound();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
