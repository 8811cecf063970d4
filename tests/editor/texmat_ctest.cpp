// Texture and material edits through the script calls.
#include "editortest.h"

namespace
{
    using namespace editortest;

    struct texmat : edittest
    {
        void SetUp() override
        {
            edittest::SetUp();
            // The settex calls below take an index into texmru, not a slot number, so the list has
            // to be filled before a test runs.
            filltexlist();
        }

        // Cube i of the row starts at x = 64 * i, so cell(3) is at 192. The reference lets a test
        // write straight into the world, which sets up a state without recording an undo step.
        cube &cell(int i) { return cellat(64 * i, 0, 448, 64); }

        // Four 64 cubes in a row along x on the solid ground's top layer.
        void selectrow() { select(ivec(0, 0, 448), ivec(4, 1, 1), 64, O_TOP); }
    };

    TEST_F(texmat, materialsbynameandfilter)
    {
        cell(0).material = MAT_WATER;
        cell(1).material = MAT_LAVA | MAT_DEATH;
        cell(2).material = MAT_WATER | MAT_NOCLIP;
        selectrow();
        // The second argument is the filter. Cells 0 and 2 both hold water as their volume and
        // turn to air, and cell 2 loses its noclip flag along with the water.
        eval("CAPI.editmat('', 'water')");
        EXPECT_EQ(cell(0).material, MAT_AIR) << "water filtered to air";
        EXPECT_EQ(cell(1).material, MAT_LAVA | MAT_DEATH) << "lava is not water";
        EXPECT_EQ(cell(2).material, MAT_AIR) << "the filter looks at the volume only";

        eval("CAPI.editmat('glass', '')");
        loopi(4) EXPECT_EQ(cell(i).material, MAT_GLASS | MAT_CLIP) << i;

        // The cells start as glass with MAT_CLIP. After both edits no clip bit of the glass is
        // left, and noclip has not displaced the water.
        eval("CAPI.editmat('water', '') CAPI.editmat('noclip', '')");
        EXPECT_EQ(cell(0).material, MAT_WATER | MAT_NOCLIP) << "a clip material keeps the volume";
        eval("CAPI.editmat('air', '')");
        loopi(4) EXPECT_EQ(cell(i).material, MAT_AIR) << i;
    }

    TEST_F(texmat, unknownmaterialnameschangenothing)
    {
        cell(0).material = MAT_WATER;
        selectrow();
        // The first call has an unknown filter, the second an unknown material, since names are
        // matched by case. Both are refused before an undo step is recorded, which the empty undos
        // list shows.
        std::string log = output("CAPI.editmat('water', 'mud') CAPI.editmat('Water', '')");
        EXPECT_NE(log.find("unknown material \"mud\""), std::string::npos) << log;
        EXPECT_NE(log.find("unknown material \"Water\""), std::string::npos) << log;
        EXPECT_EQ(cell(0).material, MAT_WATER);
        EXPECT_TRUE(undos.empty());
    }

    TEST_F(texmat, replacingwithoutaselectionisanundostep)
    {
        loopi(4) loopj(6) cell(i).texture[j] = 2;
        // This cube lies outside the row and the selection, so it can only change if replace works
        // on the whole world.
        cellat(0, 512, 448, 64).texture[O_TOP] = 2;
        select(ivec(0, 0, 448), ivec(1, 1, 1), 64, O_TOP);
        eval("CAPI.settex(5)");
        EXPECT_EQ(cell(0).texture[O_TOP], 5);
        EXPECT_EQ(reptex, 2) << "the replaced texture is remembered";
        // Steps that share a timestamp are undone together. Moving the clock by hand keeps the
        // settex and the replace apart; without it the undo below would take back both.
        totalmillis++;
        eval("CAPI.replace()");
        EXPECT_EQ(cell(1).texture[O_TOP], 5) << "everywhere";
        EXPECT_EQ(cellat(0, 512, 448, 64).texture[O_TOP], 5);
        // Only a top face was edited, yet replace swaps texture 2 for 5 on the other faces too.
        EXPECT_EQ(cell(1).texture[O_LEFT], 5);
        totalmillis++;
        eval("CAPI.undo()");
        EXPECT_EQ(cell(1).texture[O_TOP], 2) << "undo takes the whole world back";
        EXPECT_EQ(cellat(0, 512, 448, 64).texture[O_TOP], 2);
        EXPECT_EQ(cell(0).texture[O_TOP], 5) << "but not the edit before";
    }

    TEST_F(texmat, replacingafteramixededitisrefused)
    {
        cell(0).texture[O_TOP] = 2;
        cell(1).texture[O_TOP] = 3;
        // The two selected tops hold different textures, 2 and 3, so the edit has no single
        // replaced texture to remember; reptex becomes -1 and replace has nothing to look for.
        select(ivec(0, 0, 448), ivec(2, 1, 1), 64, O_TOP);
        eval("CAPI.settex(4)");
        EXPECT_EQ(reptex, -1);
        std::string log = output("CAPI.replace()");
        EXPECT_NE(log.find("can only replace after a texture edit"), std::string::npos) << log;
    }

    TEST_F(texmat, steppingthroughrecenttextures)
    {
        selectrow();
        eval("CAPI.edittex(1)");
        EXPECT_EQ(curtexindex, 0) << "the first step re-applies the current texture";
        EXPECT_EQ(cell(0).texture[O_TOP], texmru[0]);
        EXPECT_EQ(texmru.length(), vslots.length()) << "the list holds every slot";
        // Two more steps go from index 0 to 2, and the last cube of the row shows that the whole
        // selection is retextured.
        eval("CAPI.edittex(1) CAPI.edittex(1)");
        EXPECT_EQ(curtexindex, 2);
        EXPECT_EQ(cell(3).texture[O_TOP], texmru[2]);
        eval("for i = 1, 20 do CAPI.edittex(1) end");
        EXPECT_EQ(curtexindex, texmru.length() - 1) << "the end of the list holds";
        // The index stops at 0 instead of wrapping round. Twenty steps reach it from the end only
        // while the list has at most 21 entries.
        eval("for i = 1, 20 do CAPI.edittex(-1) end");
        EXPECT_EQ(curtexindex, 0);
        ushort before = cell(0).texture[O_TOP];
        eval("CAPI.settex(100)");
        EXPECT_EQ(cell(0).texture[O_TOP], before) << "no entry 100";
    }

    TEST_F(texmat, thetextureonaselectedface)
    {
        cell(0).texture[O_TOP] = 6;
        select(ivec(0, 0, 448), ivec(1, 1, 1), 64, O_TOP);
        EXPECT_EQ(eval("return CAPI.getseltex()"), "6");
        // The cube at z 512 sits on top of the ground and is empty. No texture edit has run in
        // this test, so getreptex still answers -1.
        select(ivec(0, 0, 512), ivec(1, 1, 1), 64, O_TOP);
        EXPECT_EQ(eval("return CAPI.getseltex()"), "") << "nothing for an empty cube";
        EXPECT_EQ(eval("return CAPI.getreptex()"), "-1");
    }

    TEST_F(texmat, allfacesandonefaceofcubeswithchildren)
    {
        // Asking for size 32 splits the 64 cube into eight children. The negative sizes below only
        // look cubes up and never split them, so the checks leave the world as the edit made it.
        lookupcube(0, 0, 448, 32);
        select(ivec(0, 0, 448), ivec(1, 1, 1), 64, O_TOP);
        eval("CAPI.settex(3)");
        // The child at z 480 is in the upper half, so its top is part of the selected face. Its
        // left side keeps the default, as only the selected orientation is edited.
        EXPECT_EQ(lookupcube(0, 0, 480, -32).texture[O_TOP], texmru[3]);
        EXPECT_EQ(lookupcube(0, 0, 480, -32).texture[O_LEFT], DEFAULT_GEOM);
        // A global switch that makes the edit cover all six faces. It is lowered right after the
        // call so that later tests texture one face again.
        allfaces = 1;
        eval("CAPI.settex(4)");
        allfaces = 0;
        loopi(8)
        {
            // The bits of i pick the child's corner along x, y and z: i = 5 gives (32, 0, 480).
            // All eight children are checked, the lower ones included.
            ivec o(i, ivec(0, 0, 448), 32);
            loopj(6) EXPECT_EQ(lookupcube(o.x, o.y, o.z, -32).texture[j], texmru[4]) << i << " " << j;
        }
    }
}

namespace
{
    // The body of vdelta runs with usevdelta raised, which is lowered again
    // even when the body fails; variant-slot edits refuse outside edit mode.
    TEST_F(texmat, vdeltaraisesusevdeltaforitsbody)
    {
        select(ivec(0, 0, 448), ivec(1, 1, 1), 64, O_TOP);
        // The body stores the value in a local of the surrounding chunk, so what is returned is
        // usevdelta as it stood while the body ran.
        EXPECT_EQ(eval("local seen CAPI.vdelta(function() seen = CAPI.getvar('usevdelta') end) return seen"), "1");
        std::string log = output("CAPI.vdelta(function() error('inside the body') end)");
        EXPECT_NE(log.find("inside the body"), std::string::npos) << log;
        EXPECT_EQ(usevdelta, 0);
        // The test starts in edit mode, so this toggle leaves it, and the calls that follow must
        // be refused.
        eval("CAPI.edittoggle()");
        log = output("CAPI.vrotate(1) CAPI.vdelta(function() end)");
        EXPECT_NE(log.find("operation only allowed in edit mode"), std::string::npos) << log;
    }
}
