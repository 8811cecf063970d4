-- JSON text (RFC 8259) to and from script values. Text that arrives from the
-- network or a file is read as data by this parser alone and is never run
-- as script code. Strings are bytes: the encoder writes UTF-8 characters as
-- they are, so that every JSON reader sees the same characters, and every
-- other byte from 0x80 up as \u0080 to \u00ff, the character every reader
-- takes it for. Escapes read as the characters they name, in UTF-8, as
-- other readers read them (Python's writer escapes every character past
-- ASCII), but for one form: the library's writer before this one spelled
-- every byte from 0x80 up as \u0080 to \u00ff, UTF-8 text included, so a
-- run of such escapes that forms UTF-8 as bytes reads as those bytes. A
-- text may start with a UTF-8 byte-order mark, which is skipped.
json = {}

local MAX_DEPTH = 64

-- Encoding ------------------------------------------------------------------

local function escape_byte(c)
    return string.format("\\u%04x", c:byte())
end

local function escape_ascii(c)
    if c == '"' then return '\\"' end
    if c == '\\' then return '\\\\' end
    if c == '\n' then return '\\n' end
    if c == '\t' then return '\\t' end
    return escape_byte(c)
end

-- The length of the well-formed UTF-8 character at s[i] (no overlong forms,
-- no surrogates, nothing past U+10FFFF), or nil.
local function utf8_length(s, i)
    local c = s:byte(i)
    local n, low, high = nil, 0x80, 0xBF
    if c >= 0xC2 and c <= 0xDF then n = 2
    elseif c >= 0xE0 and c <= 0xEF then n = 3
    elseif c >= 0xF0 and c <= 0xF4 then n = 4
    else return nil end
    if c == 0xE0 then low = 0xA0 elseif c == 0xED then high = 0x9F
    elseif c == 0xF0 then low = 0x90 elseif c == 0xF4 then high = 0x8F end
    local second = s:byte(i + 1)
    if not second or second < low or second > high then return nil end
    for k = 2, n - 1 do
        local b = s:byte(i + k)
        if not b or b < 0x80 or b > 0xBF then return nil end
    end
    return n
end

-- A run of bytes from 0x80 up: its UTF-8 characters as they are, every
-- other byte escaped.
local function spell_high(run)
    local parts, i = {}, 1
    while i <= #run do
        local n = utf8_length(run, i)
        if n then
            parts[#parts + 1] = run:sub(i, i + n - 1)
            i = i + n
        else
            parts[#parts + 1] = escape_byte(run:sub(i, i))
            i = i + 1
        end
    end
    return table.concat(parts)
end

local function encode_string(s)
    local text = s:gsub('[%c"\\]', escape_ascii):gsub('[\128-\255]+', spell_high)
    return '"' .. text .. '"'
end

local function encode_number(n)
    if n ~= n or n == math.huge or n == -math.huge then return "null" end
    if n == math.floor(n) and math.abs(n) < 2^53 then return string.format("%d", n) end
    return string.format("%.17g", n)
end

-- A table is an array when its keys are exactly 1 .. n.
local function is_array(t)
    local n = 0
    for _ in pairs(t) do n = n + 1 end
    for i = 1, n do if t[i] == nil then return false end end
    return n > 0
end

-- Calls each(key, value) for the members of a table in the order the
-- encoder writes them: the items of an array (key nil), else the members
-- by their keys as texts in sorted order. True for an array.
local function members(t, seen, depth, each)
    if seen[t] then error("json.encode: a table contains itself") end
    if depth > MAX_DEPTH then error("json.encode: nested too deeply") end
    seen[t] = true
    local array = is_array(t)
    if array then
        for i = 1, #t do each(nil, t[i]) end
    else
        local keys = {}
        for k in pairs(t) do
            local kind = type(k)
            if kind ~= "string" and kind ~= "number" then error("json.encode: a key of type " .. kind) end
            keys[#keys + 1] = tostring(k)
        end
        table.sort(keys)
        for _, k in ipairs(keys) do
            local v = t[k]
            if v == nil then v = t[tonumber(k)] end
            each(k, v)
        end
    end
    seen[t] = nil
    return array
end

local encode_value

local function encode_table(t, seen, depth)
    local parts = {}
    local array = members(t, seen, depth, function(k, v)
        local text = encode_value(v, seen, depth + 1)
        parts[#parts + 1] = k and encode_string(k) .. ": " .. text or text
    end)
    if array then return "[" .. table.concat(parts, ", ") .. "]" end
    return "{" .. table.concat(parts, ", ") .. "}"
end

encode_value = function(v, seen, depth)
    local kind = type(v)
    if kind == "nil" then return "null" end
    if kind == "boolean" then return tostring(v) end
    if kind == "number" then return encode_number(v) end
    if kind == "string" then return encode_string(v) end
    if kind == "table" then return encode_table(v, seen, depth) end
    error("json.encode: cannot encode a " .. kind)
end

-- The JSON text of a value: nil, booleans, numbers, strings and tables of
-- them. Raises an error for anything else.
function json.encode(v)
    return encode_value(v, {}, 0)
end

-- Lengths -------------------------------------------------------------------

-- How often the pattern matches in s; a search that finds nothing is
-- quicker than a count.
local function count(s, pattern)
    if not s:find(pattern) then return 0 end
    local _, n = s:gsub(pattern, "")
    return n
end

-- How many bytes of s are of the class, taken in runs.
local function bytes_of(s, class)
    if not s:find(class) then return 0 end
    return #s - #s:gsub(class .. "+", "")
end

-- The well-formed UTF-8 characters of utf8_length, by their lengths, as
-- patterns. A character begins at a lead byte, which no other character
-- holds, so each is found wherever a search for its form begins.
local UTF8_FORMS = {
    { 2, "[\194-\223][\128-\191]" },
    { 3, "\224[\160-\191][\128-\191]" }, { 3, "[\225-\236\238\239][\128-\191][\128-\191]" }, { 3, "\237[\128-\159][\128-\191]" },
    { 4, "\240[\144-\191][\128-\191][\128-\191]" }, { 4, "[\241-\243][\128-\191][\128-\191][\128-\191]" },
    { 4, "\244[\128-\143][\128-\191][\128-\191]" },
}

-- The length of encode_string(s), counted in a few passes of the matcher:
-- each control character is spelled in six (\n and \t in two), the quote
-- and the backslash in two, every byte from 0x80 up outside a UTF-8
-- character in six. Only a text with a lead byte before a continuation
-- byte is searched for the forms of the characters.
local function string_length(s)
    local n = #s + 2
    if not s:find('[%c"\\\128-\255]') then return n end
    if s:find('[%c"\\]') then n = n + 5 * bytes_of(s, "%c") - 4 * bytes_of(s, "[\n\t]") + bytes_of(s, '["\\]') end
    local loose = bytes_of(s, "[\128-\255]")
    if loose > 0 and s:find("[\194-\244][\128-\191]") then
        for _, form in ipairs(UTF8_FORMS) do loose = loose - form[1] * count(s, form[2]) end
    end
    return n + 5 * loose
end

local value_length

local function table_length(t, seen, depth)
    local n, items = 2, 0
    members(t, seen, depth, function(k, v)
        items = items + 1
        n = n + value_length(v, seen, depth + 1) + (k and string_length(k) + 2 or 0)
    end)
    return n + 2 * math.max(items - 1, 0)
end

value_length = function(v, seen, depth)
    local kind = type(v)
    if kind == "table" then return table_length(v, seen, depth) end
    if kind == "string" then return string_length(v) end
    return #encode_value(v, seen, depth)
end

-- The length of json.encode(v), without writing the text: a value's size is
-- checked where a request brings it, and writing a long text of bytes from
-- 0x80 up takes milliseconds. Raises an error where json.encode does.
function json.encoded_length(v)
    return value_length(v, {}, 0)
end

-- Decoding ------------------------------------------------------------------

local escapes = { ['"'] = '"', ['\\'] = '\\', ['/'] = '/', b = '\b', f = '\f', n = '\n', r = '\r', t = '\t' }

-- A code point in UTF-8.
local function utf8(code)
    if code < 0x80 then return string.char(code) end
    if code < 0x800 then
        return string.char(0xC0 + math.floor(code / 0x40), 0x80 + code % 0x40)
    end
    if code < 0x10000 then
        return string.char(0xE0 + math.floor(code / 0x1000), 0x80 + math.floor(code / 0x40) % 0x40, 0x80 + code % 0x40)
    end
    return string.char(0xF0 + math.floor(code / 0x40000), 0x80 + math.floor(code / 0x1000) % 0x40,
        0x80 + math.floor(code / 0x40) % 0x40, 0x80 + code % 0x40)
end

local decode_value

local function fail(text, pos, what)
    error({ json_error = string.format("%s at character %d", what, pos) })
end

local function skip(text, pos)
    return text:find("[^ \t\r\n]", pos) or #text + 1
end

-- The bytes a string holds as they are: everything but the quote, the
-- backslash and the control characters below 32 (DEL and bytes 0x80 to
-- 0xFF are plain text in JSON). Lua's %c also matches DEL, so it is not
-- used here.
local PLAIN_RUN = '^[^"\\%z\1-\31]+'

local function hex_escape(text, i)
    local hex = text:match("^\\u(%x%x%x%x)", i)
    return hex and tonumber(hex, 16)
end

-- The code point of the \u escape at i, a surrogate pair taken together,
-- and where the text goes on. A surrogate without its other half stands
-- for no character: it is refused.
local function decode_escape(text, i)
    local code = hex_escape(text, i)
    if not code then fail(text, i, "bad \\u escape") end
    if code >= 0xDC00 and code <= 0xDFFF then fail(text, i, "lone surrogate " .. text:sub(i, i + 5)) end
    if code < 0xD800 or code > 0xDBFF then return code, i + 6 end
    local low = hex_escape(text, i + 6)
    if not low or low < 0xDC00 or low > 0xDFFF then fail(text, i, "lone surrogate " .. text:sub(i, i + 5)) end
    return 0x10000 + (code - 0xD800) * 0x400 + (low - 0xDC00), i + 12
end

-- Whether a string of bytes from 0x80 up is UTF-8 characters throughout.
local function all_utf8(run)
    local i = 1
    while i <= #run do
        local n = utf8_length(run, i)
        if not n then return false end
        i = i + n
    end
    return true
end

local HIGH_ESCAPE = "^\\u00([89a-fA-F]%x)"

-- The run of \u0080 to \u00ff escapes at i, one right after another, and
-- where the text goes on: the bytes they name when those are UTF-8 (the
-- previous writer's form), else those characters.
local function decode_high_run(text, i)
    local bytes = {}
    while true do
        local hex = text:match(HIGH_ESCAPE, i)
        if not hex then break end
        bytes[#bytes + 1] = string.char(tonumber(hex, 16))
        i = i + 6
    end
    local run = table.concat(bytes)
    if all_utf8(run) then return run, i end
    return (run:gsub(".", function(c) return utf8(c:byte()) end)), i
end

-- Every turn of the loop consumes at least one byte: a run of plain bytes
-- (found in one search, so the whole string is read in linear time), an
-- escape, or the closing quote; anything else is refused.
local function decode_string(text, pos)
    local parts = {}
    local i = pos + 1
    while true do
        local c = text:sub(i, i)
        if c == "" then fail(text, i, "unterminated string") end
        if c == '"' then return table.concat(parts), i + 1 end
        if c:byte() < 32 then fail(text, i, "control character in string") end
        if c == "\\" then
            local e = text:sub(i + 1, i + 1)
            if e == "u" and text:find(HIGH_ESCAPE, i) then
                parts[#parts + 1], i = decode_high_run(text, i)
            elseif e == "u" then
                local code
                code, i = decode_escape(text, i)
                parts[#parts + 1] = utf8(code)
            elseif escapes[e] then
                parts[#parts + 1] = escapes[e]
                i = i + 2
            else
                fail(text, i, "bad escape")
            end
        else
            local _, last = text:find(PLAIN_RUN, i)
            parts[#parts + 1] = text:sub(i, last)
            i = last + 1
        end
    end
end

-- A number as the grammar has it: an optional minus, 0 or digits that do
-- not begin with 0, then optionally a point with digits after it, then
-- optionally an exponent with digits.
local function decode_number(text, pos)
    local i = text:sub(pos, pos) == "-" and pos + 1 or pos
    local digits = text:match("^%d+", i)
    if not digits then fail(text, pos, "bad number") end
    if #digits > 1 and digits:sub(1, 1) == "0" then fail(text, pos, "bad number (a leading zero)") end
    i = i + #digits
    local fraction = text:match("^%.%d*", i)
    if fraction then
        if #fraction == 1 then fail(text, pos, "bad number (no digit after the point)") end
        i = i + #fraction
    end
    local exponent = text:match("^[eE][-+]?%d*", i)
    if exponent then
        if not exponent:match("%d$") then fail(text, pos, "bad number (no digit in the exponent)") end
        i = i + #exponent
    end
    return tonumber(text:sub(pos, i - 1)), i
end

-- The items of an array or the members of an object up to its closing
-- character, each read by read_item from its first character on, which
-- answers where the item ends.
local function decode_sequence(text, pos, close, read_item)
    pos = skip(text, pos + 1)
    if text:sub(pos, pos) == close then return pos + 1 end
    while true do
        pos = skip(text, read_item(pos))
        local c = text:sub(pos, pos)
        if c == close then return pos + 1 end
        if c ~= "," then fail(text, pos, "expected , or " .. close) end
        pos = skip(text, pos + 1)
    end
end

-- Items keep their places: a null leaves a hole rather than moving the
-- items after it down.
local function decode_array(text, pos, depth)
    local result, n = {}, 0
    pos = decode_sequence(text, pos, "]", function(at)
        local value
        value, at = decode_value(text, at, depth + 1)
        n = n + 1
        result[n] = value
        return at
    end)
    return result, pos
end

local function decode_object(text, pos, depth)
    local result = {}
    pos = decode_sequence(text, pos, "}", function(at)
        if text:sub(at, at) ~= '"' then fail(text, at, "expected a key") end
        local key
        key, at = decode_string(text, at)
        at = skip(text, at)
        if text:sub(at, at) ~= ":" then fail(text, at, "expected :") end
        result[key], at = decode_value(text, skip(text, at + 1), depth + 1)
        return at
    end)
    return result, pos
end

local literals = { ["true"] = true, ["false"] = false }

decode_value = function(text, pos, depth)
    if depth > MAX_DEPTH then fail(text, pos, "nested too deeply") end
    pos = skip(text, pos)
    local c = text:sub(pos, pos)
    if c == "{" then return decode_object(text, pos, depth) end
    if c == "[" then return decode_array(text, pos, depth) end
    if c == '"' then return decode_string(text, pos) end
    if c == "-" or c:match("%d") then return decode_number(text, pos) end
    for word, value in pairs(literals) do
        if text:sub(pos, pos + #word - 1) == word then return value, pos + #word end
    end
    if text:sub(pos, pos + 3) == "null" then return nil, pos + 4 end
    fail(text, pos, "unexpected " .. (c == "" and "end of text" or "'" .. c .. "'"))
end

-- The value a JSON text holds, or nil and a message when the text is not
-- JSON. Nothing in the text is ever run.
function json.decode(text)
    if type(text) ~= "string" then return nil, "json.decode: not a text" end
    -- No JSON text holds a NUL byte; one in a file or a message is damage.
    local nul = text:find("%z")
    if nul then return nil, "json.decode: a NUL byte at character " .. nul end
    local start = text:sub(1, 3) == "\239\187\191" and 4 or 1
    local ok, value, pos = pcall(decode_value, text, start, 0)
    if not ok then
        if type(value) == "table" and value.json_error then return nil, "json.decode: " .. value.json_error end
        error(value, 0)
    end
    if skip(text, pos) <= #text then return nil, "json.decode: text after the value at character " .. pos end
    return value
end
