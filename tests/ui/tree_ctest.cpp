// The widget tree's core, built in C++: which children are live, the
// alignment and clamping rules, windows keeping their place, the root's span
// on wide screens, search by name, the routing of hits and hover, the clip
// stack, and the routing pointers of destroyed widgets.
#include "uitest.h"
#include "uilayout.h"

using namespace gui;

namespace
{
    // A leaf of a given size that answers hit tests and counts its draws.
    struct leaf : object
    {
        float lw, lh;
        int draws = 0;
        bool inited = false;

        leaf(float w, float h) : lw(w), lh(h) {}
        void layout() { w = lw; h = lh; }
        object *target(float cx, float cy) { return this; }
        object *hover(float cx, float cy) { return this; }
        object *select(float cx, float cy) { return this; }
        void draw(float sx, float sy) { draws++; }
        void init() { inited = true; }
    };

    struct namedleaf : leaf
    {
        const char *name;
        namedleaf(const char *name) : leaf(0.1f, 0.1f), name(name) {}
        const char *getname() const { return name; }
    };

    // A widget that shows one of its first n children.
    struct forked : object
    {
        int n, pick;
        forked(int n, int pick) : n(n), pick(pick) {}
        int forks() const { return n; }
        int choosefork() const { return pick; }
    };

    template<class T> T *add(object *parent, T *child)
    {
        parent->children.add(child);
        child->parent = parent;
        return child;
    }

    struct Tree : uitest::Interface {};
}

TEST_F(Tree, AnUnchosenAlternativeIsNeitherDrawnHitNorFound)
{
    forked root(3, -1);
    const char *names[] = { "a", "b", "c", "d", "e" };
    std::vector<namedleaf *> kids;
    for(const char *name : names) kids.push_back(add(&root, new namedleaf(name)));
    root.layout();
    root.draw(0, 0);
    for(int i = 0; i < 5; i++) EXPECT_EQ(kids[i]->draws, i < 3 ? 0 : 1) << names[i];
    for(int i = 0; i < 5; i++) EXPECT_EQ(root.findname(names[i], false) != nullptr, i >= 3) << names[i];
    // Every child lies at the origin: the hit is the last live one.
    EXPECT_EQ(root.target(0.05f, 0.05f), kids[4]);

    // The chosen alternative is live, the others are not; a choice beyond
    // the alternatives chooses none.
    root.pick = 1;
    EXPECT_EQ(root.findname("b", false), kids[1]);
    EXPECT_EQ(root.findname("a", false), nullptr);
    root.pick = 3;
    EXPECT_EQ(root.findname("d", false), kids[3]);
    root.draw(0, 0);
    EXPECT_EQ(kids[3]->draws, 2) << "a child is drawn once however it is chosen";
}

TEST_F(Tree, AlignmentAndClampingPlaceInTheSpan)
{
    struct { int adjust; float px, pw, x, w, y; } cases[] =
    {
        // y grows downwards: ALIGN_TOP puts the far edge on the span's far
        // edge, the lower part of the screen. Without a horizontal
        // alignment x stays.
        { ALIGN_TOP, 0, 1, 0.5f, 0.3f, 0.8f },
        { ALIGN_BOTTOM, 0, 1, 0.5f, 0.3f, 0 },
        { ALIGN_VCENTER | ALIGN_LEFT, 0.2f, 0.6f, 0.2f, 0.3f, 0.4f },
        { ALIGN_RIGHT | ALIGN_VCENTER, 0.2f, 0.6f, 0.5f, 0.3f, 0.4f },
        { ALIGN_HCENTER | ALIGN_VCENTER, 0.2f, 0.6f, 0.35f, 0.3f, 0.4f },
        { ALIGN_RIGHT | CLAMP_LEFT | CLAMP_RIGHT, 0.2f, 0.6f, 0.2f, 0.6f, 0.5f },
    };
    for(const auto &c : cases)
    {
        leaf o(0.3f, 0.2f);
        o.adjust = uchar(c.adjust);
        o.layout();
        o.x = 0.5f;
        o.y = 0.5f;
        o.adjustlayout(c.px, 0, c.pw, 1);
        EXPECT_FLOAT_EQ(o.x, c.x) << c.adjust;
        EXPECT_FLOAT_EQ(o.w, c.w) << c.adjust;
        EXPECT_FLOAT_EQ(o.y, c.y) << c.adjust;
    }
}

TEST_F(Tree, AWideScreenWidensTheRootAroundTheCentredSquare)
{
    screensize(1600, 1000);
    window *w = new window("w", -1, false);
    add(w, new leaf(0.2f, 0.1f));
    add<object>(world_inst, w);
    world_inst->layout();
    EXPECT_FLOAT_EQ(world_inst->x, -0.3f);
    EXPECT_FLOAT_EQ(world_inst->w, 1.6f);
    // Centred in the root's span: its centre on the screen's.
    EXPECT_FLOAT_EQ(world_inst->x + w->x + w->w / 2, 0.5f);
    EXPECT_FLOAT_EQ(w->y, 0.45f);
}

// A window keeps the place of its first placing; one dragged to the screen
// edge at 0 stays there instead of snapping back.
TEST_F(Tree, AWindowDraggedToZeroKeepsItsPlace)
{
    window *w = new window("w", -1, false);
    window_mover *mover = add(w, new window_mover);
    add(mover, new leaf(0.2f, 0.1f));
    mover->init();
    add<object>(world_inst, w);
    world_inst->layout();
    float aligned = w->x;
    ASSERT_GT(aligned, 0);

    // Grab the mover at (0.05, 0.05) and move the cursor so far left that
    // the window's left edge reaches 0.
    selected = mover;
    mover->selected(0.05f, 0.05f);
    mover->hovering(0.05f - aligned, 0.05f);
    selected = nullptr;
    world_inst->layout();
    EXPECT_FLOAT_EQ(w->x, 0);
    world_inst->layout();
    EXPECT_FLOAT_EQ(w->x, 0);
}

TEST_F(Tree, SearchByNameLooksDownThenOutward)
{
    object root;
    object *left = add(&root, new object), *right = add(&root, new object);
    namedleaf *near = add(left, new namedleaf("x")), *far = add(right, new namedleaf("x"));
    namedleaf *self = add(right, new namedleaf("me"));
    EXPECT_EQ(root.findname("x", false), nullptr) << "not a direct child";
    EXPECT_EQ(root.findname("x", true), near);
    EXPECT_EQ(left->findname("x", false, near), nullptr);
    // The nearest one outside the caller's own subtree.
    EXPECT_EQ(self->findsibling("x"), far);
    EXPECT_EQ(near->findsibling("me"), self);
    EXPECT_EQ(near->findsibling("nothing"), nullptr);
}

TEST_F(Tree, HitsGoToTheChildOnTopInItsOwnCoordinates)
{
    object root;
    leaf *under = add(&root, new leaf(0.5f, 0.5f)), *over = add(&root, new leaf(0.2f, 0.2f));
    root.layout();
    over->x = 0.1f;
    over->y = 0.2f;
    EXPECT_EQ(root.target(0.15f, 0.25f), over);
    EXPECT_EQ(root.hover(0.15f, 0.25f), over);
    EXPECT_FLOAT_EQ(hoverx, 0.05f);
    EXPECT_FLOAT_EQ(hovery, 0.05f);
    EXPECT_EQ(root.select(0.4f, 0.1f), under);
    EXPECT_FLOAT_EQ(selectx, 0.4f);
    // The right and lower edges are outside.
    EXPECT_EQ(root.target(0.5f, 0.1f), nullptr);
    EXPECT_EQ(root.target(0.3f, 0.4f), under);
}

TEST_F(Tree, NestedClipsThatDoNotOverlapClipEverything)
{
    clip_area outer(0, 0, 0.2f, 0.2f), inner(0.5f, 0.5f, 0.2f, 0.2f);
    inner.intersect(outer);
    EXPECT_TRUE(inner.isempty());
    EXPECT_FLOAT_EQ(inner.x2 - inner.x1, 0);
    clipstack.add(inner);
    EXPECT_TRUE(isfullyclipped(0, 0, 1, 1));
    clipstack.setsize(0);

    clipstack.add(outer);
    EXPECT_FALSE(isfullyclipped(0.1f, 0.1f, 0.5f, 0.5f));
    EXPECT_TRUE(isfullyclipped(0.2f, 0, 0.1f, 0.1f));
    EXPECT_TRUE(isfullyclipped(-0.1f, 0, 0.1f, 0.1f));
    clipstack.setsize(0);
    EXPECT_FALSE(isfullyclipped(5, 5, 1, 1)) << "nothing clips without a clip";
}

TEST_F(Tree, ADestroyedWidgetLeavesNoRoutingPointerBehind)
{
    object *root = new object;
    leaf *a = add(root, new leaf(0.1f, 0.1f));
    hovering = a;
    selected = a;
    setfocus(a);
    delete root;
    EXPECT_EQ(hovering, nullptr);
    EXPECT_EQ(selected, nullptr);
    EXPECT_EQ(focused, nullptr);
}

TEST_F(Tree, AWidgetWithoutChildrenIsStillAttachedAndInitialised)
{
    object parent;
    build.add(&parent);
    leaf *o = new leaf(0.1f, 0.1f);
    addui(o, -1);
    build.pop();
    EXPECT_TRUE(o->inited);
    EXPECT_EQ(o->parent, &parent);
    ASSERT_EQ(parent.children.length(), 1);
}
