// Cube edits through the script calls, with undo and redo: the shapes are
// worked out from the edge encoding (two nibbles per edge, 0..8), not read
// back from the code.
#include "editortest.h"

namespace
{
    using namespace editortest;

    struct cubeedit : edittest
    {
        // A solid 64 cube whose top face touches the empty half.
        cube &top() { return cellat(0, 0, 448, 64); }

        void selecttop() { select(ivec(0, 0, 448), ivec(1, 1, 1), 64, O_TOP); }

        // Something with no symmetry in a 2 x 2 x 2 block of 64 cubes at
        // (0, 0, 384): textures by place, one corner pushed, one cube gone.
        void scramble()
        {
            loopi(8)
            {
                ivec o(i, ivec(0, 0, 384), 64);
                cube &c = lookupcube(o.x, o.y, o.z, 64);
                loopj(6) c.texture[j] = (i + j) % 8;
            }
            cellat(64, 0, 384, 64).edges[8] = edgemake(0, 5);
            emptyfaces(cellat(0, 64, 448, 64));
            lookupcube(64, 64, 448, 32).texture[O_TOP] = 7;
        }
    };

    TEST_F(cubeedit, pushingthetopfacelowersitscornersstepbystep)
    {
        selecttop();
        eval("CAPI.editface(1, 0)");
        EXPECT_EQ(top().faces[2], 0x70707070u) << "the four top corners move from 8 to 7";
        EXPECT_EQ(top().faces[0], F_SOLID);
        eval("for i = 1, 7 do CAPI.editface(1, 0) end");
        EXPECT_TRUE(isempty(top())) << "a face pushed down to its bottom empties the cube";
    }

    TEST_F(cubeedit, undoandredoofonerunofeditsonaselection)
    {
        selecttop();
        eval("CAPI.editface(1, 0) CAPI.editface(1, 0)");
        EXPECT_EQ(top().faces[2], 0x60606060u);
        eval("CAPI.undo()");
        EXPECT_EQ(top().faces[2], F_SOLID) << "both pushes on one selection are one undo step";
        eval("CAPI.redo()");
        EXPECT_EQ(top().faces[2], 0x60606060u);
        eval("CAPI.undo()");
        selecttop();
        eval("CAPI.delcube()");
        EXPECT_TRUE(isempty(top()));
        std::string log = output("CAPI.redo()");
        EXPECT_NE(log.find("nothing more to redo"), std::string::npos) << "a new edit drops the redo list\n" << log;
    }

    TEST_F(cubeedit, withnoundomemorytheeditstaysandnothingcanbeundone)
    {
        undomegs = 0;
        selecttop();
        eval("CAPI.delcube()");
        EXPECT_TRUE(isempty(top()));
        std::string log = output("CAPI.undo()");
        EXPECT_NE(log.find("nothing more to undo"), std::string::npos) << log;
        EXPECT_TRUE(isempty(top()));
    }

    // Every edit beyond the limit keeps the newest steps. Each delete of a
    // 64 x 64 layer at grid 1 records 4096 cells of the uncut 64 cube
    // around them, about 4096 x (4 + sizeof(cube)) bytes: eight of them
    // are more than one MiB.
    TEST_F(cubeedit, theundolimitdropstheoldeststeps)
    {
        undomegs = 1;
        const int edits = 12;
        loopi(edits)
        {
            totalmillis++;
            select(ivec(64 * i, 0, 448), ivec(64, 64, 1), 1, O_TOP);
            eval("CAPI.delcube()");
            EXPECT_LE(totalundos, 1 << 20);
        }
        EXPECT_TRUE(isempty(cellat(0, 0, 448, 1))) << "every edit was made";
        int undone = 0;
        while(!undos.empty() && undone < 100)
        {
            totalmillis++;
            eval("CAPI.undo()");
            undone++;
        }
        EXPECT_GT(undone, 0);
        EXPECT_LT(undone, edits) << "older steps went";
        EXPECT_TRUE(isempty(cellat(0, 0, 448, 1))) << "the oldest edit can no longer be undone";
        EXPECT_TRUE(isentirelysolid(cellat(64 * (edits - 1), 0, 448, 1))) << "the newest was undone";
    }

    // An undo step made of several blocks of one frame goes back in one call.
    TEST_F(cubeedit, blocksofoneframeareonestep)
    {
        loopi(3)
        {
            select(ivec(64 * i, 0, 448), ivec(1, 1, 1), 64, O_TOP);
            eval("CAPI.delcube()");
        }
        eval("CAPI.undo()");
        loopi(3) EXPECT_TRUE(isentirelysolid(cellat(64 * i, 0, 448, 64))) << i;
        EXPECT_EQ(sel.o, ivec(0, 0, 448)) << "the selection moves to the undone region";
    }

    TEST_F(cubeedit, ahugeselectionisrefusedbeforeanything)
    {
        std::string before = describeworld();
        select(ivec(0, 0, 0), ivec(1024, 1024, 1024), 1, O_TOP);
        std::string log = output("CAPI.delcube() CAPI.copy()");
        EXPECT_NE(log.find("too large"), std::string::npos) << log;
        EXPECT_EQ(describeworld(), before);
        EXPECT_TRUE(undos.empty());
    }

    // The undo block records the sizes of the cubes it found, so undoing an
    // edit inside a larger cube leaves no split cubes behind.
    TEST_F(cubeedit, undorestoresthesizesofthecubesfound)
    {
        std::string before = describeworld();
        select(ivec(8, 8, 504), ivec(2, 1, 1), 8, O_TOP);
        eval("CAPI.delcube()");
        EXPECT_NE(describeworld(), before);
        eval("CAPI.undo()");
        EXPECT_EQ(describeworld(), before);
    }

    TEST_F(cubeedit, deletingkeepsthematerial)
    {
        top().material = MAT_WATER;
        selecttop();
        eval("CAPI.delcube()");
        EXPECT_TRUE(isempty(top()));
        EXPECT_EQ(top().material, MAT_WATER);
    }

    TEST_F(cubeedit, addingonacubewithchildrengivesthedefaulttexture)
    {
        lookupcube(0, 0, 448, 32).texture[O_TOP] = 5;
        ASSERT_NE(top().children, nullptr);
        selecttop();
        eval("CAPI.editface(-1, 1)");
        cube &added = cellat(0, 0, 512, 64);
        EXPECT_TRUE(isentirelysolid(added));
        loopi(6) EXPECT_EQ(added.texture[i], DEFAULT_GEOM) << i;
        EXPECT_EQ(sel.o, ivec(0, 0, 512)) << "the selection follows the new layer";
        eval("CAPI.editface(1, 1)");
        EXPECT_TRUE(isempty(cellat(0, 0, 512, 64)));
        EXPECT_EQ(sel.o, ivec(0, 0, 448)) << "after removing, the selection sits one step inside";
    }

    TEST_F(cubeedit, ahalfcubeselectionpushesonlyitscorners)
    {
        select(ivec(0, 0, 448), ivec(1, 1, 1), 64, O_TOP);
        sel.cx = 1;
        sel.cxs = 1;
        eval("CAPI.editface(1, 1)");
        // Mode 1 on a half selection acts as a whole-face push of the far
        // half along R[2] = x: corners x = 1 move, x = 0 stay.
        EXPECT_EQ(cubeedge(top(), 2, 0, 0), 0x80);
        EXPECT_EQ(cubeedge(top(), 2, 0, 1), 0x80);
        EXPECT_EQ(cubeedge(top(), 2, 1, 0), 0x70);
        EXPECT_EQ(cubeedge(top(), 2, 1, 1), 0x70);
    }

    TEST_F(cubeedit, fliptwiceandfourturnsrestore)
    {
        scramble();
        std::string start = describeworld();
        select(ivec(0, 0, 384), ivec(2, 2, 2), 64, O_TOP);
        eval("CAPI.flip()");
        EXPECT_NE(describeworld(), start);
        eval("CAPI.flip()");
        EXPECT_EQ(describeworld(), start);
        for(int orient : { O_TOP, O_LEFT, O_FRONT })
        {
            select(ivec(0, 0, 384), ivec(2, 2, 2), 64, orient);
            eval("CAPI.rotate(1)");
            EXPECT_NE(describeworld(), start) << orient;
            eval("CAPI.rotate(1) CAPI.rotate(1) CAPI.rotate(1)");
            EXPECT_EQ(describeworld(), start) << orient;
        }
    }

    TEST_F(cubeedit, aturnbackisthreeturnsforward)
    {
        scramble();
        select(ivec(0, 0, 384), ivec(2, 2, 2), 64, O_TOP);
        eval("CAPI.rotate(-1)");
        std::string back = describeworld();
        eval("CAPI.undo()");
        select(ivec(0, 0, 384), ivec(2, 2, 2), 64, O_TOP);
        eval("CAPI.rotate(1) CAPI.rotate(1) CAPI.rotate(1)");
        EXPECT_EQ(describeworld(), back);
    }

    // A turn of 0 is three quarter turns, as any turn that is not forward:
    // on an odd face three forward turns, on an even face (where forward
    // runs the other way round) three turns of -1.
    TEST_F(cubeedit, aturnofnothingisthreequarterturnsoneveryface)
    {
        scramble();
        for(int orient : { O_TOP, O_BOTTOM, O_LEFT, O_RIGHT })
        {
            const char *quarter = orient % 2 ? "CAPI.rotate(1)" : "CAPI.rotate(-1)";
            select(ivec(0, 0, 384), ivec(2, 2, 2), 64, orient);
            eval(quarter);
            std::string one = describeworld();
            eval("CAPI.undo()");
            select(ivec(0, 0, 384), ivec(2, 2, 2), 64, orient);
            eval("CAPI.rotate(0)");
            std::string nothing = describeworld();
            eval("CAPI.undo()");
            select(ivec(0, 0, 384), ivec(2, 2, 2), 64, orient);
            eval(std::string(quarter) + " " + quarter + " " + quarter);
            EXPECT_EQ(nothing, describeworld()) << orient;
            EXPECT_NE(nothing, one) << orient;
            eval("CAPI.undo() CAPI.undo() CAPI.undo()");
        }
    }

    TEST_F(cubeedit, turningmakestheareasquare)
    {
        select(ivec(0, 0, 384), ivec(2, 3, 1), 64, O_TOP);
        eval("CAPI.rotate(1)");
        EXPECT_EQ(sel.s, ivec(3, 3, 1));
    }

    // A cell is judged on its own shape: whatever the world holds at its
    // origin, the verdict on a shape is the same, and solid, empty and
    // half-height cells are valid.
    TEST_F(cubeedit, validityisjudgedinisolation)
    {
        std::vector<cube> shapes;
        uint seed = 3;
        loopi(200)
        {
            cube c;
            memset(&c, 0, sizeof(c));
            loopj(12)
            {
                seed = seed * 1103515245 + 12345;
                int a = (seed >> 16) % 9, b = (seed >> 8) % 9;
                c.edges[j] = edgemake(min(a, b), max(a, b));
            }
            shapes.push_back(c);
        }
        std::vector<bool> withsolidorigin;
        for(const cube &c : shapes) withsolidorigin.push_back(isvalidcube(c));
        freeocta(worldroot);
        worldroot = newcubes(F_EMPTY, MAT_AIR);
        for(size_t i = 0; i < shapes.size(); i++) EXPECT_EQ(isvalidcube(shapes[i]), withsolidorigin[i]) << i;
        cube c;
        memset(&c, 0, sizeof(c));
        solidfaces(c);
        EXPECT_TRUE(isvalidcube(c));
        loopi(4) cubeedge(c, 2, i & 1, i >> 1) = edgemake(0, 4);
        EXPECT_TRUE(isvalidcube(c)) << "half height";
        emptyfaces(c);
        EXPECT_TRUE(isvalidcube(c));
    }
}
