// Every script call of the edit and blend families, and the editor's part
// of the world family, survives hostile arguments, in and out of edit mode,
// with and without a selection: a wrong type is a script error, anything
// else is used or refused, never a crash (the sanitizer build runs this).
#include "editortest.h"
#include "blendbrush.h"
#include "entedit.h"
#include "octaedit.h"
#include "blend.h"
#include "octa.h"

namespace
{
    using namespace editortest;

    // Each name must exist in CAPI: sweepcall answers 'missing ' plus the name for one that does
    // not, and sweepall fails on it, so a renamed call has to be changed here too. Within a test
    // the names run in this order on one world, so a call meets the state left by those before it.
    const char *const editorcalls[] = {
        // edit family
        "editing_getworldsize", "editing_getgridsize", "editing_erasegeometry", "editing_createcube",
        "editing_deletecube", "editing_setcubetex", "editing_setcubemat", "editing_pushcubecorner",
        "editing_getselent", "renderprogress", "edittoggle", "entcancel", "cubecancel", "cancelsel", "reorient",
        "selextend", "havesel", "clearundos", "copy", "pastehilite", "paste", "undo", "redo", "clearbrush",
        "brushvert", "hmapcancel", "hmapselect", "pushsel", "editface", "delcube", "vdelta", "vrotate", "voffset",
        "vscroll", "vscale", "vlayer", "valpha", "vcolor", "vreset", "vshaderparam", "edittex", "settex", "gettex",
        "getcurtex", "getseltex", "getreptex", "gettexname", "replace", "replacesel", "flip", "rotate", "editmat",
        "npcadd", "npcdel", "spawnent", "requestprivedit", "hasprivedit", "calclight", "patchlight",
        "clearlightmaps", "dumplms", "recalc", "printcube", "remip", "phystest", "genpvs", "testpvs", "clearpvs",
        "pvsstats",
        // blend family
        "clearblendbrushes", "delblendbrush", "addblendbrush", "nextblendbrush", "setblendbrush",
        "getblendbrushname", "curblendbrush", "rotateblendbrush", "paintblendmap", "clearblendmapsel",
        "invertblendmapsel", "invertblendmap", "showblendmap", "optimizeblendmap", "clearblendmap",
        // world family, the editor's entity calls
        "raylos", "raypos", "rayfloor", "iscolliding", "setgravity", "gettargetpos", "gettargetent", "entautoview", "entflip", "entrotate", "entpush", "attachent", "delent",
        "dropent", "entcopy", "entpaste", "enthavesel", "entselect", "entloop", "insel", "entget", "entindex",
        "entset", "nearestent", "zendraentcopy", "zendrapasteent", "finish_dragging", "export_entities", "map", "hasmap",
    };

    struct sweep : edittest
    {
        void SetUp() override
        {
            edittest::SetUp();
            // The table starts with nil and the loop counts to a literal 12, so a thirteenth value
            // needs that bound raised. Each name gets 12 * 5 = 60 calls; the last two forms put
            // plain numbers before the hostile value, so it also arrives behind arguments that
            // pass a type check. pcall swallows script errors, so a wrong type does not fail the
            // sweep.
            eval("hostile = { nil, {}, 1e300, -1e300, 2^31, -2^31, 0/0, 1/0, -1/0, string.rep('x', 100000), "
                 "'%s%s%n%x%p', 'return 1' } "
                 "function sweepcall(name) "
                 "  local f = CAPI[name] "
                 "  if not f then return 'missing ' .. name end "
                 "  for i = 1, 12 do "
                 "    local v = hostile[i] "
                 "    pcall(f, v) pcall(f, v, v) pcall(f, v, v, v, v, v, v, v, v) "
                 "    pcall(f, 64, v, 64, v) pcall(f, 0, 0, 512, 64, v, v, v) "
                 "  end "
                 "  return 'ok' "
                 "end");
        }

        void TearDown() override
        {
            // These are globals that outlive the fixture object, so they are put back by hand,
            // before the base teardown runs.
            entcancel();
            efocus = enthover = -1;
            entlooplevel = 0;
            blendpaintmode = 0;
            stoppaintblendmap();
            clearblendbrushes();
            // The two must agree: gridsize is 1 << gridpower, here 1 << 3 = 8.
            gridpower = 3;
            gridsize = 8;
            edittest::TearDown();
        }

        void sweepall()
        {
            for(const char *name : editorcalls)
            {
                std::string result;
                capturestdout([&] { result = scriptrun::eval(std::string("return sweepcall('") + name + "')"); });
                EXPECT_EQ(result, "ok") << name;
                // Some calls switch edit mode; each pass keeps its own.
                if(editmode != wantedit) capturestdout([] { scriptrun::eval("CAPI.edittoggle()"); });
            }
        }

        // The mode sweepall restores after each name. A test that leaves edit mode must clear this
        // as well, or the mode would be toggled back after the first name and the rest swept in
        // edit mode.
        bool wantedit = true;
    };

    TEST_F(sweep, ineditmodewithaselection)
    {
        // Two layers of 64 cubes from z 448 to 576: the lower one is solid ground, the upper one,
        // from 512, is empty, so the calls meet both kinds of cube.
        select(ivec(0, 0, 448), ivec(2, 2, 2), 64, O_TOP);
        blendpaintmode = 1;
        sweepall();
        EXPECT_TRUE(worldroot != nullptr);
    }

    TEST_F(sweep, ineditmodeattheworldscorner)
    {
        // The selected cube ends at 960 + 64 = 1024 on each axis, so anything that steps one cube
        // further leaves the world.
        select(ivec(960, 960, 960), ivec(1, 1, 1), 64, O_TOP);
        hmapedit = 1;
        hmapsel = true;
        cur = ivec(1008, 1008, 496);
        sweepall();
        // The fixture's own TearDown does not reset the height-map flags, so the test that raised
        // them lowers them.
        hmapedit = 0;
        hmapsel = false;
    }

    TEST_F(sweep, outsideeditmode)
    {
        eval("CAPI.edittoggle()");
        wantedit = false;
        sweepall();
    }
}
