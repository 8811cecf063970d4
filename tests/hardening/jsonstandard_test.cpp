// The script library's JSON reader and writer held to the JSON standard
// (RFC 8259), as texts that other tools made reach them in entities.json
// files and state data: numbers only in the standard's forms, an escaped
// surrogate pair read as the one character it stands for and a lone half
// refused, no NUL byte; the writer's text read by another reader (Python's)
// as the same characters; and files the previous writer made still loading
// to the same values.
#include "hardening.h"

#include <sys/stat.h>

namespace
{
    // What the reader makes of a text: a number, a string's bytes in hex,
    // or the refusal.
    const char *const SHOWN =
        "function shown(text)\n"
        "    local v, err = json.decode(text)\n"
        "    if err then return err end\n"
        "    if type(v) == 'table' then v = v[1] end\n"
        "    if type(v) == 'number' then return string.format('%.17g', v) end\n"
        "    return (v:gsub('.', function(c) return string.format('%02x', c:byte()) end))\n"
        "end\n";

    struct textcase { const char *text, *shown; };

    struct jsonstandard : hardening
    {
        void SetUp() override
        {
            hardening::SetUp();
            eval(SHOWN);
        }

        // The text goes to the script whole, NUL bytes included.
        std::string shown(const std::string &text)
        {
            lua::engine.getg("_G").push("json_text").push(text.c_str(), text.size()).t_set().pop(1);
            return eval("return shown(json_text)");
        }

        void expectall(const std::vector<textcase> &cases)
        {
            for(const textcase &c : cases)
            {
                SCOPED_TRACE(c.text);
                EXPECT_EQ(shown(c.text), c.shown);
            }
        }
    };

    TEST_F(jsonstandard, numbersreadonlyinthestandardsforms)
    {
        expectall({
            { "[0]", "0" },
            { "[-0]", "-0" },
            { "[10]", "10" },
            { "[0.5]", "0.5" },
            { "[-12.25E-2]", "-0.1225" },
            { "[1e+2]", "100" },
            { "[0e0]", "0" },
            { "[123456789012]", "123456789012" },
            { "[012]", "json.decode: bad number (a leading zero) at character 2" },
            { "[-01]", "json.decode: bad number (a leading zero) at character 2" },
            { "[00]", "json.decode: bad number (a leading zero) at character 2" },
            { "[2.]", "json.decode: bad number (no digit after the point) at character 2" },
            { "[0.e1]", "json.decode: bad number (no digit after the point) at character 2" },
            { "[2.e+3]", "json.decode: bad number (no digit after the point) at character 2" },
            { "[1e]", "json.decode: bad number (no digit in the exponent) at character 2" },
            { "[1E+]", "json.decode: bad number (no digit in the exponent) at character 2" },
            { "[-]", "json.decode: bad number at character 2" },
            { "[-.5]", "json.decode: bad number at character 2" },
            { "[.5]", "json.decode: unexpected '.' at character 2" },
            { "[+1]", "json.decode: unexpected '+' at character 2" },
            { "[0x10]", "json.decode: expected , or ] at character 3" },
            { "[1.5.2]", "json.decode: expected , or ] at character 5" },
        });
    }

    TEST_F(jsonstandard, escapesreadasthecharacterstheystandfor)
    {
        expectall({
            // A surrogate pair is one character, in UTF-8.
            { "\"\\ud834\\udd1e\"", "f09d849e" },
            { "\"\\uD83D\\uDE00!\"", "f09f988021" },
            { "\"\\udbff\\udfff\"", "f48fbfbf" },
            { "\"\\u20ac\\uffff\\u0100\"", "e282acefbfbfc480" },
            // Below U+0100 an escape stands for the byte itself: the form
            // every file the library wrote before uses for bytes from 0x80.
            { "\"\\u0041\\u00e9\\u0000\"", "41e900" },
            // A half of a pair alone is no character.
            { "\"\\ud834\"", "json.decode: lone surrogate \\ud834 at character 2" },
            { "\"\\ud834x\"", "json.decode: lone surrogate \\ud834 at character 2" },
            { "\"a\\udd1e\"", "json.decode: lone surrogate \\udd1e at character 3" },
            { "\"\\ud834\\u0041\"", "json.decode: lone surrogate \\ud834 at character 2" },
            { "\"\\ud834\\ud834\\udd1e\"", "json.decode: lone surrogate \\ud834 at character 2" },
            { "\"\\ud834\\udd\"", "json.decode: lone surrogate \\ud834 at character 2" },
            { "\"\\u12\"", "json.decode: bad \\u escape at character 2" },
        });
    }

    // The texts the reader takes, as Python's reader takes them: the same
    // numbers and the same characters, in UTF-8.
    TEST_F(jsonstandard, validtextsreadasanotherreaderreadsthem)
    {
        const char *const texts[] = {
            "[0]", "[10]", "[0.5]", "[-12.25E-2]", "[1e+2]", "[0e0]", "[123456789012]", "[4.9406564584124654e-324]",
            "[\"\\ud834\\udd1e\"]", "[\"\\uD83D\\uDE00!\"]", "[\"\\udbff\\udfff\"]", "[\"\\u20ac\\uffff\\u0100\"]",
            "[\"\\u0041\\/\\b\\f\\n\\r\\t\\\"\\\\\"]", "[\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e\"]",
        };
        std::string lines, ours;
        for(const char *text : texts)
        {
            lines += std::string(text) + "\n";
            ours += shown(text) + "\n";
        }
        testsupport::writefile(homefile("texts.json"), lines);
        testsupport::runresult theirs = testsupport::shell(
            "python3 -c 'import json,sys\n"
            "for line in open(sys.argv[1], encoding=\"utf-8\"):\n"
            "    v = json.loads(line)[0]\n"
            "    print(\"%.17g\" % v if not isinstance(v, str) else v.encode(\"utf-8\").hex())' " + homefile("texts.json"));
        EXPECT_EQ(theirs.status, 0) << theirs.output;
        EXPECT_EQ(ours, theirs.output);
    }

    // Text is UTF-8 as it stands; other bytes stay what they are, which the
    // standard lets a reader take.
    TEST_F(jsonstandard, textisreadasitsbytesandnulisrefused)
    {
        const std::string nulinside("[\"a\0b\"]", 7), nulafter("[1]\0", 4), nulfirst("\0[1]", 4);
        expectall({
            { "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e\"", "636166c3a920e282ac20f09d849e" },
            { "\"\xff\xe9\"", "ffe9" },
        });
        EXPECT_EQ(shown(nulinside), "json.decode: a NUL byte at character 4");
        EXPECT_EQ(shown(nulafter), "json.decode: a NUL byte at character 4");
        EXPECT_EQ(shown(nulfirst), "json.decode: a NUL byte at character 1");
    }

    // What the writer writes: UTF-8 characters as they are, every other
    // byte from 0x80 and every control byte escaped.
    TEST_F(jsonstandard, thewriterwritesutf8asitisandescapeseverythingelse)
    {
        const struct { const char *lua, *written; } cases[] = {
            { "'caf\\195\\169 \\226\\130\\172 \\240\\157\\132\\158'", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e\"" },
            { "'\\255\\233t\\233'", "\"\\u00ff\\u00e9t\\u00e9\"" },
            // An encoded surrogate, an overlong form, past U+10FFFF, a
            // character cut short, a continuation byte alone.
            { "'\\237\\160\\180'", "\"\\u00ed\\u00a0\\u00b4\"" },
            { "'\\192\\175'", "\"\\u00c0\\u00af\"" },
            { "'\\244\\144\\128\\128'", "\"\\u00f4\\u0090\\u0080\\u0080\"" },
            { "'\\226\\130x'", "\"\\u00e2\\u0082x\"" },
            { "'\\128\\195\\169'", "\"\\u0080\xc3\xa9\"" },
            { "'\\1\\n\\t\\127\"\\\\'", "\"\\u0001\\n\\t\\u007f\\\"\\\\\"" },
        };
        for(const auto &c : cases)
        {
            SCOPED_TRACE(c.lua);
            EXPECT_EQ(eval(std::string("return json.encode(") + c.lua + ")"), c.written);
            EXPECT_EQ(eval(std::string("return json.decode(json.encode(") + c.lua + ")) == " + c.lua), "true");
        }
    }

    // A saved entities.json read by Python's reader: the same characters as
    // the scripts' texts, and the bytes that are no UTF-8 as the characters
    // U+0080 to U+00FF, as before.
    TEST_F(jsonstandard, anotherreaderseesthesamecharacters)
    {
        std::string text = eval("return json.encode({ 'caf\\195\\169 \\226\\130\\172 \\240\\157\\132\\158', '\\128\\255' })");
        testsupport::writefile(homefile("saved.json"), text);
        testsupport::runresult parsed = testsupport::shell(
            "python3 -c 'import json,sys; d = json.load(open(sys.argv[1], encoding=\"utf-8\")); "
            "print(d[0].encode(\"utf-8\").hex(), [ord(c) for c in d[1]])' " + homefile("saved.json"));
        EXPECT_EQ(parsed.status, 0) << parsed.output;
        EXPECT_EQ(parsed.output, "636166c3a920e282ac20f09d849e [128, 255]\n") << text;
    }

    // The entities of a map as the previous writer saved them, every byte
    // from 0x80 (and the controls) spelled \u00XX.
    const char *const OLDENTITIES =
        "[\n"
        "[1, \"mapmodel\", {\"model_name\": \"caf\\u00c3\\u00a9 \\u00e2\\u0082\\u00ac \\u00f0\\u009d\\u0084\\u009e\", "
        "\"position\": [384.5, -0.25, 1.0000000000000001e+300], \"tags\": [\"\\u00e9t\\u00e9\", \"\\u0080\\u00ff\", "
        "\"\\u0000\\u0001\\u001f\\u007f\\t\\n\\\\\\\"\"]}],\n"
        "[2, \"logic_entity\", {\"label\": \"\\u00ed\\u00a0\\u00b4\\u00ed\\u00b4\\u009e half pairs as bytes\", "
        "\"weights\": {\"x\": 4.9406564584124654e-324, \"y\": 0, \"z\": 123456789012}}]\n"
        "]\n";

    TEST_F(jsonstandard, filesthepreviouswritersavedloadtothesamevalues)
    {
        lua::engine.getg("_G").t_set("old_text", OLDENTITIES).pop(1);
        eval("expected = {\n"
             "  { 1, 'mapmodel', { model_name = 'caf\\195\\169 \\226\\130\\172 \\240\\157\\132\\158',\n"
             "    position = { 384.5, -0.25, 1e300 }, tags = { '\\233t\\233', '\\128\\255', '\\0\\1\\31\\127\\t\\n\\\\\"' } } },\n"
             "  { 2, 'logic_entity', { label = '\\237\\160\\180\\237\\180\\158 half pairs as bytes',\n"
             "    weights = { x = 2^-1074, y = 0, z = 123456789012 } } },\n"
             "}\n"
             "function same(a, b)\n"
             "    if type(a) ~= 'table' or type(b) ~= 'table' then return a == b end\n"
             "    for k, v in pairs(a) do if not same(v, b[k]) then return false end end\n"
             "    for k in pairs(b) do if a[k] == nil then return false end end\n"
             "    return true\n"
             "end\n");
        EXPECT_EQ(eval("local d, err = json.decode(old_text) return err or same(d, expected)"), "true");
        // Written again by this writer and read back, they stay the same.
        EXPECT_EQ(eval("local d = json.decode(old_text) return same(json.decode(json.encode(d)), expected)"), "true");
    }

    // A file read whole reaches the reader whole: a NUL byte in a map's
    // entities.json refuses the file instead of hiding what follows.
    TEST_F(jsonstandard, afileisreadwholeandanulinitisrefused)
    {
        ASSERT_EQ(mkdir(homefile("data").c_str(), 0755), 0);
        testsupport::writefile(homefile("data/withnul.txt"), std::string("123\0more", 8));
        EXPECT_EQ(eval("local t = CAPI.readfile('withnul.txt') return #t .. ' ' .. t:byte(4) .. ' ' .. t:sub(5)"), "8 0 more");
        const char twolists[] = "[[1, \"light\", {}]]\0[[2, \"light\", {}]]";
        testsupport::writefile(homefile("data/entities.json"), std::string(twolists, sizeof(twolists) - 1));
        EXPECT_EQ(eval("local v, err = json.decode(CAPI.readfile('entities.json')) return err"),
                  "json.decode: a NUL byte at character 19");
    }
}
