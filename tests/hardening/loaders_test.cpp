// Lua's own loadfile, dofile and require opened any file on disk (and
// their errors quoted it); loadstring and load took precompiled chunks,
// whose checker is no safety boundary. Scripts now load code only from the
// data tree and the home directory, never precompiled.
#include "hardening.h"

namespace
{
    // Planted in the files that must stay unread, so finding this text in a result or in printed
    // output proves that their content got out, whether by running or through an error message.
    const char SECRET[] = "SECRET-7f3a";

    struct loaders : hardening
    {
        // Kept apart from the home directory, so its files can be reached only by an absolute path
        // or by climbing out with "..".
        testsupport::tempdir outside;

        void SetUp() override
        {
            hardening::SetUp();
            testsupport::writefile(outside.file("secret.lua"), std::string("return '") + SECRET + "'\n");
            // Unlike secret.lua, this text is not valid Lua: a loader that opened it would fail to
            // parse it, and what could then leak is the error message.
            testsupport::writefile(outside.file("secret.txt"), std::string("root:x:0:0:") + SECRET + "\n");
            testsupport::writefile(homefile("ok.lua"), "return 'home ok'\n");
            testsupport::writefile(homefile("script.lua"), "#!/usr/bin/lua\nreturn 'with a first line'\n");
            testsupport::shell("mkdir -p '" + homefile("data/library") + "'");
            testsupport::writefile(homefile("data/library/hardtest_mod.lua"), "return 'module ok'\n");
        }

        // A chunk compiled and dumped by Lua itself.
        static std::string precompiled()
        {
            lua_State *L = luaL_newstate();
            luaL_loadstring(L, "return 'BINARY'");
            std::string out;
            // lua_dump reads the function that luaL_loadstring left on top of the stack and may
            // hand it over in several pieces. Each is appended with its length because the bytes
            // can include zeros, and returning 0 tells Lua to go on.
            lua_dump(L, [](lua_State *, const void *p, size_t n, void *ud) {
                ((std::string *)ud)->append((const char *)p, n);
                return 0;
            }, &out);
            lua_close(L);
            return out;
        }

        // Nothing is escaped, so the text must hold no quote, backslash or line break.
        std::string quoted(const std::string &s) { return "'" + s + "'"; }

        // Runs code and expects its first result, without the secret in
        // anything it returned or printed.
        void expectrefused(const std::string &code, const std::string &expected)
        {
            SCOPED_TRACE(code);
            printed.clear();
            std::string result = eval(code);
            // Searching backwards from position 0 makes this a prefix test. An empty expected text
            // matches any result, which leaves only the checks for the secret.
            EXPECT_EQ(result.rfind(expected, 0), 0u) << result;
            EXPECT_EQ(result.find(SECRET), std::string::npos) << result;
            EXPECT_EQ(printed.find(SECRET), std::string::npos) << printed;
        }
    };

    TEST_F(loaders, filesoutsidethedatatreeandhomearenotloaded)
    {
        std::string lua = outside.file("secret.lua"), text = outside.file("secret.txt");
        // Surplus ".." steps stay at the root, so this reaches the same file from any working
        // directory that is not too deep.
        std::string climbing = "../../../../../../../../../.." + lua;
        for(const std::string &name : { lua, text, climbing, std::string("data/../..") + lua })
        {
            expectrefused("local f, msg = loadfile(" + quoted(name) + ") return tostring(f) .. ' ' .. tostring(msg)", "nil cannot open");
            // dofile raises its error where loadfile returns nil and a message, hence the pcall.
            expectrefused("local ok, msg = pcall(dofile, " + quoted(name) + ") return tostring(ok) .. ' ' .. msg", "false cannot open");
        }
        // Standard input is no script's to read.
        EXPECT_EQ(eval("return tostring(debug.debug)"), "nil");
        expectrefused("local ok, msg = pcall(dofile) return tostring(ok) .. ' ' .. msg", "false dofile needs a file name");
        expectrefused("local f, msg = loadfile() return tostring(f) .. ' ' .. msg", "nil loadfile needs a file name");
    }

    TEST_F(loaders, requirekeepstothelibrarywhateverpackagepathsays)
    {
        std::string dir = outside.path;
        // With 'secret' put in place of each "?", the two templates name exactly the files planted
        // outside.
        expectrefused("package.path = " + quoted(dir + "/?.lua;" + dir + "/?.txt") +
                      " local ok, msg = pcall(require, 'secret') return tostring(ok) .. ' ' .. msg", "false");
        // Lua's require turns dots in a module name into directory separators, so the leading dots
        // become slashes and the name itself spells an absolute path.
        expectrefused("local ok, msg = pcall(require, " + quoted("..." + dir + ".secret") + ") return tostring(ok)", "false");
        EXPECT_EQ(eval("package.path = '/nowhere/?.lua' return require('hardtest_mod')"), "module ok");
    }

    TEST_F(loaders, precompiledchunksarerefused)
    {
        std::string binary = precompiled();
        // Lua's precompiled chunks begin with the escape byte; without it the refusals below would
        // prove nothing about binary code.
        ASSERT_EQ(binary[0], '\033');
        testsupport::writefile(homefile("bin.lua"), binary);
        // Here the binary signature follows a "#" line, which Lua's file loader skips, so looking
        // at the file's first byte alone would not find it.
        testsupport::writefile(homefile("shebang.lua"), "#!/usr/bin/lua\n" + binary);
        expectrefused("return tostring(loadstring(string.dump(function() return 1 end)))", "nil");
        expectrefused("local f, msg = loadstring(string.dump(function() return 1 end)) return msg", "");
        EXPECT_NE(eval("local f, msg = loadstring(string.dump(function() return 1 end)) return msg").find("precompiled"), std::string::npos);
        // The reader function returns the dump once and then nil, which ends the chunk.
        expectrefused("local parts = { string.dump(function() return 1 end) } "
                      "return tostring(load(function() return table.remove(parts) end))", "nil");
        expectrefused("return tostring(loadfile('bin.lua'))", "nil");
        expectrefused("return tostring(pcall(dofile, 'shebang.lua'))", "false");
        // The engine's own script runner refuses them as well.
        EXPECT_FALSE(lua::engine.execf_discard(homefile("bin.lua").c_str(), false));
        // A false result could also come from a file that was not found; the message shows that
        // the chunk's kind was the reason.
        EXPECT_NE(std::string(lua::engine.geterror_last()).find("precompiled"), std::string::npos);
    }

    TEST_F(loaders, textchunksofthehomeandthedatatreestillload)
    {
        EXPECT_EQ(eval("return dofile('ok.lua')"), "home ok");
        EXPECT_EQ(eval("return loadfile('ok.lua')()"), "home ok");
        EXPECT_EQ(eval("return dofile('script.lua')"), "with a first line");
        EXPECT_EQ(eval("return type(loadfile('data/library/core/json.lua'))"), "function");
        EXPECT_EQ(eval("return loadstring('return 1 + 1')()"), "2");
        // table.remove takes from the end, so load receives 'return 1', then ' + 2', then nil: the
        // joined chunk is "return 1 + 2", giving 3.
        EXPECT_EQ(eval("local parts = { ' + 2', 'return 1' } return load(function() return table.remove(parts) end)()"), "3");
        EXPECT_EQ(eval("local f, msg = loadstring('return +') return tostring(f)"), "nil");
    }
}
