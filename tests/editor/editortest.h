// The editor's tests: a player logged in to a server program of its own on
// 127.0.0.1, whose rights decision makes it an administrator, an empty 1024
// world (solid below z = 512) entered in edit mode through the script call
// the E key runs, and a text form of the whole octree so that worlds can be
// compared cell for cell.
#ifndef KORVEX_TEST_EDITORTEST_H
#define KORVEX_TEST_EDITORTEST_H

#include <gtest/gtest.h>

#include <string>

#include "testsupport.h"
#include "scriptrun.h"
#include "stdoutcapture.h"
#include "playerlogin.h"
#include "worldtext.h"

#include "octaedit.h"
#include "entedit.h"
#include "editing_system.h"
#include "world.h"
#include "worldio.h"
#include "vslot.h"
#include "kx_lua.h"
#include "gameprotocol.h"

namespace editortest
{
    using worldtext::describe;
    using worldtext::describeworld;

    // The cell of exactly this size at (x, y, z), split out of its leaf.
    inline cube &cellat(int x, int y, int z, int size) { return lookupcube(x, y, z, size); }

    // Variant slots 0..n-1, so that texture indices are real slots.
    inline void makevslots(int n)
    {
        vslots.deletecontents();
        loopi(n) vslots.add(new VSlot(nullptr, i));
    }

    // The newest step of a list swapped as it travels to the other
    // players: the edits that carry it are filled in and the block of the
    // cells as they were returned; the step is taken off the list (the
    // caller frees it), or put back when it cannot travel (none then).
    inline undoblock *swapnewest(undolist &from, sharededits &edits, undoblock *&step)
    {
        step = from.poplast();
        undoblock *r = sharedswap(step, edits);
        if(!r) from.add(step);
        return r;
    }

    struct edittest : ::testing::Test
    {
        playerlogin::session user;
        // The player's home, which the server reads the map from too.
        testsupport::tempdir &home = user.home;
        std::string printed;

        void SetUp() override
        {
            lua::engine.destroy();
            capturestdout([] { lua::engine.create(); });
            ASSERT_TRUE(lua::engine.hashandle());
            ASSERT_TRUE(user.login());
            makevslots(8);
            reptex = curtexindex = -1;
            lasttex = 0;
            undomegs = 5;
            ASSERT_TRUE(user.edittoggle());
        }

        void TearDown() override
        {
            user.logout();
            pruneundos(0);
            freeeditinfo(localedit);
            emptymap(10, true, nullptr, false);
            vslots.deletecontents();
            lua::engine.pop(0);
        }

        std::string eval(const std::string &code) { return scriptrun::eval(code, printed); }
        std::string output(const std::string &code) { return scriptrun::output(code); }

        // A selection of s cubes of grid g from o on face orient, whole cubes.
        static selinfo selection(const ivec &o, const ivec &s, int g, int orient)
        {
            selinfo r;
            r.o = o;
            r.s = s;
            r.grid = g;
            r.orient = orient;
            int d = dimension(orient);
            r.cxs = 2 * s[R[d]];
            r.cys = 2 * s[C[d]];
            return r;
        }

        // Makes it the editor's selection.
        static void select(const ivec &o, const ivec &s, int g, int orient)
        {
            sel = selection(o, s, g, orient);
            havesel = true;
        }
    };
}

#endif
