// Every function registered in CAPI and in the model formats' tables (obj,
// md5, iqm, smd), called with hostile arguments: nil, a table, huge and tiny
// numbers, the integer limits, NaN and the infinities, a 100 KB string, a
// format string, and eight arguments at once; the format functions also
// from the script of a model being loaded. The lists of functions are read
// at run time, so every function added later is swept too. Each function runs in a child process of its own, so that one that
// ends the program (quit) or trips a sanitizer is told apart from the rest,
// and so that nothing one function leaves behind disturbs the next.
//
// The children run in a temporary home directory, where every file a
// script may name is written. Messages go to the network seam's stand-in
// outbox with recording off, so nothing leaves the process; no binding
// starts a program or looks up a host name.
#include "kx_lua.h"
#include "outbox.h"
#include "logic_system.h"
#include "world.h"

#include "childprocess.h"
#include "scriptrun.h"
#include "stdoutcapture.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif
#include <vector>

#ifdef CLIENT
#include "localserverseam.h"

namespace
{
    // map() would start a server process: in the sweep it starts none.
    int nostart(const char *, char *const [], const char *) { return -1; }
    struct nostarts { nostarts() { local_server::set_starter(nostart); } } startnothing;
}
#endif

namespace
{
    // Lua expressions of the hostile values.
    const char *const HOSTILE[] =
    {
        "nil", "{}", "{ {}, x = {} }", "1e300", "-1e300", "2^31", "-2^31", "2^31 - 1", "2^63", "0/0", "1/0", "-1/0",
        "string.rep('x', 100 * 1024)", "'%s%s%s%n%n%x%p'", "''", "-1", "0",
    };

    // What comes before the hostile value: nothing, then leads that let a
    // function get past its first argument to the others (ent is a logic
    // entity, for the functions that act on one).
    const char *const LEADS[] = { "", "0, ", "-1, ", "'a', ", "1, 'a', ", "ent, ", "ent, 0, " };

    // Functions that end the program when they are called: for them an
    // ordinary exit is the expected outcome.
    bool quits(const std::string &name)
    {
        return name == "quit" || name == "force_quit";
    }

    // The calls of one function: every hostile value after every lead, once
    // alone and once repeated to fill eight arguments.
    std::string sweepcode(const std::string &name, const std::string &table = "CAPI")
    {
        std::string code = "local f = " + table + "['" + name + "']\n";
        // The quitting functions end the program with the entity still
        // registered; until disconnecting clears the logic entities, the
        // leak check at exit would count it.
        if(quits(name)) code += "local ent = nil\n";
        else code += "local made, ent = pcall(entity_store.new, 'logic_entity')\n"
                     "if not made then ent = nil end\n";
        for(const char *value : HOSTILE) for(const char *lead : LEADS)
        {
            std::string v = value;
            code += "do local v = " + v + "\n";
            code += "pcall(f, " + std::string(lead) + "v)\n";
            code += "pcall(f, " + std::string(lead) + "v, v, v, v, v, v, v, v)\nend\n";
        }
        return code;
    }

    // The calls, then in the sanitizer build a leak check: the child leaves
    // by _exit, where no check would run by itself.
    void runsweep(const std::string &code)
    {
        lua::engine.exec_discard(code.c_str(), false);
#ifdef __SANITIZE_ADDRESS__
        if(__lsan_do_recoverable_leak_check()) _exit(1);
#endif
    }

    std::vector<std::string> capinames()
    {
        std::vector<std::string> names;
        for(int i = 0; i < lua::CAPI.length(); i++) if(lua::CAPI[i].n) names.push_back(lua::CAPI[i].n);
        return names;
    }

    // The model formats' tables and a part each of their scripts can load
    // (from the tests' fixtures and the shipped models).
    struct format { const char *table; const lua::LE_reg *funcs; const char *load; };
    const format FORMATS[] = {
        { "obj", lua::objbinds, "obj.dir('crate') obj.load('crate.obj')" },
        { "md5", lua::md5binds, "md5.dir('test/bar') md5.load('bar.md5mesh')" },
        { "iqm", lua::iqmbinds, "iqm.dir('test/twobox') iqm.load('twobox.iqm')" },
        { "smd", lua::smdbinds, "smd.dir('test/fork') smd.load('fork.smd')" },
    };

    enum { PARALLEL = 4 };

    void expectsurvived(const std::string &name, const childprocess::outcome &r)
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(r.finished) << name << " did not return within two minutes";
        EXPECT_EQ(r.signal, 0) << name << " was ended by signal " << r.signal;
        if(quits(name)) EXPECT_TRUE(r.status == 0 || r.status == childprocess::EXIT_DONE) << name << " exited with " << r.status;
        else EXPECT_EQ(r.status, int(childprocess::EXIT_DONE)) << name << " ended the program (status " << r.status << ")";
    }

    struct sweep : ::testing::Test
    {
        testsupport::tempdir home;
        string savedhome;

        void SetUp() override
        {
            copystring(savedhome, homedir);
            ASSERT_NE(sethomedir(home.path.c_str()), nullptr);
            netseam::recording = false;
            logger::current_level = logger::WARNING;
            lua::engine.destroy();
            capturestdout([] { lua::engine.create(); });
            ASSERT_TRUE(lua::engine.hashandle());
            // Both programs have a world from their start on: an empty map.
            capturestdout([] { emptymap(10, true, nullptr, false); });
        }

        void TearDown() override
        {
            copystring(homedir, savedhome);
        }
    };

    TEST_F(sweep, everyregisteredfunctionsurviveshostilearguments)
    {
        std::vector<std::string> names = capinames();
        ASSERT_GT(names.size(), 50u);
        // The entity lead reaches the entity functions' bodies only if an
        // entity can be made.
        EXPECT_EQ(scriptrun::eval("local made, ent = pcall(entity_store.new, 'logic_entity') return made and type(ent)"), "table");
        capturestdout([] { LogicSystem::clear(); });
        // A few children at a time: some functions (resetsound) take a
        // while on every call.
        std::vector<std::string> codes;
        std::vector<std::function<void()>> bodies;
        for(const std::string &name : names) codes.push_back(sweepcode(name));
        for(const std::string &code : codes) bodies.push_back([&code] { runsweep(code); });
        std::vector<childprocess::outcome> outcomes = childprocess::runall(bodies, PARALLEL, 120);
        for(size_t i = 0; i < names.size(); i++) expectsurvived(names[i], outcomes[i]);
    }

    // Each format function with hostile arguments, outside any load and from
    // the script of a model of that format being loaded (whose first part
    // has loaded its meshes).
    TEST_F(sweep, everymodelformatfunctionsurviveshostileargumentswhileamodelloads)
    {
        addpackagedir("tests/models/fixtures");
        std::vector<std::string> names, codes;
        for(const format &f : FORMATS) for(const lua::LE_reg *r = f.funcs; r->n; r++)
        {
            names.push_back(std::string(f.table) + "." + r->n);
            codes.push_back(sweepcode(r->n, f.table));
            names.push_back(names.back() + " while loading");
            codes.push_back(std::string(f.load) + "\n" + sweepcode(r->n, f.table));
        }
        ASSERT_EQ(names.size(), 2 * (18 + 3 * 24u)) << "sixteen common functions, OBJ's two, the skeletal eight";
        std::vector<std::function<void()>> bodies;
        for(size_t i = 0; i < codes.size(); i++)
        {
            bool loading = i % 2;
            const std::string &code = codes[i];
            const char *table = FORMATS[0].table;
            for(const format &f : FORMATS) if(!code.compare(0, strlen(f.table) + 1, std::string(f.table) + ".")) table = f.table;
            std::string script = home.file("data/models/sweep/" + std::string(table) + "/" + table + ".lua");
            bodies.push_back([&code, loading, script, table]
            {
                if(!loading)
                {
                    runsweep(code);
                    return;
                }
                testsupport::shell("mkdir -p '" + script.substr(0, script.rfind('/')) + "'");
                testsupport::writefile(script, code);
                runsweep(std::string("CAPI.scriptmdlbb('sweep/") + table + "')");
            });
        }
        std::vector<childprocess::outcome> outcomes = childprocess::runall(bodies, PARALLEL, 120);
        for(size_t i = 0; i < names.size(); i++) expectsurvived(names[i], outcomes[i]);
    }
}
