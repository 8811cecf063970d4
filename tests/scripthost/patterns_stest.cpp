// The script state's pattern functions and counted library functions
// against Lua 5.1's own, which a plain state of the test's own keeps: the
// same chunk run in both gives the same results and the same errors, on a
// table of patterns and on patterns made at random from the language's
// pieces. A pattern that nests too deep is refused instead of running the
// C stack out.
#include "scripthost.h"

#include <random>
#include <sstream>

namespace
{
    // Lua's own library.
    struct reference
    {
        // Initialised before the constructor's body runs, so luaL_openlibs already has a state to
        // fill; the destructor closes it.
        lua_State *L = luaL_newstate();

        reference() { luaL_openlibs(L); }
        ~reference() { lua_close(L); }

        // The chunk's first result as text, or "error: " and the message;
        // compiled under the chunk name the script host gives a chunk, its
        // own text, so that error positions read the same.
        std::string eval(const std::string &code)
        {
            // The height is kept so that the result or error message can be dropped at the end,
            // whichever path ran.
            int top = lua_gettop(L);
            std::string out;
            // A chunk that does not compile skips lua_pcall, and either failure leaves its message
            // on top of the stack. The explicit size lets the code hold any byte, while the chunk
            // name ends at the first zero byte.
            if(luaL_loadbuffer(L, code.data(), code.size(), code.c_str()) || lua_pcall(L, 0, 1, 0))
                out = std::string("error: ") + lua_tostring(L, -1);
            else out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
            // Only now may the value go: lua_tostring's pointer is good while the string is on the
            // stack, and out already holds a copy.
            lua_settop(L, top);
            return out;
        }
    };

    // A Lua text that reads as the bytes given, whatever they are.
    std::string quoted(const std::string &bytes)
    {
        // Each byte becomes a decimal escape, so "a1" turns into \97\49 between quotes. Lua reads
        // up to three digits after a backslash, and what follows here is another backslash or the
        // closing quote, so no escape can swallow a digit of the text.
        std::string q = "\"";
        // Unsigned matters: a byte above 127 taken as a signed char would print a minus sign,
        // which is no escape.
        for(unsigned char c : bytes) q += "\\" + std::to_string(int(c));
        return q + "\"";
    }

    // One case: a subject and a pattern, and what else the functions take
    // (Lua expressions): find's start and plainness, gsub's replacement
    // and most replacements.
    struct patterncase
    {
        // These two are raw bytes, put through quoted() later; the remaining fields are pasted
        // into the program as Lua source, so a string among them needs its own Lua quotes.
        std::string subject, pattern;
        // With the defaults, find and match start at the beginning, find treats the pattern as a
        // pattern, and gsub wraps every match in angle brackets without a limit.
        const char *init = "nil", *plain = "nil", *replacement = "'<%0>'", *most = "nil";
    };

    // Serialises what each function returned or raised; T, F and G are
    // the table and the functions a replacement may name.
    const char *const PRELUDE = R"(
local function ser(...)
    local out = {}
    for i = 1, select('#', ...) do
        local v = select(i, ...)
        out[#out + 1] = type(v) .. ' ' .. tostring(v):gsub('[%c%z\128-\255]', function(c) return '\\' .. c:byte() end)
    end
    return table.concat(out, ',')
end
local function matches(s, p)
    local out = {}
    for a, b, c in string.gmatch(s, p) do
        out[#out + 1] = ser(a, b, c)
        if #out > 40 then break end
    end
    return table.concat(out, ';')
end
local T = { a = 'A', b = false, ['1'] = 1, x = {} }
local F = function(a, b) if a == 'a' then return nil elseif a == 'b' then return 7 end return (b or '') .. '!' end
local G = function() return true end
)";

    // Runs every function on each case, a line per case.
    const char *const DRIVER = R"(
local lines = {}
for i, c in ipairs(CASES) do
    local s, p, init, plain, repl, most = c[1], c[2], c[3], c[4], c[5], c[6]
    lines[i] = ser(pcall(string.find, s, p, init, plain)) .. ' | ' .. ser(pcall(string.match, s, p, init)) ..
               ' | ' .. ser(pcall(matches, s, p)) .. ' | ' .. ser(pcall(string.gsub, s, p, repl, most))
end
return table.concat(lines, '\n')
)";

    // Builds one chunk out of the helpers, a CASES table with a row per case, and the driver that
    // walks it. Replacements such as T or F resolve to the helpers' locals because all of it is a
    // single chunk. The case { "hello", "l", "-2" } becomes a row with the two quoted texts, then
    // -2, nil, '<%0>', nil.
    std::string program(const std::vector<patterncase> &cases)
    {
        std::string code = std::string(PRELUDE) + "local CASES = {\n";
        for(const patterncase &c : cases)
            code += "{ " + quoted(c.subject) + ", " + quoted(c.pattern) + ", " + c.init + ", " + c.plain + ", " + c.replacement + ", " +
                    c.most + " },\n";
        return code + "}\n" + DRIVER;
    }

    // Splits a result into its lines without the newlines. For the pattern cases this gives one
    // entry per case, since their serialiser escapes control bytes and a newline inside a match
    // cannot break a line in two.
    std::vector<std::string> lines(const std::string &text)
    {
        std::vector<std::string> out;
        std::istringstream in(text);
        for(std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    // Both states on the cases: the same line for each.
    void expectsame(ScriptHost &host, const std::vector<patterncase> &cases)
    {
        // Both states get the identical text, which also serves as the chunk name, so messages
        // that quote a position can be compared as they are.
        std::string code = program(cases);
        // The plain state is a temporary that is closed at the end of this statement; only the
        // returned copy of its text lives on.
        std::string theirs = reference().eval(code), ours = host.eval(code);
        // Errors of single cases are caught by pcall and are part of the lines, so a text that
        // starts with "error: " means the whole program failed in plain Lua and there is nothing
        // to compare against.
        ASSERT_NE(theirs.rfind("error: ", 0), 0u) << theirs;
        std::vector<std::string> a = lines(theirs), b = lines(ours);
        // Both counts are checked before the loop below indexes the two vectors by case number.
        ASSERT_EQ(a.size(), cases.size()) << theirs;
        ASSERT_EQ(b.size(), cases.size()) << ours;
        for(size_t i = 0; i < cases.size(); i++)
            EXPECT_EQ(b[i], a[i]) << "subject " << quoted(cases[i].subject) << ", pattern " << quoted(cases[i].pattern);
    }

    // Joins two texts with a zero byte between them, so nul("a", "b") is three bytes long. Written
    // as one literal, the text would be cut at the zero when converted to a std::string.
    std::string nul(const char *a, const char *b) { return std::string(a) + '\0' + b; }
}

TEST_F(ScriptHost, PatternFunctionsAnswerAsLuasOwnOnATableOfPatterns)
{
    // Each row gives subject, pattern, find's start, plainness, replacement and most replacements,
    // with later columns left at their defaults. The start also reaches match: -2 in "hello" means
    // position 4, the second l. Plainness concerns find alone: on "a.b" with ".", find answers 2
    // while match still returns "a". The pattern built by the lambda has 33 captures, one above
    // the 32 that Lua 5.1 allows by default.
    std::vector<patterncase> cases =
    {
        { "hello world", "o w" }, { "hello", "l+" }, { "hello", "l*" }, { "hello", "l-" }, { "hello", "l?" }, { "hello", "^h" },
        { "hello", "o$" }, { "hello", "^$" }, { "", "" }, { "", "^$" }, { "abc", "" }, { "abc", "$" }, { "a$b^c", "$b^" },
        { "x1 y22 z333", "%a%d+" }, { "Tab\there", "%s" }, { "a.b,c!", "%p" }, { "MiXeD", "%u%l" }, { "deadBEEF", "%x+" },
        { "a\1b", "%c" }, { nul("a", "b"), "%z" }, { "ab12", "%A" }, { "ab12", "%D+" }, { "id_1 x", "[%a_][%w_]*" },
        { "one two", "[^%s]+" }, { "cafebabe", "[a-f]+" }, { "3.14 and 2", "[%d%.]+" }, { "a]b", "[]]" }, { "a]b", "[^]]+" },
        { "a-b", "[a-]" }, { "-a", "[-a]+" }, { "x]y", "[%]]" }, { "x-y", "[%-]" }, { "a.b", "%." }, { "50%", "%%" },
        { "hello", "(h)(e)(l)" }, { "hello", "()ll()" }, { "abc", "(a(b)c)" }, { "ab", "((a)(b))" }, { "k=v, x=y", "(%w+)=(%w+)" },
        { "f(a(b)c)d", "%b()" }, { "xaxyy", "%bxy" }, { "THE (quick) fox", "%f[%a]%a+" }, { "hello world", "%f[%W]" },
        { "aa", "(a)%1" }, { "1122", "(%d)%1" }, { "ba", "(()a)" }, { "aaa", "a-a" }, { "aaab", "a-b" }, { "<<a>>", "<(.-)>" },
        { "a+b", "+", "1", "true" }, { "a.b", ".", "1", "true" }, { nul("a", "b"), nul("", "b"), "1", "true" },
        { nul("xa", "b"), nul("a", ".") }, { "hello", "l", "-2" }, { "hello", "l", "0" }, { "hello", "", "100" },
        { "hello", "l", "-100" }, { "hello", "h", "2" }, { "hello", "^e", "2" },
        // Errors.
        { "a", "%" }, { "a", "[a" }, { "a", "[^" }, { "a", "(" }, { "a", ")" }, { "a", "%b" }, { "a", "%ba" }, { "a", "%f" },
        { "a", "%fx" }, { "a", "(()" }, { "a", "%1" }, { "a", "(a)%2" }, { "a", "%0" }, { "a", "[%" }, { "a", "(a" },
        { std::string(40, 'a'), [] { std::string p; for(int i = 0; i < 33; i++) p += "(a)"; return p; }() },
        // Replacements.
        { "abc", "%w", "nil", "nil", "'%0%0'" }, { "abc", "(%w)", "nil", "nil", "'[%1]'" }, { "abc", "%w", "nil", "nil", "'%1'" },
        { "abc", "%w", "nil", "nil", "'%2'" }, { "abc", "%w", "nil", "nil", "'%%'" }, { "abc", "%w", "nil", "nil", "'%x'" },
        { "abc", "%w", "nil", "nil", "'end%'" }, { "abc", "%w", "nil", "nil", "T" }, { "a1b", "%w", "nil", "nil", "T" },
        { "x", "%w", "nil", "nil", "T" }, { "abc", "(%w)", "nil", "nil", "F" }, { "abc", "%w()", "nil", "nil", "F" },
        { "abc", "%w", "nil", "nil", "G" }, { "abc", "%w", "nil", "nil", "true" }, { "abc", "%w", "nil", "nil", "12" },
        { "abc", "%w", "nil", "nil", "'-'", "2" }, { "abc", "%w", "nil", "nil", "'-'", "0" }, { "aaa", "^a", "nil", "nil", "'-'" },
        { "abc", "", "nil", "nil", "'-'" }, { "a b", "%s*", "nil", "nil", "'_'" }, { "abc", "b*", "nil", "nil", "'-'" },
    };
    expectsame(*this, cases);
}

// Patterns of up to six pieces of the language, on subjects of its
// characters: every function answers as Lua's does, errors included.
TEST_F(ScriptHost, PatternFunctionsAnswerAsLuasOwnOnPatternsMadeAtRandom)
{
    // Single brackets, a bare percent sign and repeat signs are pieces too, so many patterns come
    // out malformed and the error messages get compared as well. Neighbours can also merge: "%"
    // followed by "a" reads as the class %a.
    const char *const pieces[] =
    {
        "a", "b", ".", "%a", "%d", "%s", "[ab]", "[^a]", "[a-c]", "(", ")", "()", "*", "+", "-", "?", "^", "$", "%b()", "%f[a]",
        "%f[%s]", "%1", "%", "[", "]", "%(", "1",
    };
    const char subjectchars[] = "ab() 1c";
    // The fixed seed gives the same cases on every run, so a failure can be repeated. Taking
    // remainders keeps that true across standard libraries, which std::uniform_int_distribution
    // does not promise.
    std::mt19937 random(49);
    std::vector<patterncase> cases;
    for(int i = 0; i < 3000; i++)
    {
        patterncase c;
        // Nought to six pieces; with nought the pattern is empty, which matches at every position.
        for(int n = random() % 7; n > 0; n--) c.pattern += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
        // Nought to eight characters. The array's size includes its terminating zero, hence the
        // minus one: the remainder runs from 0 to 6 over seven characters.
        for(int n = random() % 9; n > 0; n--) c.subject += subjectchars[random() % (sizeof(subjectchars) - 1)];
        cases.push_back(c);
    }
    expectsame(*this, cases);
}

TEST_F(ScriptHost, TheCountedTableAndStringFunctionsAnswerAsLuasOwn)
{
    // run() serialises the table after the call too, so changes in place are compared: inserting
    // 'x' at 1 into { 1, 2, 3 } gives "boolean true,nil nil,nil nil,string {1=x 2=1 3=2 4=3}".
    // Only keys -2 to 12 are shown. Lua's sort is not stable, so the order of the ties matches
    // only if the same comparisons and swaps are made. The mixed tables make sort raise an error
    // midway, and the first twelve slots show how far it had come.
    const char *const code = R"(
local function ser(...)
    local out = {}
    for i = 1, select('#', ...) do
        local v = select(i, ...)
        if type(v) == 'table' then
            local parts = {}
            for k = -2, 12 do if v[k] ~= nil then parts[#parts + 1] = k .. '=' .. (type(v[k]) == 'table' and 'table' or tostring(v[k])) end end
            v = '{' .. table.concat(parts, ' ') .. '}'
        end
        out[#out + 1] = type(v) .. ' ' .. tostring(v)
    end
    return table.concat(out, ',')
end
local function run(f, t, ...) local ok, a, b = pcall(f, t, ...) return ser(ok, a, b, t) end
local lines = {}
local function case(line) lines[#lines + 1] = line end
case(ser(pcall(string.rep, 'ab', 3)))
case(ser(pcall(string.rep, 'ab', 0)))
case(ser(pcall(string.rep, '', 10)))
case(ser(pcall(string.rep, 'x', -1)))
case(ser(pcall(string.rep, 12, 2)))
case(ser(pcall(string.rep, 'x', 300)))
case(ser(pcall(string.rep)))
case(ser(pcall(string.rep, 'x', 'y')))
case(ser(('ab'):rep(2)))
case(run(table.concat, { 'a', 'b', 'c' }))
case(run(table.concat, { 'a', 'b', 'c' }, ', '))
case(run(table.concat, { 'a', 'b', 'c' }, ', ', 2))
case(run(table.concat, { 'a', 'b', 'c' }, ', ', 2, 3))
case(run(table.concat, { 'a', 'b', 'c' }, '', 3, 2))
case(run(table.concat, { 1, 2.5, 'c' }, '-'))
case(run(table.concat, { 'a', {}, 'c' }))
case(run(table.concat, { 'a' }, '', 1, 2))
case(run(table.concat, 'nope'))
case(run(table.insert, { 1, 2, 3 }, 'x'))
case(run(table.insert, { 1, 2, 3 }, 1, 'x'))
case(run(table.insert, { 1, 2, 3 }, 6, 'x'))
case(run(table.insert, { 1, 2, 3 }, -1, 'x'))
case(run(table.insert, { 1, 2, 3 }))
case(run(table.insert, { 1, 2, 3 }, 1, 2, 3))
case(run(table.insert, { 1, 2, 3 }, 'x', 'y'))
case(run(table.remove, { 1, 2, 3 }))
case(run(table.remove, { 1, 2, 3 }, 1))
case(run(table.remove, { 1, 2, 3 }, 5))
case(run(table.remove, {}))
case(run(table.remove, { 1, 2, 3 }, 0))
case(run(table.maxn, { 1, 2, [7] = 1, [2.5] = 1, x = 1 }))
case(run(table.maxn, {}))
case(run(table.maxn, { [-3] = 1 }))
case(run(table.foreachi, { 'a', 'b', 'c' }, function(i, v) if v == 'b' then return i end end))
case(run(table.foreachi, { 'a', 'b' }, function() end))
case(run(table.foreach, { x = 1 }, function(k, v) return k .. v end))
case(run(table.foreach, { x = 1 }, 'no'))
case(run(table.sort, { 3, 1, 2 }))
case(run(table.sort, { 'b', 'c', 'a' }, function(a, b) return a > b end))
case(run(table.sort, { 5, 3, 8, 1, 9, 2, 7, 4, 6, 0, 5, 3 }))
case(run(table.sort, { 3, 'a', 1 }))
case(run(table.sort, { 3, 1, 2 }, 'no'))
case(run(table.sort, { 4, 3, 2, 1, 5, 6 }, function() return true end))
-- Short and long tables (the long ones sorted with a comparison that
-- counts): the same order, ties included.
for _, n in ipairs({ 50, 1500 }) do
    local big = {}
    for i = 1, n do big[i] = (i * 7919) % 211 end
    table.sort(big)
    case(table.concat(big, ' '))
    local ties = {}
    for i = 1, n do ties[i] = { k = i % 5, i = i } end
    table.sort(ties, function(a, b) return a.k < b.k end)
    local order = {}
    for i = 1, n do order[i] = ties[i].i end
    case(table.concat(order, ' '))
    local mixed = {}
    for i = 1, n do mixed[i] = i % 7 == 0 and 'x' or i end
    case(run(table.sort, mixed))
end
return table.concat(lines, '\n')
)";
    std::string theirs = reference().eval(code), ours = eval(code);
    std::vector<std::string> a = lines(theirs), b = lines(ours);
    // A chunk that failed as a whole would give only its error text, and two equal failures would
    // compare as equal; asking for more than forty lines rules that out.
    ASSERT_GT(a.size(), 40u) << theirs;
    ASSERT_EQ(b.size(), a.size()) << ours;
    // Counted from one, in the order in which the chunk calls case().
    for(size_t i = 0; i < a.size(); i++) EXPECT_EQ(b[i], a[i]) << "case " << i + 1;
}

TEST_F(ScriptHost, APatternThatNestsTooDeepIsRefused)
{
    // Each a? that finds its character tries the rest of the pattern one level deeper, so 5000 of
    // them ask for about 5000 nested levels. The select drops pcall's flag and leaves the message;
    // had the search succeeded, it would leave the start position, and the check below would print
    // that.
    std::string result = eval("return select(2, pcall(string.find, string.rep('a', 5000), string.rep('a?', 5000)))");
    EXPECT_NE(result.find("pattern too complex"), std::string::npos) << result;
    // Within the depth, as Lua answers.
    EXPECT_EQ(eval("return (string.find(string.rep('a', 150), string.rep('a?', 150) .. '$'))"), "1");
}
