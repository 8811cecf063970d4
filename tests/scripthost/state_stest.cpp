// The script state itself: values crossing between native code and scripts,
// the reader rules, registry references, script errors, the sandbox and the
// namespaces, all through real Lua text.
#include "scripthost.h"

namespace
{
    // At namespace scope, so that the captureless lambdas given to capturestdout can use it.
    lua::lua_Engine &e = lua::engine;

    // A registered binding by its name.
    lua::lua_Binding binding(const char *name)
    {
        // The entry that ends the table has a null name, so the name is checked before strcmp sees
        // it.
        loopv(lua::CAPI) if(lua::CAPI[i].n && !strcmp(lua::CAPI[i].n, name)) return lua::CAPI[i].f;
        return nullptr;
    }

    // Turns each argument into "kind:value". A table is read both by axis and by index, so vec(1,
    // 2, 3) gives "table:1,2,3|1,2,3". The literals join without line breaks, so a Lua "--"
    // comment in one of them would swallow all that follows.
    const char *describe =
        "function describe(...)"
        "  local out = {}"
        "  for i = 1, select('#', ...) do"
        "    local v = select(i, ...)"
        "    if type(v) == 'table' then v = v.x .. ',' .. v.y .. ',' .. v.z .. '|' .. v[1] .. ',' .. v[2] .. ',' .. v[3] end"
        "    out[#out + 1] = type(select(i, ...)) .. ':' .. tostring(v)"
        "  end"
        "  return table.concat(out, ' ')"
        "end";
}

TEST_F(ScriptHost, NativeValuesReachScriptsAsTheirOwnKinds)
{
    ASSERT_TRUE(e.exec(describe));
    // Seven values here and the vector on the next line make the eight arguments of call(8, 1). A
    // null string and an empty push() both arrive as nil, and select('#', ...) in describe counts
    // them all the same.
    e.getg("describe").push(42).push(0.25).push(2.5f).push(true).push("text").push((const char *)nullptr).push();
    e.push(vec(1, 2, 3)).call(8, 1);
    EXPECT_STREQ(e.get<const char *>(-1),
        "number:42 number:0.25 number:2.5 boolean:true string:text nil:nil nil:nil table:1,2,3|1,2,3");
}

TEST_F(ScriptHost, ScriptValuesReadByTheReaderRules)
{
    // The eight results lie at stack indexes 1 to 8, which the reads below rely on; SetUp left the
    // stack empty.
    ASSERT_TRUE(e.exec("return 12, '12', 'abc', true, nil, 0, '', 3.75"));
    EXPECT_EQ(e.get<int>(1), 12);
    EXPECT_EQ(e.get<int>(2), 12);
    EXPECT_STREQ(e.get<const char *>(1), "12");
    EXPECT_STREQ(e.get<const char *>(3), "abc");
    EXPECT_TRUE(e.get<bool>(4));
    EXPECT_EQ(e.get<int>(5), 0);
    EXPECT_EQ(e.get<const char *>(5), nullptr);
    EXPECT_TRUE(e.get<bool>(6)) << "0 is true in Lua";
    EXPECT_TRUE(e.get<bool>(7)) << "the empty string is true in Lua";
    EXPECT_DOUBLE_EQ(e.get<double>(8), 3.75);
    EXPECT_FLOAT_EQ(e.get<float>(8), 3.75f);
    // The fraction is dropped when a number is read as an int: 3.75 gives 3.
    EXPECT_EQ(e.get<int>(8), 3);

    // Absent values and defaults.
    EXPECT_EQ(e.get<int>(40), 0);
    // Index 5 holds nil and index 40 lies beyond the top; the default stands in for both.
    EXPECT_EQ(e.get<int>(5, 7), 7);
    EXPECT_EQ(e.get<int>(40, 7), 7);
    EXPECT_STREQ(e.get<const char *>(5, "dflt"), "dflt");
    EXPECT_TRUE(e.get<bool>(5, true));
    EXPECT_FALSE(e.get<bool>(40));

    // The kind checks follow conversion, not the exact type: the string '12' passes as an int
    // while 'abc' does not, and the number 12 passes as a string.
    EXPECT_TRUE(e.is<int>(2));
    EXPECT_FALSE(e.is<int>(3));
    EXPECT_TRUE(e.is<const char *>(1));
    EXPECT_FALSE(e.is<void **>(1));
    EXPECT_FALSE(e.is<int>(40));

    // Reading as int * yields an int allocated for the caller, who has to delete it.
    int *boxed = e.get<int *>(2);
    EXPECT_EQ(*boxed, 12);
    delete boxed;
}

TEST_F(ScriptHost, ScriptVectorsReadAsIndexAndAxis)
{
    // Axis and index name the same component: after v.y = 5 both v.y and v[2] read 5, and the
    // length stays 3.
    EXPECT_EQ(run("local v = math.vec3(1, 2, 3) v.y = 5 return v[1], v.y, v[2], v.z, #v, tostring(v)"),
        (std::vector<std::string> { "1", "5", "5", "3", "3", "(1, 5, 3)" }));
    EXPECT_EQ(run("local v = math.vec4(1, 2, 3, 4) return v.w, v[4], (v + v).x"),
        (std::vector<std::string> { "4", "4", "2" }));
    // From native code too, a number key selects by position and a string key by axis: 4 reads w,
    // "x" reads the first component.
    e.push(vec4(1, 2, 3, 4));
    EXPECT_EQ(e.t_get<double>(4), 4.0);
    EXPECT_EQ(e.t_get<int>("x"), 1);
}

TEST_F(ScriptHost, WrongKindsRaiseTheReadersTypeError)
{
    // The messages are held without their position, which the loop puts in front. In t:f() the
    // table t itself is the first argument of lsh, so the fault is reported against self and not
    // as argument #1.
    struct { const char *code, *message; } cases[] = {
        { "local echo = CAPI.lsh echo({})", "bad argument #1 to echo (integer expected, got table)" },
        { "CAPI.lsh(1, 'x')", "bad argument #2 to lsh (integer expected, got string)" },
        { "CAPI.echo({})", "bad argument #1 to echo (string expected, got table)" },
        { "CAPI.bor(1, 2, true)", "bad argument #3 to bor (integer expected, got boolean)" },
        { "local t = { f = CAPI.lsh } t:f()", "calling f on bad self (integer expected, got table)" },
        // A method call counts its arguments without the hidden self.
        { "string.f = CAPI.newvar; ('x'):f({})", "bad argument #1 to f (integer expected, got table)" },
    };
    for(auto &c : cases)
    {
        std::string r = eval(c.code);
        // Lua names a chunk run from a string after its own text, and these chunks have one line,
        // so each position is the whole code followed by ":1:".
        EXPECT_EQ(r, std::string("error: [string \"") + c.code + "\"]:1: " + c.message) << c.code;
    }
}

// Through pcall the call has no name of its own: the message names the
// binding from its record, for bindings open to maps and withheld from them.
TEST_F(ScriptHost, ABindingCalledWithoutANameIsNamedByItsRecord)
{
    struct { const char *code, *message; } cases[] = {
        { "return select(2, pcall(CAPI.lsh, {}))", "bad argument #1 to lsh (integer expected, got table)" },
        { "return select(2, pcall(CAPI.writecfg, {}))", "bad argument #1 to writecfg (string expected, got table)" },
        { "return select(2, pcall(CAPI.removezip, true))", "bad argument #1 to removezip (string expected, got boolean)" },
    };
    // The chunk itself succeeds, as pcall catches the error and select(2, ...) drops its false, so
    // no "error: " comes first. The direct caller is pcall, a native function without a current
    // line, so there is no position either.
    for(auto &c : cases) EXPECT_EQ(eval(c.code), c.message) << c.code;
}

TEST_F(ScriptHost, BindingErrorEndsAtTheNearestProtectedCall)
{
    // The call stands on the chunk's second line, hence ":2:" below, and the chunk's name is cut
    // to its first line and "...". The error is logged although the script catches it. The global
    // named caught carries the message over to the next eval.
    std::string log = output("caught = select(2, pcall(function()\n CAPI.lsh({})\n end))");
    EXPECT_EQ(eval("return caught"), "[string \"caught = select(2, pcall(function()...\"]:2: bad argument #1 to lsh (integer expected, got table)");
    EXPECT_NE(log.find("[[ERROR]] - [string \"caught = select(2, pcall(function()...\"]:2: bad argument #1 to lsh"), std::string::npos) << log;

    // Nothing after the raise runs, and the chunk's own protected call reports it.
    EXPECT_EQ(eval("before = 1 CAPI.bnot({}) after = 1"), "error: [string \"before = 1 CAPI.bnot({}) after = 1\"]:1: bad argument #1 to bnot (integer expected, got table)");
    EXPECT_EQ(eval("return before, after"), "1");
    // eval gives only the first result, so the second one is read through run.
    EXPECT_EQ(run("return before, after")[1], "nil");
}

TEST_F(ScriptHost, ErrorWithoutACallingLineHasNoPrefix)
{
    // Leaves lsh on the stack without the CAPI table, so that the new table becomes its one
    // argument. The call comes from native code, where no script line exists to put in front of
    // the message.
    e.getg("CAPI").t_getraw("lsh").shift().pop(1);
    e.t_new();
    e.call(1, 1);
    EXPECT_STREQ(e.geterror_last(), "bad argument #1 to lsh (integer expected, got table)");
    EXPECT_STREQ(e.get<const char *>(-1), "bad argument #1 to lsh (integer expected, got table)");
}

TEST_F(ScriptHost, LastErrorOutlivesItsMessageOnTheStack)
{
    // Level 0 makes error() leave out the position, so the message is exactly the given text.
    EXPECT_FALSE(e.exec("error('first failure', 0)", false));
    // pop(0) empties the whole stack, so the message no longer has a reference there and Lua may
    // collect it.
    e.pop(0);
    // About 500 KB of new strings drive the collector and reuse memory; a kept pointer into the
    // old Lua string would then no longer read "first failure".
    ASSERT_TRUE(e.exec("local t = {} for i = 1, 1000 do t[i] = string.rep('x', i) end"));
    EXPECT_STREQ(e.geterror_last(), "first failure");
}

TEST_F(ScriptHost, CompileAndRunFailuresAreReportedAndKept)
{
    std::string log = capturestdout([] { EXPECT_FALSE(e.exec("this is not lua")); });
    EXPECT_NE(log.find("[[ERROR]] - [string \"this is not lua\"]:1: '=' expected near 'is'"), std::string::npos) << log;
    // The same message that went to the log is also left on top of the stack.
    EXPECT_STREQ(e.get<const char *>(-1), "[string \"this is not lua\"]:1: '=' expected near 'is'");
    e.pop(0);

    EXPECT_FALSE(e.execf("data/no/such/file.lua", false));
    EXPECT_NE(std::string(e.geterror_last()).find("cannot open data/no/such/file.lua"), std::string::npos);
    e.pop(0);

    // A failing call leaves its message in place of the results.
    ASSERT_TRUE(e.exec("function fails(a, b) error('no ' .. a .. b, 0) end"));
    e.pop(0);
    // One result was asked for, and the one slot now holds the message; the number 1 joins the
    // text as "1".
    e.getg("fails").push("x").push(1).call(2, 1);
    EXPECT_EQ(e.gettop(), 1);
    EXPECT_STREQ(e.get<const char *>(-1), "no x1");
}

TEST_F(ScriptHost, ScriptFilesAreNamedByEnginePaths)
{
    testsupport::tempdir dir;
    testsupport::shell("mkdir -p '" + dir.file("sub") + "'");
    testsupport::writefile(dir.file("sub/chunk.lua"), "return 7");
    // A backslash is an ordinary character in a file name here, so the chunk is found only if
    // execf turns the separators into slashes.
    std::string enginepath = dir.path + "\\sub\\chunk.lua";
    ASSERT_TRUE(e.execf(enginepath.c_str(), false));
    EXPECT_EQ(e.get<int>(-1), 7);
    e.pop(0);

    // Without a name nothing is read, least of all standard input.
    EXPECT_FALSE(e.execf(nullptr, false));
    EXPECT_FALSE(e.execf("", false));
    e.pop(0);
}

TEST_F(ScriptHost, CallWithAllValuesAboveTheBottomAsArguments)
{
    ASSERT_TRUE(e.exec("function count(...) return select('#', ...), ... end"));
    e.pop(0);
    // Without counts, call() passes everything above the function at the bottom and keeps all
    // results: three arguments give the count 3 and then 1, 2, 3, four values in all.
    e.getg("count").push(1).push(2).push(3).call();
    ASSERT_EQ(e.gettop(), 4);
    EXPECT_EQ(e.get<int>(1), 3);
    EXPECT_EQ(e.get<int>(4), 3);
    e.pop(0);
    EXPECT_EQ(e.gettop(), 0);
}

// Released slots form a chain in which each holds the number released before it. Releasing r1 and
// then r3 makes slot r3 hold r1, so the next references get r3, then r1, and with the chain used
// up the one after gets r3 + 1. Code that keeps a number after unref would read such a link or
// another value.
TEST_F(ScriptHost, ReferencesReuseTheLastReleasedNumberFirst)
{
    // New references continue after the registry's last number, so the expected values are taken
    // from its length rather than fixed.
    int length = atoi(eval("return #debug.getregistry()").c_str());
    e.push("a");
    int r1 = e.ref();
    e.push("b");
    int r2 = e.ref();
    e.push("c");
    int r3 = e.ref();
    EXPECT_EQ(r1, length + 1);
    EXPECT_EQ(r2, r1 + 1);
    EXPECT_EQ(r3, r2 + 1);
    EXPECT_EQ(e.gettop(), 0);

    e.getref(r2);
    EXPECT_STREQ(e.get<const char *>(-1), "b");
    e.pop(1);

    e.unref(r1).unref(r3);
    e.getref(r3);
    EXPECT_EQ(e.get<int>(-1), r1) << "a released slot holds the next free number";
    e.pop(1);
    e.push("d");
    EXPECT_EQ(e.ref(), r3);
    e.push("e");
    EXPECT_EQ(e.ref(), r1);
    e.push("f");
    EXPECT_EQ(e.ref(), r3 + 1);

    // A nil takes up no slot: ref() still removes it from the stack and gives -1, and getref(-1)
    // reads back as null.
    e.push();
    EXPECT_EQ(e.ref(), -1);
    EXPECT_EQ(e.gettop(), 0);
    e.getref(-1);
    EXPECT_TRUE(lua::engine.get<const char *>(-1) == nullptr);
    e.unref(-1);

    e.push("kept");
    // Unlike ref(), this leaves the value on the stack, so it is popped before getref brings it
    // back.
    int r = e.ref_keep_stack();
    EXPECT_STREQ(e.get<const char *>(-1), "kept");
    e.pop(1).getref(r);
    EXPECT_STREQ(e.get<const char *>(-1), "kept");
}

TEST_F(ScriptHost, ScriptsCannotReachNativeCode)
{
    // Stock Lua has four package loaders, two of them for native libraries; the count of 2 shows
    // that those are gone.
    EXPECT_EQ(run("return io, os, package.loadlib, package.cpath, #package.loaders"),
        (std::vector<std::string> { "nil", "nil", "nil", "", "2" }));
    // A failed require lists each place it tried, so the message itself shows where modules are
    // looked for.
    std::string missing = eval("return select(2, pcall(require, 'no_such_module'))");
    EXPECT_NE(missing.find("data/library/no_such_module.lua"), std::string::npos) << missing;
    EXPECT_EQ(missing.find(".so"), std::string::npos) << missing;
    // require gives true for a module that returns nothing, hence "boolean".
    EXPECT_EQ(eval("return type(require('core.vectors'))"), "boolean") << "modules of the data tree load";
    EXPECT_EQ(eval("return type(debug), type(string.format), type(table.concat), type(math.floor)"), "table");
}

TEST_F(ScriptHost, GlobalsOfTheServerProgram)
{
    EXPECT_EQ(run("return CLIENT, SERVER, VERSION, run_tests, type(obj), type(md5), type(iqm), type(smd)"),
        (std::vector<std::string> { "false", "true", "0.0.5", "false", "table", "table", "table", "table" }));
    EXPECT_EQ(run("return CAPI.INFO, CAPI.DEBUG, CAPI.WARNING, CAPI.ERROR"),
        (std::vector<std::string> { "0", "1", "2", "3" }));
}

TEST_F(ScriptHost, CapiHoldsEveryRegistrationAndTheTerminator)
{
    ASSERT_FALSE(lua::CAPI.empty());
    EXPECT_EQ(lua::CAPI.last().n, nullptr);
    int functions = atoi(eval("local n = 0 for k, v in pairs(CAPI) do if type(v) == 'function' then n = n + 1 end end return n").c_str());
    // The closing entry makes no function, so N entries give N - 1. Two entries under one name
    // would also break this count, since the later would replace the earlier in the Lua table.
    EXPECT_EQ(functions, lua::CAPI.length() - 1);

    // Recreating the state closes the table once, not twice.
    int length = lua::CAPI.length();
    e.destroy();
    capturestdout([] { e.create(); });
    EXPECT_EQ(lua::CAPI.length(), length);
}

TEST_F(ScriptHost, BindingResultsAreExactlyWhatItPushed)
{
    EXPECT_EQ(eval("return select('#', CAPI.lsh(1, 1))"), "1");
    EXPECT_EQ(eval("return select('#', CAPI.resetvar('nothing'))"), "0");
    // Lua cuts a call in the middle of a list to one value and expands only the last, so 2 means
    // that getserverlogfile pushed exactly one.
    EXPECT_EQ(eval("return select('#', CAPI.varexists('nothing'), CAPI.getserverlogfile())"), "2");
}

namespace
{
    // Takes its arguments off the stack before it pushes its one result.
    void consumeargs(lua::lua_Engine &e)
    {
        // The stack ends up lower than it began: three arguments in, one value left. Counting
        // results as growth over the arguments would give a negative number here, so the caller
        // has to count what is left.
        e.pop(e.gettop());
        e.push("result");
    }
}

TEST_F(ScriptHost, ABindingThatTakesItsArgumentsOffStillReturnsWhatItLeft)
{
    static const lua::LE_reg records[] = { { "consume", consumeargs }, { nullptr, nullptr } };
    // setup_namespace leaves one value on the stack, which the caller has to pop.
    e.setup_namespace("consuming", records).pop(1);
    EXPECT_EQ(run("local n = select('#', consuming.consume(1, 2, 3))\n"
                  "local r = consuming.consume(4, 5)\n"
                  "return n, r, 'after'"),
              (std::vector<std::string>{ "1", "result", "after" }));
}

TEST_F(ScriptHost, EveryCallLogsItsLineAtInfoOnly)
{
    // The level is raised for the first loop only; the same loop at WARNING must print nothing.
    logger::current_level = logger::INFO;
    std::string log = output("for i = 1, 100 do CAPI.getserverlogfile() end");
    logger::current_level = logger::WARNING;
    size_t count = 0;
    // Despite its wording the line is written at each call, so 100 calls give 100 matches.
    for(size_t at = log.find("[[INFO]] - Registering Lua function: getserverlogfile\r\n"); at != std::string::npos;
        at = log.find("[[INFO]] - Registering Lua function: getserverlogfile\r\n", at + 1)) count++;
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(output("for i = 1, 100 do CAPI.getserverlogfile() end"), "");
}

TEST_F(ScriptHost, NamespacesAreBuiltFromRecordsAndRefuseConflicts)
{
    const lua::LE_reg records[] = { { "shift", binding("lsh") }, { nullptr, nullptr } };
    // An unknown name would give a null function, and the record would no longer test anything.
    ASSERT_NE(records[0].f, nullptr);
    e.setup_namespace("testspace", records).pop(1);
    // The binding lsh runs under the name its record gives it: 3 shifted left by 2 is 12.
    EXPECT_EQ(eval("return testspace.shift(3, 2), package.loaded.testspace == testspace"), "12");
    EXPECT_EQ(run("return package.loaded.testspace == testspace")[0], "true");

    ASSERT_TRUE(e.exec("conflicting = 5"));
    std::string log = capturestdout([&] { e.setup_namespace("conflicting", records); });
    EXPECT_NE(log.find("[[ERROR]] - name conflict for module conflicting"), std::string::npos) << log;
    // A refused namespace also leaves exactly one value, so the usual pop(1) after the call stays
    // balanced.
    EXPECT_EQ(e.gettop(), 1);
    EXPECT_TRUE(e.get<const char *>(-1) == nullptr) << "a placeholder stands where the table would be";
    EXPECT_EQ(eval("return conflicting"), "5");
}

TEST_F(ScriptHost, TopLevelLookupsInBrokenScriptTablesDoNotEndTheProgram)
{
    ASSERT_TRUE(e.exec("entity_store = nil"));
    e.pop(0);
    // Indexing nil outside a protected call would make Lua panic and end the process. Here the
    // error is logged instead and a nil is pushed, so the stack holds the nil global and that
    // placeholder.
    std::string log = capturestdout([] { e.getg("entity_store").t_getraw("get"); });
    EXPECT_EQ(e.gettop(), 2);
    EXPECT_TRUE(e.get<const char *>(-1) == nullptr);
    EXPECT_NE(log.find("[[ERROR]] - attempt to index"), std::string::npos) << log;
    e.pop(0);

    // The number 5 cannot take a key, yet key and value are still removed, which leaves only the
    // 5.
    capturestdout([] { e.push(5).push("k").push("v").t_set(); });
    EXPECT_EQ(e.gettop(), 1);
}

TEST_F(ScriptHost, DestroyOnTheOwningHandle)
{
    EXPECT_EQ(e.destroy(), -1);
    EXPECT_FALSE(e.hashandle());
    // With no state left, destroy gives -1 again, and the calls below answer with false, 0 and an
    // empty stack.
    EXPECT_EQ(e.destroy(), -1);
    EXPECT_FALSE(e.exec("return 1"));
    EXPECT_EQ(e.gettop(), 0);
    EXPECT_EQ(e.get<int>(1), 0);
    // A state is made again so that TearDown has one to work on.
    capturestdout([] { e.create(); });
    EXPECT_TRUE(e.hashandle());
}

TEST_F(ScriptHost, EntityArgumentWithoutAnEngineSide)
{
    e.t_new().t_set("uid", 7);
    // The table is matched to its native entity by uid; none with number 7 exists, so the lookup
    // ends in a logged error.
    std::string log = capturestdout([] { e.get<CLogicEntity *>(-1); });
    EXPECT_NE(log.find("[[ERROR]] - Cannot find CLE for entity 7"), std::string::npos) << log;
}
