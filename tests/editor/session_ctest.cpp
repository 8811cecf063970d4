// A scripted editing session through the script calls, saved through the
// map writer: the file is a whole gzip stream, reloads to the same cells,
// and the same session writes the same bytes every time.
#include "editortest.h"

namespace
{
    using namespace editortest;

    // Fixture for edits made through script calls: run() is the shared session that the two save
    // tests write out, while the other tests issue calls of their own through frame() or eval().
    struct session : edittest
    {
        // One frame each: edits of one frame undo as one step.
        void frame(const std::string &code)
        {
            // Undo steps are grouped by this time, so without the advance the undo calls in run()
            // would take back more than the one call before them.
            totalmillis++;
            eval(code);
        }

        // Both save tests compare what this leaves behind, so from a freshly set up fixture it
        // must give the same world each time.
        void run()
        {
            frame("CAPI.editing_createcube(0, 0, 512, 64)");
            frame("CAPI.editing_createcube(64, 0, 512, 64)");
            frame("CAPI.editing_createcube(128, 0, 512, 32)");
            frame("CAPI.editing_pushcubecorner(0, 0, 512, 64, 5, 2, 1)");
            // Face -1 stands for all six faces, where the 4 in the next call names a single one.
            frame("CAPI.editing_setcubetex(64, 0, 512, 64, -1, 3)");
            frame("CAPI.editing_setcubetex(0, 0, 512, 64, 4, 5)");
            frame("CAPI.editing_setcubemat(192, 0, 512, 64, 1)");
            frame("CAPI.editing_deletecube(64, 64, 448, 64)");
            // Takes back the deletion just made, and the redo deletes the cube again, so the pair
            // leaves the world as it was before them.
            frame("CAPI.undo()");
            frame("CAPI.redo()");
            select(ivec(0, 0, 512), ivec(2, 1, 1), 64, O_TOP);
            frame("CAPI.rotate(1)");
            frame("CAPI.flip()");
            frame("CAPI.editmat('glass', '')");
            // Only the glass goes; the rotation and the flip had frames of their own and stay.
            frame("CAPI.undo()");
            select(ivec(0, 0, 448), ivec(4, 2, 2), 32, O_TOP);
            frame("CAPI.copy()");
            select(ivec(256, 256, 512), ivec(1, 1, 1), 32, O_TOP);
            frame("CAPI.paste()");
            // Enlarging puts the world in the first octant below a solid
            // half; emptied again, the world shrinks back.
            frame("CAPI.mapenlarge()");
            // These three calls cover the rest of the lower half, z from 0 to 1023. Their
            // coordinates of 1024 are in range only while the world is enlarged; at its size of
            // 1024 they would be refused.
            frame("CAPI.editing_deletecube(1024, 0, 0, 1024)");
            frame("CAPI.editing_deletecube(0, 1024, 0, 1024)");
            frame("CAPI.editing_deletecube(1024, 1024, 0, 1024)");
            frame("CAPI.shrinkmap()");
        }
    };

    TEST_F(session, ascriptedsessionsavesandreloadstothesamecells)
    {
        // Takes a description of the cells before saving, wipes the world, loads the file and
        // compares the descriptions.
        run();
        EXPECT_EQ(worldsize, 1024) << "shrinking undid the enlarging";
        std::string edited = describeworld();
        ASSERT_TRUE(save_world("base/session"));
        std::string file = home.file("data/base/session.ogz");
        EXPECT_EQ(testsupport::shell("gzip -t '" + file + "'").status, 0);

        // The world is emptied so that the cells compared at the end can only come from the file.
        emptymap(10, true, nullptr, false);
        ASSERT_NE(describeworld(), edited);
        setmapfilenames("base/session");
        stream *f = opengzfile(ogzname, "rb");
        ASSERT_NE(f, nullptr);
        octaheader hdr;
        compatheader chdr;
        // Header and body are read on from the same stream, so the header goes first; the body
        // reader also needs the two header structures it fills.
        ASSERT_TRUE(readmapheader(f, ogzname, hdr, chdr));
        ASSERT_TRUE(readmapbody(f, ogzname, "base/session", hdr, chdr, true));
        delete f;
        EXPECT_EQ(describeworld(), edited);
    }

    TEST_F(session, thesamesessionwritesthesamebytes)
    {
        run();
        ASSERT_TRUE(save_world("base/first"));
        // Resetting the fixture by hand lets the second run start from the same state as the
        // first. The calls stay paired, since the framework tears down the second setup itself.
        // The first file is read only after this, so it has to outlast the reset.
        TearDown();
        SetUp();
        run();
        ASSERT_TRUE(save_world("base/second"));
        std::string a = testsupport::readfile(home.file("data/base/first.ogz")),
                    b = testsupport::readfile(home.file("data/base/second.ogz"));
        // Two empty strings would compare equal as well.
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(a == b) << "the two saves differ";
    }

    TEST_F(session, scriptcubecallsreshapesinglecubes)
    {
        frame("CAPI.editing_createcube(0, 0, 512, 64)");
        cube &grown = cellat(0, 0, 512, 64);
        EXPECT_TRUE(isentirelysolid(grown)) << "grown out of the cell below";
        frame("CAPI.editing_pushcubecorner(0, 0, 512, 64, 5, 2, 1)");
        // Face 5, script corner 2 is selection corner 2: bit 1 set, the far
        // side along C[2] = y, x near: the top edge byte 8 + 0 + 2.
        EXPECT_EQ(cubeedge(grown, 2, 0, 1), 0x70);
        EXPECT_EQ(cubeedge(grown, 2, 0, 0), 0x80);
        EXPECT_EQ(cubeedge(grown, 2, 1, 0), 0x80);
        EXPECT_EQ(cubeedge(grown, 2, 1, 1), 0x80);

        // At z = 0 there is no cell below: the cube grows from the one above.
        loopi(6) cellat(0, 0, 64, 64).texture[i] = 4;
        // The floor fills everything below 512, so unless the cell is emptied first it would be
        // solid whatever the call did.
        emptyfaces(cellat(0, 0, 0, 64));
        frame("CAPI.editing_createcube(0, 0, 0, 64)");
        EXPECT_TRUE(isentirelysolid(cellat(0, 0, 0, 64)));
        // Texture 4 was put only on the cell above, so finding it here shows which neighbour was
        // copied.
        loopi(6) EXPECT_EQ(cellat(0, 0, 0, 64).texture[i], 4) << i;

        frame("CAPI.editing_setcubetex(0, 0, 512, 64, -1, 6)");
        loopi(6) EXPECT_EQ(grown.texture[i], 6) << "all faces, face " << i;
        frame("CAPI.editing_setcubemat(0, 0, 512, 64, 3)");
        EXPECT_EQ(grown.material, MAT_GLASS | MAT_CLIP) << "glass is also clip";
        // Material -1 resets the cell to air, and the clip flag that came with the glass goes too.
        frame("CAPI.editing_setcubemat(0, 0, 512, 64, -1)");
        EXPECT_EQ(grown.material, MAT_AIR);
        frame("CAPI.editing_deletecube(0, 0, 512, 64)");
        EXPECT_TRUE(isempty(cellat(0, 0, 512, 64)));
    }

    TEST_F(session, badcubecoordinatesarerefusedwithoneerror)
    {
        std::string before = describeworld();
        struct badcall { const char *code, *call; };
        // The cases break different rules: 3 and 5 are off the grid of 64, sizes 3 and 12 are no
        // powers of two, 2048 exceeds the world, -64 and 1024 lie outside it, and size 0 is no
        // size. Creating a cube of 1024 is refused because it would have no neighbour to grow
        // from.
        const badcall calls[] = {
            { "CAPI.editing_createcube(3, 0, 512, 64)", "createCube" },
            { "CAPI.editing_createcube(0, 0, 512, 3)", "createCube" },
            { "CAPI.editing_createcube(0, 0, 0, 2048)", "createCube" },
            { "CAPI.editing_createcube(0, 0, 0, 1024)", "createCube" },
            { "CAPI.editing_deletecube(-64, 0, 0, 64)", "deleteCube" },
            { "CAPI.editing_deletecube(0, 0, 1024, 64)", "deleteCube" },
            { "CAPI.editing_setcubetex(0, 0, 12, 12, 0, 1)", "setCubeTexture" },
            { "CAPI.editing_setcubemat(5, 0, 0, 64, 1)", "setCubeMaterial" },
            { "CAPI.editing_pushcubecorner(0, 0, 0, 0, 5, 0, 1)", "pushCubeCorner" },
        };
        for(const badcall &c : calls)
        {
            std::string log = output(c.code);
            EXPECT_NE(log.find(std::string("Bad cube coordinates to ") + c.call), std::string::npos) << c.code << "\n" << log;
        }
        EXPECT_EQ(describeworld(), before);
        // The coordinate check accepts this size, so createCube refuses it by a condition of its
        // own.
        EXPECT_TRUE(EditingSystem::checkCubeCoords(0, 0, 0, 1024)) << "a size of the whole world is a coordinate";
        EXPECT_FALSE(EditingSystem::checkCubeCoords(0, 0, 0, 12));
        EXPECT_FALSE(EditingSystem::checkCubeCoords(0, 0, 0, 2048));
        EXPECT_FALSE(EditingSystem::checkCubeCoords(0, 0, 1024, 8));
    }

    TEST_F(session, erasinggeometryemptiesthewholeworldineightsteps)
    {
        frame("CAPI.editing_erasegeometry()");
        loopi(8) EXPECT_TRUE(isempty(worldroot[i])) << i;
        // Counts the blocks in the undo list, one for each octant of the root.
        int steps = 0;
        for(undoblock *u = undos.first; u; u = u->next) steps++;
        EXPECT_EQ(steps, 8);
        // All eight blocks were made in one frame, so a single undo restores them together. The
        // first four root cubes are the lower half, which was solid at the start.
        frame("CAPI.undo()");
        loopi(4) EXPECT_TRUE(isentirelysolid(worldroot[i])) << i;
    }

    TEST_F(session, outsideeditmodeeditsarerefused)
    {
        eval("CAPI.edittoggle()");
        ASSERT_FALSE(editmode);
        // With a valid selection in place, the calls are refused for the mode and not for want of
        // something to edit.
        select(ivec(0, 0, 448), ivec(1, 1, 1), 64, O_TOP);
        std::string before = describeworld();
        std::string log = output("CAPI.delcube() CAPI.flip() CAPI.rotate(1) CAPI.editface(1, 0) CAPI.paste()");
        EXPECT_NE(log.find("operation only allowed in edit mode"), std::string::npos) << log;
        EXPECT_EQ(describeworld(), before);
    }
}

namespace
{
    using namespace editortest;

    TEST_F(edittest, anannouncededitisanunsavedchange)
    {
        // The flag is static and outlives a test, so it is cleared first to show that this edit
        // sets it, and again afterwards for the tests that follow.
        EditingSystem::madeChanges = false;
        eval("CAPI.editing_deletecube(0, 0, 448, 64)");
        EXPECT_TRUE(EditingSystem::madeChanges);
        EditingSystem::madeChanges = false;
    }
}
