// The script library's JSON reader stopped at a DEL byte (0x7F) inside a
// string: it refused only bytes below 32, but its search for the end of a
// run of plain bytes stopped at DEL too, found nothing to take and added
// empty strings for ever, so one state-data value or one entities.json
// from a map hung the program. Every byte now either belongs to a string
// as it is or is refused, and each step of the reader takes at least one
// byte. The texts run in a process of their own first, so that a reader
// that hangs fails the test instead of stopping it.
#include "hardening.h"

namespace
{
    struct jsontext : hardening
    {
        // The chunk's first result, computed in a child first: a chunk that
        // does not end within the time given fails the test.
        std::string evalended(const std::string &code, int timeout = 20)
        {
            if(!childprocess::completes([&] { eval(code); }, timeout)) return "<did not end>";
            return eval(code);
        }
    };

    // What the reader makes of a string of one byte, for every byte: the
    // byte itself ("="), or a refusal ("x").
    TEST_F(jsontext, everybyteisreadasitselforrefused)
    {
        std::string expected;
        for(int b = 1; b < 256; b++) expected += b < 32 || b == '"' || b == '\\' ? 'x' : '=';
        EXPECT_EQ(evalended("local out = {}\n"
                            "for b = 1, 255 do\n"
                            "    local v, err = json.decode('\"' .. string.char(b) .. '\"')\n"
                            "    out[b] = v == string.char(b) and '=' or err and 'x' or '?'\n"
                            "end\n"
                            "return table.concat(out)"), expected);
    }

    TEST_F(jsontext, adelbyteinastatedatavalueisplaintext)
    {
        struct textcase { const char *text, *shown; };
        const textcase cases[] = {
            { "[\"\x7f\"]", "1 127" },
            { "[\"a\x7f\x7f b\"]", "1 97 127 127 32 98" },
            { "{\"\x7f\": \"\x7f\"}", "127 127" },
            { "[\"\x7f\\u007f\x7f\"]", "1 127 127 127" },
            { "[\"\x7f", "refused" },
            { "[\"\x7f\x01\"]", "refused" },
        };
        eval("function shown(text)\n"
             "    local v, err = json.decode(text)\n"
             "    if err then return 'refused' end\n"
             "    local s, n = v[1], 1\n"
             "    if s == nil then s = v['\\127'] n = 127 end\n"
             "    return n .. ' ' .. table.concat({ s:byte(1, -1) }, ' ')\n"
             "end");
        for(const textcase &c : cases)
        {
            SCOPED_TRACE(c.text);
            lua::engine.getg("_G").t_set("json_text", c.text).pop(1);
            EXPECT_EQ(evalended("return shown(json_text)"), c.shown);
        }
        // The writer escapes DEL, and its text reads back as the same byte.
        EXPECT_EQ(eval("return json.encode({ '\\127' })"), "[\"\\u007f\"]");
        EXPECT_EQ(eval("return json.decode(json.encode({ 'a\\127' }))[1] == 'a\\127'"), "true");
    }

    // The size check of every state-data request counts the length of the
    // text the writer would write instead of writing it (a value of 5000
    // bytes from 0x80 up took 4.6 ms to write): the count is the writer's
    // length for every kind of value, for well-formed and broken UTF-8 and
    // every byte, and it refuses what the writer refuses.
    TEST_F(jsontext, thelengthofatextiscountedasthewriterwritesit)
    {
        EXPECT_EQ(evalended(R"(
            local values = { 'plain', '', 'a\"b\\\n\t\r\0\127', '\195\169t\195', '\224\160\128', '\224\128\128',
                '\237\159\191\237\160\128', '\240\144\128\128\244\143\191\191', '\244\144\128\128\192\128\193\191\245',
                string.rep('\195', 4988), 0, -1.5, 1e300, 0/0, true, false, {}, { 1, 'two', { 3 } },
                { x = 1, ['k\128'] = { y = 'z' } }, { [1] = 'a', [3] = 'c' }, { ['1'] = 'a', [1] = 'b' } }
            for b = 0, 255 do values[#values + 1] = string.char(b) .. 'x' .. string.char(b) end
            math.randomseed(49)
            for n = 1, 200 do
                local bytes = {}
                for i = 1, n do bytes[i] = string.char(math.random(0, 255)) end
                values[#values + 1] = table.concat(bytes)
            end
            for i, v in ipairs(values) do
                local written, counted = #json.encode(v), json.encoded_length(v)
                if written ~= counted then return i .. ': written ' .. written .. ', counted ' .. counted end
            end
            local looped = {}
            looped.self = looped
            for _, bad in ipairs({ looped, { f = print }, { [true] = 1 } }) do
                if pcall(json.encoded_length, bad) then return 'counted what the writer refuses' end
            end
            return 'same')"),
                  "same");
    }

    // A string of almost a million bytes, runs of plain bytes between
    // escapes, is read in one pass.
    TEST_F(jsontext, alongstringisreadwhole)
    {
        EXPECT_EQ(evalended("local piece = 'ab\\127\\128\\\\n\\\\u0041\\255 '\n"
                            "local text = '[\"' .. string.rep(piece, 65536) .. '\"]'\n"
                            "local v = json.decode(text)\n"
                            "return #text .. ' ' .. #v[1] .. ' ' .. v[1]:sub(1, 9)"),
                  "917508 524288 ab\x7f\x80\nA\xff a");
    }
}
