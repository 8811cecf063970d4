// The containers, built in C++: the sizes and spans of rows, grids, spacers,
// clippers and scrollers worked out by hand, and the script condition that
// picks a conditional's child.
#include "uitest.h"
#include "uilayout.h"
#include "uiref.h"

using namespace gui;

namespace
{
    // A filler that takes the left or top edge of its span, so that its
    // place shows where the span starts.
    filler *box(object *parent, float w, float h)
    {
        filler *f = new filler(w, h);
        f->adjust = ALIGN_LEFT | ALIGN_BOTTOM;
        parent->children.add(f);
        f->parent = parent;
        return f;
    }

    struct Layout : uitest::Interface {};
}

TEST_F(Layout, ARowSharesItsRoomOutPerGap)
{
    list row(true, 0.05f);
    filler *a = box(&row, 0.1f, 0.1f), *b = box(&row, 0.2f, 0.05f), *c = box(&row, 0.1f, 0.1f);
    row.layout();
    EXPECT_FLOAT_EQ(row.w, 0.5f);
    EXPECT_FLOAT_EQ(row.h, 0.1f);
    // Stretched over 0.7: the room beyond the children, 0.3, in two shares.
    row.adjust = CLAMP_LEFT | CLAMP_RIGHT;
    row.adjustlayout(0, 0, 0.7f, 0.1f);
    EXPECT_FLOAT_EQ(a->x, 0);
    EXPECT_FLOAT_EQ(b->x, 0.25f);
    EXPECT_FLOAT_EQ(c->x, 0.6f);
    // A child centred in its span sits in the middle of its width plus a
    // share.
    b->adjust = ALIGN_HCENTER | ALIGN_BOTTOM;
    row.layout();
    row.adjustlayout(0, 0, 0.7f, 0.1f);
    EXPECT_FLOAT_EQ(b->x, 0.25f + 0.075f);
}

TEST_F(Layout, AColumnOfOneChildGivesItTheWholeHeight)
{
    list column(false, 0.1f);
    filler *only = box(&column, 0.2f, 0.1f);
    only->adjust = ALIGN_LEFT | ALIGN_TOP;
    column.layout();
    EXPECT_FLOAT_EQ(column.h, 0.1f);
    column.adjust = CLAMP_BOTTOM | CLAMP_TOP;
    column.adjustlayout(0, 0, 0.2f, 0.5f);
    // Its span is the column's height: it aligns to the span's far edge.
    EXPECT_FLOAT_EQ(only->y, 0.4f);
}

TEST_F(Layout, ATableCountsItsLastIncompleteRow)
{
    table grid(2, 0.01f);
    float sizes[5][2] = { { 0.1f, 0.05f }, { 0.2f, 0.1f }, { 0.15f, 0.05f }, { 0.1f, 0.05f }, { 0.1f, 0.2f } };
    std::vector<filler *> cells;
    for(auto &s : sizes) cells.push_back(box(&grid, s[0], s[1]));
    grid.layout();
    ASSERT_EQ(grid.widths.length(), 2);
    ASSERT_EQ(grid.heights.length(), 3);
    EXPECT_FLOAT_EQ(grid.w, 0.15f + 0.2f + 0.01f);
    EXPECT_FLOAT_EQ(grid.h, 0.1f + 0.05f + 0.2f + 2 * 0.01f);
    grid.adjustchildren();
    EXPECT_FLOAT_EQ(cells[3]->x, 0.15f + 0.01f);
    EXPECT_FLOAT_EQ(cells[3]->y, 0.1f + 0.01f);
    EXPECT_FLOAT_EQ(cells[4]->x, 0);
    EXPECT_FLOAT_EQ(cells[4]->y, 0.1f + 0.05f + 2 * 0.01f);
}

TEST_F(Layout, ATableOfNoColumnsHasOne)
{
    for(int columns : { 0, -3 })
    {
        table grid(columns, 0);
        box(&grid, 0.1f, 0.1f);
        box(&grid, 0.2f, 0.1f);
        grid.layout();
        EXPECT_EQ(grid.columns, 1);
        EXPECT_FLOAT_EQ(grid.w, 0.2f);
        EXPECT_FLOAT_EQ(grid.h, 0.2f);
    }
}

TEST_F(Layout, SpacersOffsetsAndFillers)
{
    spacer empty(0.01f, 0.01f);
    empty.layout();
    EXPECT_FLOAT_EQ(empty.w, 0.02f);
    EXPECT_FLOAT_EQ(empty.h, 0.02f);

    spacer around(0.02f, 0.03f);
    filler *inside = box(&around, 0.1f, 0.1f);
    around.layout();
    EXPECT_FLOAT_EQ(around.w, 0.14f);
    EXPECT_FLOAT_EQ(around.h, 0.16f);
    around.adjustchildren();
    EXPECT_FLOAT_EQ(inside->x, 0.02f);
    EXPECT_FLOAT_EQ(inside->y, 0.03f);

    offsetter shifted(0.05f, 0.1f);
    filler *moved = box(&shifted, 0.1f, 0.1f);
    shifted.layout();
    EXPECT_FLOAT_EQ(shifted.w, 0.15f);
    shifted.adjustchildren();
    EXPECT_FLOAT_EQ(moved->x, 0.05f);
    EXPECT_FLOAT_EQ(moved->y, 0.1f);

    filler wide(0.3f, 0);
    box(&wide, 0.1f, 0.2f);
    wide.layout();
    EXPECT_FLOAT_EQ(wide.w, 0.3f);
    EXPECT_FLOAT_EQ(wide.h, 0.2f);
}

TEST_F(Layout, AClipperShowsAtMostItsSize)
{
    clipper narrow(0.3f, 0);
    box(&narrow, 0.5f, 0.1f);
    narrow.layout();
    EXPECT_FLOAT_EQ(narrow.w, 0.3f);
    EXPECT_FLOAT_EQ(narrow.virtw, 0.5f);
    EXPECT_TRUE(narrow.needsclip());

    clipper roomy(0.3f, 0);
    box(&roomy, 0.2f, 0.1f);
    roomy.layout();
    EXPECT_FLOAT_EQ(roomy.w, 0.2f);
    EXPECT_FALSE(roomy.needsclip());
}

TEST_F(Layout, AScrollerHitsItsContentWhereItIsScrolledTo)
{
    scroller view(0, 0.15f);
    list *column = new list(false, 0);
    view.children.add(column);
    column->parent = &view;
    uitest::solid *first = new uitest::solid(0.2f, 0.1f), *second = new uitest::solid(0.2f, 0.1f);
    for(uitest::solid *r : { first, second })
    {
        column->children.add(r);
        r->parent = column;
    }
    view.layout();
    view.adjustchildren();
    EXPECT_FLOAT_EQ(view.h, 0.15f);
    EXPECT_FLOAT_EQ(view.virth, 0.2f);
    EXPECT_FLOAT_EQ(view.vscale(), 0.75f);
    view.setvscroll(0.1f);
    EXPECT_FLOAT_EQ(view.offsety, 0.05f) << "clamped to the content's limit";

    view.offsety = 0.1f;
    EXPECT_EQ(view.target(0.1f, 0.05f), second) << "tested at 0.15 in the content";
    EXPECT_EQ(view.target(0.1f, 0.1f), nullptr) << "shifted to the content's end";
    view.offsety = 0;
    EXPECT_EQ(view.target(0.1f, 0.05f), first);
}

TEST_F(Layout, AConditionShowsTheFirstChildUnlessItIsNilOrFalse)
{
    struct { const char *cond; int shown; } cases[] =
    {
        { "return function() return 0 end", 0 },
        { "return function() return true end", 0 },
        { "return function() return 'no' end", 0 },
        { "return function() return nil end", 1 },
        { "return function() return false end", 1 },
        // A failing condition is reported and counts as true.
        { "return function() error('broken') end", 0 },
        // A value that is no function is read itself.
        { "return false", 1 },
    };
    for(const auto &c : cases)
    {
        conditional cond(ref(c.cond));
        filler *yes = box(&cond, 0.1f, 0.1f), *no = box(&cond, 0.3f, 0.3f);
        box(&cond, 0.05f, 0.05f);
        cond.layout();
        EXPECT_FLOAT_EQ(cond.w, c.shown == 0 ? 0.1f : 0.3f) << c.cond;
        EXPECT_EQ(cond.findname("", false), c.shown == 0 ? yes : no) << c.cond;
    }
}
