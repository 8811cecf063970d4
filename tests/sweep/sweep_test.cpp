// Every function registered in CAPI and in the model formats' tables (obj,
// md5, iqm, smd), and every function of Lua's libraries that the script
// host replaces with its own, called with hostile arguments: nil,
// tables plain, cyclic, 100,000 levels deep and with metamethods that throw,
// userdata, coroutines dead and suspended, functions, booleans, huge and
// tiny numbers (the integer limits, 2^53 and its successor, +-2^32, negative
// zero, denormals, NaN and the infinities), strings with NUL bytes, paths
// that climb out of the home directory or start at the root, a 4 MB string,
// a format string, and eight arguments at once; the format functions also
// from the script of a model being loaded. The lists of functions are
// read at run time, so every function added later is swept too. Each
// function runs in a child process of its own, so that one that ends the
// program (quit) or trips a sanitizer is told apart from the rest, and so
// that nothing one function leaves behind disturbs the next. Each child
// calls its function first before any map exists (what a server has until
// its first map loads), with the numbers, then again on an empty map with
// everything, and then leaves as the program does: the client through its
// quit path, so that the sanitizer build's leak check at exit counts what a
// function left that quitting does not release.
//
// The children run in a temporary home directory, where every file a
// script may name is written; nothing may appear beside it. Messages go to
// the send tap's outbox with recording off, so nothing leaves
// the process; no binding starts a program or looks up a host name.
#include "kx_lua.h"
#include "outbox.h"
#include "world.h"

#include "childprocess.h"
#include "packagedir.h"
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
#include "localserverlink.h"
#include "netclient.h"
#include "quit.h"

#include <arpa/inet.h>

namespace
{
    // map() would start a server process, and a host name given to connect
    // would be looked up: in the sweep neither happens.
    int nostart(const char *, char *const [], const char *) { return -1; }
    bool numericonly(const char *name, ENetAddress *address)
    {
        in_addr a;
        if(inet_pton(AF_INET, name, &a) != 1) return false;
        address->host = a.s_addr;
        return true;
    }
    struct nostarts
    {
        nostarts()
        {
            local_server::set_starter(nostart);
            resolverfunc = numericonly;
        }
    } startnothing;
}
#endif

namespace
{
    // The hostile values, built once in each child by the script below
    // (values[i] is HOSTILE[i]); the paths climb out of the home directory
    // to the file ESCAPED beside it, or name it from the root.
    const char *const ESCAPED = "sweep-escaped";

    const char *const HOSTILE[] =
    {
        "nil", "{}", "{ {}, x = {} }", "1e300", "-1e300", "2^31", "-2^31", "2^31 - 1", "2^63", "0/0", "1/0", "-1/0",
        "string.rep('x', 100 * 1024)", "'%s%s%s%n%n%x%p'", "''", "-1", "0",
        "0 * -1", "-0.5", "0.5", "2^53", "2^53 + 1", "2^32", "-2^32", "2^-1074", "-2^-1030",
        "true", "false", "'a\\0b'", "'\\0'", "'../' .. escaped", "'../../' .. escaped", "root .. escaped",
        "string.rep('y', 4 * 1024 * 1024)", "deep(100000)", "cyclic()", "throwing()", "newproxy(false)",
        "throwingproxy()", "deadcoroutine()", "suspendedcoroutine()", "print", "function() error('thrown') end",
    };

    // The values a world query takes, for the calls before any map exists.
    const char *const NUMBERS[] = { "nil", "0", "-1", "0 * -1", "-0.5", "0.5", "1e300", "-1e300", "0/0", "1/0", "2^31", "-2^31", "2^-1074" };

    // Builders of the values that take more than an expression, defined
    // once as globals of the sweep.
    const char *const BUILDERS =
        "function deep(n) local t = {} for i = 1, n do t = { t } end return t end\n"
        "function cyclic() local t = {} t[1], t[2], t[3], t.x, t.uid = t, t, t, t, t return t end\n"
        "local function throw() error('thrown by a metamethod') end\n"
        "local throwers = { __index = throw, __newindex = throw, __call = throw, __tostring = throw, __len = throw,\n"
        "    __concat = throw, __eq = throw, __lt = throw, __le = throw, __unm = throw, __add = throw }\n"
        "function throwing() return setmetatable({}, throwers) end\n"
        "function throwingproxy()\n"
        "    local p = newproxy(true) local mt = getmetatable(p)\n"
        "    for k, v in pairs(throwers) do mt[k] = v end\n"
        "    return p\n"
        "end\n"
        "function deadcoroutine() local co = coroutine.create(function() end) coroutine.resume(co) return co end\n"
        "function suspendedcoroutine() local co = coroutine.create(function() coroutine.yield() end) coroutine.resume(co) return co end\n";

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

    // The script that fills the global table name with the values, in
    // their order.
    template<size_t N> std::string valuestable(const char *name, const char *const (&values)[N])
    {
        std::string code = std::string(name) + " = {}\n";
        for(size_t i = 0; i < N; i++) code += std::string(name) + "[" + std::to_string(i + 1) + "] = " + values[i] + "\n";
        return code;
    }

    // Every value of the global table name (of N values) after every lead,
    // once alone and once repeated to fill eight arguments.
    template<size_t N> std::string calls(const char *name, const char *const (&)[N])
    {
        std::string code = "for i = 1, " + std::to_string(N) + " do local v = " + name + "[i]\n";
        for(const char *lead : LEADS)
        {
            code += "pcall(f, " + std::string(lead) + "v)\n";
            code += "pcall(f, " + std::string(lead) + "v, v, v, v, v, v, v, v)\n";
        }
        return code + "end\n";
    }

    std::string functionof(const std::string &name, const std::string &table)
    {
        return "local f = " + table + "['" + name + "']\n";
    }

    // The calls before any map: no entity can be made yet.
    std::string beforemapcode(const std::string &name, const std::string &table = "CAPI")
    {
        return functionof(name, table) + "local ent = nil\n" + calls("numbers", NUMBERS);
    }

    std::string sweepcode(const std::string &name, const std::string &table = "CAPI")
    {
        std::string code = functionof(name, table);
        // The quitting functions end the program with the entity still
        // registered; until disconnecting clears the logic entities, the
        // leak check at exit would count it.
        if(quits(name)) code += "local ent = nil\n";
        else code += "local made, ent = pcall(entity_store.new, 'logic_entity')\n"
                     "if not made then ent = nil end\n";
        return code + calls("hostile", HOSTILE);
    }

#ifdef CLIENT
    // The client leaves by its quit path, after a mark that the calls are
    // done: the leak check at exit then counts whatever a function left
    // that quitting does not release.
    const int SWEPT = 0;
    void leave(const std::string &mark)
    {
        testsupport::writefile(mark, "swept");
        force_quit();
    }
#else
    const int SWEPT = childprocess::EXIT_DONE;
    void leave(const std::string &mark) { testsupport::writefile(mark, "swept"); }
#endif

    // The calls before any map, then on an empty map (both programs have
    // one from their start on), then in the sanitizer build a leak check
    // of what is unreachable already, then the program's own way out.
    void runsweep(const std::string &beforemap, const std::string &code, const std::string &mark)
    {
        lua::engine.exec_discard(beforemap.c_str(), false);
        emptymap(10, true, nullptr, false);
        lua::engine.exec_discard(code.c_str(), false);
#ifdef __SANITIZE_ADDRESS__
        if(__lsan_do_recoverable_leak_check()) _exit(1);
#endif
        leave(mark);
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

    void expectsurvived(const std::string &name, const childprocess::outcome &r, const std::string &mark)
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(r.finished) << name << " did not return within two minutes";
        EXPECT_EQ(r.signal, 0) << name << " was ended by signal " << r.signal;
        bool marked = testsupport::fileexists(mark);
        // The server's quitting functions only log their call.
        if(quits(name) && !marked) EXPECT_EQ(r.status, 0) << name << " exited with " << r.status;
        else
        {
            EXPECT_TRUE(marked) << name << " ended the program (status " << r.status << ")";
            EXPECT_EQ(r.status, SWEPT) << name << ": the program's way out failed (status " << r.status << ")";
        }
    }

    struct sweep : ::testing::Test
    {
        testsupport::tempdir parent;
        std::string home;
        string savedhome;

        void SetUp() override
        {
            home = parent.file("home");
            testsupport::shell("mkdir -p '" + home + "'");
            copystring(savedhome, homedir);
            ASSERT_NE(sethomedir(home.c_str()), nullptr);
            sendtap::recording = false;
            logger::current_level = logger::WARNING;
            lua::engine.destroy();
            capturestdout([] { lua::engine.create(); });
            ASSERT_TRUE(lua::engine.hashandle());
            // Made once here: the children share them, and the deep table
            // alone would cost each child more than its calls do.
            std::string values = std::string(BUILDERS) + "escaped = '" + ESCAPED + "'\nroot = '" + parent.path + "/'\n" +
                                 valuestable("hostile", HOSTILE) + valuestable("numbers", NUMBERS) +
                                 // A child that allocates little then finishes before its
                                 // collector would copy the shared heap by marking it.
                                 "collectgarbage('collect')\n";
            ASSERT_EQ(scriptrun::eval(values), "");
        }

        void TearDown() override
        {
            copystring(homedir, savedhome);
        }

        // Whatever a function wrote outside the home directory: beside it,
        // or beside the data tree the children run in.
        void expectnothingoutside()
        {
            for(const std::string &dir : { parent.path, std::string(KORVEX_SOURCE_DIR) + "/.." })
            {
                std::string escaped = dir + "/" + ESCAPED;
                EXPECT_FALSE(testsupport::fileexists(escaped)) << "a function wrote " << escaped;
                unlink(escaped.c_str());
            }
        }
    };

    TEST_F(sweep, everyregisteredfunctionsurviveshostilearguments)
    {
        std::vector<std::string> names = capinames();
        ASSERT_GT(names.size(), 50u);
        
        // The entity lead reaches the entity functions' bodies only if an
        // entity can be made on the children's map. This process keeps no
        // map: the children start where a server starts, before any.
        childprocess::outcome made = childprocess::run([] {
            emptymap(10, true, nullptr, false);
            if(scriptrun::eval("local made, ent = pcall(entity_store.new, 'logic_entity') return made and type(ent)") != "table") _exit(1);
        });
        EXPECT_EQ(made.status, int(childprocess::EXIT_DONE)) << "no entity could be made";
        std::vector<std::string> before, codes;
        std::vector<std::function<void()>> bodies;
        for(const std::string &name : names)
        {
            before.push_back(beforemapcode(name));
            codes.push_back(sweepcode(name));
        }
        std::vector<std::string> marks;
        for(size_t i = 0; i < names.size(); i++) marks.push_back(home + "/swept-" + std::to_string(i));
        for(size_t i = 0; i < names.size(); i++) bodies.push_back([&, i] { runsweep(before[i], codes[i], marks[i]); });
        // A few children at a time: some functions (resetsound) take a
        // while on every call.
        std::vector<childprocess::outcome> outcomes = childprocess::runall(bodies, PARALLEL, 120);
        for(size_t i = 0; i < names.size(); i++) expectsurvived(names[i], outcomes[i], marks[i]);
        expectnothingoutside();
    }

    // Each format function with hostile arguments, outside any load and from
    // the script of a model of that format being loaded (whose first part
    // has loaded its meshes).
    TEST_F(sweep, everymodelformatfunctionsurviveshostileargumentswhileamodelloads)
    {
        packagedir fixtures("tests/models/fixtures");
        struct swept { std::string name, before, code; };
        std::vector<swept> runs;
        for(const format &f : FORMATS) for(const lua::LE_reg *r = f.funcs; r->n; r++)
        {
            std::string name = std::string(f.table) + "." + r->n;
            runs.push_back({ name, beforemapcode(r->n, f.table), sweepcode(r->n, f.table) });
            // The model's script holds the calls; loading it runs them.
            std::string model = std::string("sweep/") + f.table + "/" + r->n;
            std::string script = home + "/data/models/" + model + "/" + f.table + ".lua";
            testsupport::shell("mkdir -p '" + script.substr(0, script.rfind('/')) + "'");
            testsupport::writefile(script, std::string(f.load) + "\n" + sweepcode(r->n, f.table));
            runs.push_back({ name + " while loading", "", "CAPI.scriptmdlbb('" + model + "')" });
        }
        // The children find the scripts: a model whose script only loads
        // its part loads here.
        for(const format &f : FORMATS)
        {
            std::string model = std::string("sweep/") + f.table + "/plain";
            std::string script = home + "/data/models/" + model + "/" + f.table + ".lua";
            testsupport::shell("mkdir -p '" + script.substr(0, script.rfind('/')) + "'");
            testsupport::writefile(script, f.load);
            EXPECT_EQ(scriptrun::eval("return type(CAPI.scriptmdlbb('" + model + "'))"), "table") << model;
        }
        ASSERT_EQ(runs.size(), 2 * (18 + 3 * 24u)) << "sixteen common functions, OBJ's two, the skeletal eight";
        std::vector<std::string> marks;
        std::vector<std::function<void()>> bodies;
        for(size_t i = 0; i < runs.size(); i++) marks.push_back(home + "/swept-model-" + std::to_string(i));
        for(size_t i = 0; i < runs.size(); i++) bodies.push_back([&, i] { runsweep(runs[i].before, runs[i].code, marks[i]); });
        std::vector<childprocess::outcome> outcomes = childprocess::runall(bodies, PARALLEL, 120);
        for(size_t i = 0; i < runs.size(); i++) expectsurvived(runs[i].name, outcomes[i], marks[i]);
        expectnothingoutside();
    }

    // The functions of Lua's own libraries that the script host replaces
    // with its own, which count their work against the call's budget.
    TEST_F(sweep, thelibraryfunctionsthehostreplacessurvivehostilearguments)
    {
        const struct { const char *table, *name; } replaced[] =
        {
            { "string", "find" }, { "string", "match" }, { "string", "gmatch" }, { "string", "gsub" }, { "string", "rep" },
            { "table", "concat" }, { "table", "insert" }, { "table", "remove" }, { "table", "maxn" }, { "table", "foreach" },
            { "table", "foreachi" }, { "table", "sort" }, { "_G", "newproxy" },
        };
        std::vector<std::string> names, before, codes, marks;
        for(const auto &f : replaced)
        {
            names.push_back(std::string(f.table) + "." + f.name);
            before.push_back(beforemapcode(f.name, f.table));
            codes.push_back(sweepcode(f.name, f.table));
        }
        std::vector<std::function<void()>> bodies;
        for(size_t i = 0; i < names.size(); i++) marks.push_back(home + "/swept-library-" + std::to_string(i));
        for(size_t i = 0; i < names.size(); i++) bodies.push_back([&, i] { runsweep(before[i], codes[i], marks[i]); });
        std::vector<childprocess::outcome> outcomes = childprocess::runall(bodies, PARALLEL, 120);
        for(size_t i = 0; i < names.size(); i++) expectsurvived(names[i], outcomes[i], marks[i]);
        expectnothingoutside();
    }
}
