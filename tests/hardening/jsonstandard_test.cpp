// The script library's JSON reader and writer held to the JSON standard
// (RFC 8259), as texts that other tools made reach them in entities.json
// files and state data: numbers only in the standard's forms, escapes read
// as the characters they name (an escaped surrogate pair as the one
// character it stands for, a lone half refused), a leading byte-order mark
// skipped, no NUL byte; texts Python's writer made read as Python reads
// them; the writer's text read by Python as the same characters; and files
// the previous writer made, which spelled UTF-8 text byte by byte, still
// loading to the same text.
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
            // Below U+0100 too: Python's writer escapes every character past
            // ASCII.
            { "\"\\u0041\\u00e9\\u0000\"", "41c3a900" },
            { "\"Zo\\u00eb\"", "5a6fc3ab" },
            { "\"\\u00e9t\\u00E9\\u00ff\\u0080\"", "c3a974c3a9c3bfc280" },
            // A run of such escapes that is UTF-8 as bytes is the previous
            // writer's spelling of UTF-8 text: read as those bytes.
            { "\"caf\\u00c3\\u00a9 \\u00E2\\u0082\\u00AC\"", "636166c3a920e282ac" },
            { "\"\\u00f0\\u009d\\u0084\\u009e\"", "f09d849e" },
            // A run that is not, whole, is the characters.
            { "\"\\u00c3\\u00a9\\u00eb\"", "c383c2a9c3ab" },
            { "\"\\u00c3\\u0041\\u00a9\"", "c38341c2a9" },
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
    // byte from 0x80 and every control byte escaped. Text reads back as it
    // was; a byte that is no UTF-8 reads back as the character U+0080 to
    // U+00FF it is written as, in UTF-8, as every other reader reads it.
    TEST_F(jsonstandard, thewriterwritesutf8asitisandescapeseverythingelse)
    {
        const struct { const char *lua, *written, *back; } cases[] = {
            { "'caf\\195\\169 \\226\\130\\172 \\240\\157\\132\\158'", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e\"", nullptr },
            { "'\\255\\233t\\233'", "\"\\u00ff\\u00e9t\\u00e9\"", "'\\195\\191\\195\\169t\\195\\169'" },
            // An encoded surrogate, an overlong form, past U+10FFFF, a
            // character cut short, a continuation byte alone.
            { "'\\237\\160\\180'", "\"\\u00ed\\u00a0\\u00b4\"", "'\\195\\173\\194\\160\\194\\180'" },
            { "'\\192\\175'", "\"\\u00c0\\u00af\"", "'\\195\\128\\194\\175'" },
            { "'\\244\\144\\128\\128'", "\"\\u00f4\\u0090\\u0080\\u0080\"", "'\\195\\180\\194\\144\\194\\128\\194\\128'" },
            { "'\\226\\130x'", "\"\\u00e2\\u0082x\"", "'\\195\\162\\194\\130x'" },
            { "'\\128\\195\\169'", "\"\\u0080\xc3\xa9\"", "'\\194\\128\\195\\169'" },
            { "'\\1\\n\\t\\127\"\\\\'", "\"\\u0001\\n\\t\\u007f\\\"\\\\\"", nullptr },
        };
        for(const auto &c : cases)
        {
            SCOPED_TRACE(c.lua);
            EXPECT_EQ(eval(std::string("return json.encode(") + c.lua + ")"), c.written);
            EXPECT_EQ(eval(std::string("return json.decode(json.encode(") + c.lua + ")) == " + (c.back ? c.back : c.lua)), "true");
        }
    }

    // Texts as Python's writer makes them: with every character past ASCII
    // escaped (its default), as UTF-8, and with a byte-order mark before
    // them (Python's "utf-8-sig"), read to the characters Python reads.
    TEST_F(jsonstandard, textsthatpythonwritesreadaspythonreadsthem)
    {
        testsupport::runresult written = testsupport::shell(
            "/usr/bin/python3 -c 'import json,sys\n"
            "names = [\"Zo\\u00eb\", \"\\u00e9t\\u00e9 \\u00ff\", \"\\u65e5\\u672c\", \"\\U0001f600\", \"caf\\u00e9\"]\n"
            "v = [[10, \"logic_entity\", {\"tags\": names}]]\n"
            "json.dump(v, open(sys.argv[1], \"w\"))\n"
            "json.dump(v, open(sys.argv[2], \"w\", encoding=\"utf-8\"), ensure_ascii=False)\n"
            "json.dump(v, open(sys.argv[3], \"w\", encoding=\"utf-8-sig\"), ensure_ascii=False)\n"
            "json.dump(v, open(sys.argv[4], \"w\", encoding=\"utf-8-sig\"))\n"
            "print(\" \".join(n.encode(\"utf-8\").hex() for n in names))' " +
            homefile("ascii.json") + " " + homefile("utf8.json") + " " + homefile("bom.json") + " " + homefile("bomascii.json"));
        ASSERT_EQ(written.status, 0) << written.output;
        for(const char *file : { "ascii.json", "utf8.json", "bom.json", "bomascii.json" })
        {
            SCOPED_TRACE(file);
            std::string text = testsupport::readfile(homefile(file));
            lua::engine.getg("_G").push("json_text").push(text.c_str(), text.size()).t_set().pop(1);
            EXPECT_EQ(eval("local v, err = json.decode(json_text) if err then return err end\n"
                           "local hex = {}\n"
                           "for i, name in ipairs(v[1][3].tags) do\n"
                           "    hex[i] = name:gsub('.', function(c) return string.format('%02x', c:byte()) end)\n"
                           "end\n"
                           "return table.concat(hex, ' ')") + "\n", written.output);
        }
    }

    // A byte-order mark is skipped at the start of a text only, which may
    // then hold nothing else but a value; elsewhere it is what it is.
    TEST_F(jsonstandard, abyteordermarkisskippedatthestartonly)
    {
        expectall({
            { "\xef\xbb\xbf[1]", "1" },
            { "\xef\xbb\xbf \"\xef\xbb\xbf\"", "efbbbf" },
            { "\xef\xbb\xbf", "json.decode: unexpected end of text at character 4" },
            { "\xef\xbb\xbf\xef\xbb\xbf[1]", "json.decode: unexpected '\xef' at character 4" },
            { " \xef\xbb\xbf[1]", "json.decode: unexpected '\xef' at character 2" },
            { "[1]\xef\xbb\xbf", "json.decode: text after the value at character 4" },
        });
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

    // Its UTF-8 text reads as the same text; its bytes that were no UTF-8
    // (a Latin-1 word, bytes alone, halves of a pair) as the characters its
    // escapes name, as every other reader reads them.
    TEST_F(jsonstandard, filesthepreviouswritersavedkeeptheirtext)
    {
        lua::engine.getg("_G").t_set("old_text", OLDENTITIES).pop(1);
        eval("expected = {\n"
             "  { 1, 'mapmodel', { model_name = 'caf\\195\\169 \\226\\130\\172 \\240\\157\\132\\158',\n"
             "    position = { 384.5, -0.25, 1e300 }, tags = { '\\195\\169t\\195\\169', '\\194\\128\\195\\191',\n"
             "    '\\0\\1\\31\\127\\t\\n\\\\\"' } } },\n"
             "  { 2, 'logic_entity', { label = '\\195\\173\\194\\160\\194\\180\\195\\173\\194\\180\\194\\158 half pairs as bytes',\n"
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
