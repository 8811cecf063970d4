#include "kx_lua_patterns.h"
#include "kx_lua_budget.h"

#include <cctype>
#include <cstring>

extern "C"
{
#include <lauxlib.h>
}

// The pattern language of the Lua 5.1 manual (section 5.4.1), with what
// the 5.1 library does where the manual is silent: a pattern ends at its
// first NUL byte, "%f[set]" is the frontier pattern, a set's first
// character after "[" or "[^" is taken literally (so "[]]" is a set of
// "]"), "^" anchors only at a pattern's start (and never in gmatch), "$"
// only at its end.
namespace lua
{
    namespace patterns
    {
        enum
        {
            MAXCAPTURES = 32,
            // Each pattern item that may backtrack (captures, '?', '*',
            // '+', '-') nests one call of the matcher.
            MAXDEPTH = 200,
            // Steps counted before the budget is told.
            CHARGEEVERY = 1024,
        };
        const char ESCAPE = '%';
        // What find treats as a pattern rather than plain text.
        const char *const SPECIALS = "^$*+?.([%-";

        // A capture's length while it is open, and for a position capture.
        const ptrdiff_t OPEN = -1, POSITION = -2;

        struct capture
        {
            const char *start;
            ptrdiff_t len;
        };

        // The classes of each character, as the C library's functions tell
        // them, looked up rather than asked at every step.
        enum { ALPHA = 1, CONTROL = 2, DIGIT = 4, LOWER = 8, PUNCTUATION = 16, SPACE = 32, UPPER = 64, ALNUM = 128, HEX = 256 };
        static unsigned short classes[256];

        static void learnclasses()
        {
            for(int c = 0; c < 256; c++)
                classes[c] = (isalpha(c) ? ALPHA : 0) | (iscntrl(c) ? CONTROL : 0) | (isdigit(c) ? DIGIT : 0) | (islower(c) ? LOWER : 0) |
                             (ispunct(c) ? PUNCTUATION : 0) | (isspace(c) ? SPACE : 0) | (isupper(c) ? UPPER : 0) |
                             (isalnum(c) ? ALNUM : 0) | (isxdigit(c) ? HEX : 0);
        }

        class matcher
        {
        public:
            // No destructors here: a script error leaves by a long jump.
            matcher(lua_State *state, const char *subject, size_t len)
                : state(state), subject(subject), end(subject + len)
            {
            }

            // Where a match of pattern starting at s ends, or null.
            const char *matchat(const char *s, const char *pattern)
            {
                captures = 0;
                depth = 0;
                return match(s, pattern);
            }

            // Pushes capture i of the match s..e (the whole match when the
            // pattern has no captures and i is 0).
            void pushcapture(int i, const char *s, const char *e)
            {
                if(i >= captures)
                {
                    if(i) luaL_error(state, "invalid capture index");
                    lua_pushlstring(state, s, e - s);
                    return;
                }
                const capture &c = held[i];
                if(c.len == OPEN) luaL_error(state, "unfinished capture");
                if(c.len == POSITION) lua_pushinteger(state, c.start - subject + 1);
                else lua_pushlstring(state, c.start, c.len);
            }

            // Pushes every capture, or the whole match s..e when there are
            // none and s is given; how many were pushed.
            int pushcaptures(const char *s, const char *e)
            {
                int n = captures == 0 && s ? 1 : captures;
                luaL_checkstack(state, n, "too many captures");
                for(int i = 0; i < n; i++) pushcapture(i, s, e);
                return n;
            }

            // Counts work the caller does between matches.
            void step(long long n = 1)
            {
                pending += n;
                if(pending >= CHARGEEVERY) flush();
            }

            lua_State *const state;
            const char *const subject, *const end;

        private:
            int captures = 0, depth = 0;
            long long pending = 0;
            capture held[MAXCAPTURES];

            void flush()
            {
                long long n = pending;
                pending = 0;
                if(n) budget::charge(state, n);
            }

            // Whether c is of the class "%cls": a letter names a class, its
            // capital the complement; anything else stands for itself.
            static bool inclass(int c, int cls)
            {
                bool capital = cls >= 'A' && cls <= 'Z';
                int bit;
                switch(capital ? cls - 'A' + 'a' : cls)
                {
                    case 'a': bit = ALPHA; break;
                    case 'c': bit = CONTROL; break;
                    case 'd': bit = DIGIT; break;
                    case 'l': bit = LOWER; break;
                    case 'p': bit = PUNCTUATION; break;
                    case 's': bit = SPACE; break;
                    case 'u': bit = UPPER; break;
                    case 'w': bit = ALNUM; break;
                    case 'x': bit = HEX; break;
                    case 'z': return (c == 0) != capital;
                    default: return cls == c;
                }
                return ((classes[c] & bit) != 0) != capital;
            }

            // Whether c is in the set that opens at open ('[') and closes
            // at close (its ']').
            static bool inset(int c, const char *open, const char *close)
            {
                const char *p = open + 1;
                bool complement = *p == '^';
                if(complement) p++;
                for(; p < close; p++)
                {
                    if(*p == ESCAPE)
                    {
                        p++;
                        if(inclass(c, (unsigned char)*p)) return !complement;
                    }
                    else if(p[1] == '-' && p + 2 < close)
                    {
                        if((unsigned char)p[0] <= c && c <= (unsigned char)p[2]) return !complement;
                        p += 2;
                    }
                    else if((unsigned char)*p == c) return !complement;
                }
                return complement;
            }

            // The end of the single-character class that starts at p.
            const char *classend(const char *p)
            {
                switch(*p++)
                {
                    case ESCAPE:
                        if(!*p) luaL_error(state, "malformed pattern (ends with '%%')");
                        return p + 1;
                    case '[':
                        if(*p == '^') p++;
                        // The first character of a set is never its end.
                        do
                        {
                            if(!*p) luaL_error(state, "malformed pattern (missing ']')");
                            if(*p++ == ESCAPE && *p) p++;
                        }
                        while(*p != ']');
                        return p + 1;
                    default:
                        return p;
                }
            }

            // Whether the character at s (in the subject) is of the class
            // p..classend.
            bool single(const char *s, const char *p, const char *classend)
            {
                step();
                if(s >= end) return false;
                int c = (unsigned char)*s;
                switch(*p)
                {
                    case '.': return true;
                    case ESCAPE: return inclass(c, (unsigned char)p[1]);
                    case '[': return inset(c, p, classend - 1);
                    default: return (unsigned char)*p == c;
                }
            }

            // "%bxy" at s: the end of the balanced text, or null.
            const char *balanced(const char *s, const char *p)
            {
                if(!p[0] || !p[1]) luaL_error(state, "unbalanced pattern");
                if(s >= end || *s != p[0]) return nullptr;
                int open = 1;
                while(++s < end)
                {
                    step();
                    if(*s == p[1])
                    {
                        if(--open == 0) return s + 1;
                    }
                    else if(*s == p[0]) open++;
                }
                return nullptr;
            }

            // "%N": the text of capture N again at s.
            const char *backreference(const char *s, int digit)
            {
                int i = digit - '1';
                if(i < 0 || i >= captures || held[i].len == OPEN) luaL_error(state, "invalid capture index");
                // A position capture has no text and matches nothing.
                ptrdiff_t len = held[i].len;
                if(len < 0 || end - s < len) return nullptr;
                step(len);
                return memcmp(held[i].start, s, len) ? nullptr : s + len;
            }

            const char *opencapture(const char *s, const char *p, ptrdiff_t what)
            {
                if(captures >= MAXCAPTURES) luaL_error(state, "too many captures");
                held[captures].start = s;
                held[captures].len = what;
                captures++;
                const char *res = match(s, p);
                if(!res) captures--;
                return res;
            }

            const char *closecapture(const char *s, const char *p)
            {
                int i = captures - 1;
                while(i >= 0 && held[i].len != OPEN) i--;
                if(i < 0) luaL_error(state, "invalid pattern capture");
                held[i].len = s - held[i].start;
                const char *res = match(s, p);
                if(!res) held[i].len = OPEN;
                return res;
            }

            // The longest run of the class first, giving back one
            // character at a time until the rest matches.
            const char *greedy(const char *s, const char *p, const char *classend)
            {
                ptrdiff_t n = 0;
                while(single(s + n, p, classend)) n++;
                for(; n >= 0; n--)
                {
                    if(const char *res = match(s + n, classend + 1)) return res;
                }
                return nullptr;
            }

            // The shortest run of the class that lets the rest match.
            const char *lazy(const char *s, const char *p, const char *classend)
            {
                for(;; s++)
                {
                    if(const char *res = match(s, classend + 1)) return res;
                    if(!single(s, p, classend)) return nullptr;
                }
            }

            const char *match(const char *s, const char *p)
            {
                if(++depth > MAXDEPTH) luaL_error(state, "pattern too complex");
                const char *res = matchitems(s, p);
                depth--;
                return res;
            }

            // Where the match of pattern p at s ends, or null. A step along
            // a fixed part of the pattern loops; what may backtrack nests.
            const char *matchitems(const char *s, const char *p)
            {
                for(;;)
                {
                    step();
                    switch(*p)
                    {
                        case '\0':
                            return s;
                        case '(':
                            if(p[1] == ')') return opencapture(s, p + 2, POSITION);
                            return opencapture(s, p + 1, OPEN);
                        case ')':
                            return closecapture(s, p + 1);
                        case '$':
                            if(!p[1]) return s == end ? s : nullptr;
                            break;
                        case ESCAPE:
                            if(p[1] == 'b')
                            {
                                s = balanced(s, p + 2);
                                if(!s) return nullptr;
                                p += 4;
                                continue;
                            }
                            if(p[1] == 'f')
                            {
                                p += 2;
                                if(*p != '[') luaL_error(state, "missing '[' after '%%f' in pattern");
                                const char *next = classend(p);
                                int before = s == subject ? 0 : (unsigned char)s[-1];
                                int at = s < end ? (unsigned char)*s : 0;
                                if(inset(before, p, next - 1) || !inset(at, p, next - 1)) return nullptr;
                                p = next;
                                continue;
                            }
                            if(isdigit((unsigned char)p[1]))
                            {
                                s = backreference(s, (unsigned char)p[1]);
                                if(!s) return nullptr;
                                p += 2;
                                continue;
                            }
                            break;
                        default:
                            break;
                    }
                    // A single-character class and what may follow it.
                    const char *next = classend(p);
                    switch(*next)
                    {
                        case '?':
                        {
                            if(single(s, p, next))
                            {
                                if(const char *res = match(s + 1, next + 1)) return res;
                            }
                            p = next + 1;
                            continue;
                        }
                        case '*':
                            return greedy(s, p, next);
                        case '+':
                            return single(s, p, next) ? greedy(s + 1, p, next) : nullptr;
                        case '-':
                            return lazy(s, p, next);
                        default:
                            if(!single(s, p, next)) return nullptr;
                            s++;
                            p = next;
                            continue;
                    }
                }
            }
        };

        // A position as Lua's string functions take one: negative counts
        // from the end; what lies before the start is the start.
        static ptrdiff_t fromstart(lua_Integer pos, size_t len)
        {
            if(pos < 0) pos += (lua_Integer)len + 1;
            return pos >= 0 ? (ptrdiff_t)pos : 0;
        }

        // The first place of needle in the len bytes at text, or null;
        // the search takes time linear in both lengths.
        static const char *plainfind(matcher &m, const char *text, size_t len, const char *needle, size_t needlelen)
        {
            m.step(1 + (long long)(len + needlelen) / 16);
            if(!needlelen) return text;
            if(needlelen > len) return nullptr;
            return (const char *)memmem(text, len, needle, needlelen);
        }

        // find (find set) and match: the same search, told apart in what
        // they return.
        static int search(lua_State *state, bool find)
        {
            size_t len, plen;
            const char *s = luaL_checklstring(state, 1, &len);
            const char *p = luaL_checklstring(state, 2, &plen);
            ptrdiff_t init = fromstart(luaL_optinteger(state, 3, 1), len) - 1;
            if(init < 0) init = 0;
            else if((size_t)init > len) init = (ptrdiff_t)len;
            matcher m(state, s, len);
            if(find && (lua_toboolean(state, 4) || !strpbrk(p, SPECIALS)))
            {
                if(const char *at = plainfind(m, s + init, len - init, p, plen))
                {
                    lua_pushinteger(state, at - s + 1);
                    lua_pushinteger(state, at - s + plen);
                    return 2;
                }
            }
            else
            {
                bool anchored = *p == '^';
                if(anchored) p++;
                const char *from = s + init;
                do
                {
                    if(const char *e = m.matchat(from, p))
                    {
                        if(!find) return m.pushcaptures(from, e);
                        lua_pushinteger(state, from - s + 1);
                        lua_pushinteger(state, e - s);
                        return m.pushcaptures(nullptr, nullptr) + 2;
                    }
                }
                while(from++ < m.end && !anchored);
            }
            lua_pushnil(state);
            return 1;
        }

        static int l_find(lua_State *state) { return search(state, true); }
        static int l_match(lua_State *state) { return search(state, false); }

        // The iterator gmatch returns: upvalues the subject, the pattern and
        // where the next search starts.
        static int l_gmatchnext(lua_State *state)
        {
            size_t len;
            const char *s = lua_tolstring(state, lua_upvalueindex(1), &len);
            const char *p = lua_tostring(state, lua_upvalueindex(2));
            matcher m(state, s, len);
            for(const char *from = s + (size_t)lua_tointeger(state, lua_upvalueindex(3)); from <= m.end; from++)
            {
                const char *e = m.matchat(from, p);
                if(!e) continue;
                // An empty match moves on by one, or it would be found again.
                lua_pushinteger(state, e - s + (e == from));
                lua_replace(state, lua_upvalueindex(3));
                return m.pushcaptures(from, e);
            }
            return 0;
        }

        static int l_gmatch(lua_State *state)
        {
            luaL_checkstring(state, 1);
            luaL_checkstring(state, 2);
            lua_settop(state, 2);
            lua_pushinteger(state, 0);
            lua_pushcclosure(state, l_gmatchnext, 3);
            return 1;
        }

        // A replacement text: "%0" to "%9" stand for the match and its
        // captures; '%' before anything else is that character.
        static void addtext(matcher &m, luaL_Buffer &b, const char *s, const char *e)
        {
            size_t len;
            const char *text = lua_tolstring(m.state, 3, &len);
            m.step(1 + (long long)len / 16);
            for(size_t i = 0; i < len; i++)
            {
                if(text[i] != ESCAPE)
                {
                    luaL_addchar(&b, text[i]);
                    continue;
                }
                // The text's terminating NUL stands after a last '%'.
                i++;
                if(!isdigit((unsigned char)text[i])) luaL_addchar(&b, text[i]);
                else if(text[i] == '0') luaL_addlstring(&b, s, e - s);
                else
                {
                    m.pushcapture(text[i] - '1', s, e);
                    luaL_addvalue(&b);
                }
            }
        }

        // Adds the replacement of the match s..e: the text, or what the
        // function or table gives, the match itself for false or nil.
        static void addreplacement(matcher &m, luaL_Buffer &b, const char *s, const char *e)
        {
            lua_State *state = m.state;
            switch(lua_type(state, 3))
            {
                case LUA_TNUMBER:
                case LUA_TSTRING:
                    addtext(m, b, s, e);
                    return;
                case LUA_TFUNCTION:
                {
                    lua_pushvalue(state, 3);
                    int n = m.pushcaptures(s, e);
                    lua_call(state, n, 1);
                    break;
                }
                case LUA_TTABLE:
                    m.pushcapture(0, s, e);
                    lua_gettable(state, 3);
                    break;
            }
            if(!lua_toboolean(state, -1))
            {
                lua_pop(state, 1);
                lua_pushlstring(state, s, e - s);
            }
            else if(!lua_isstring(state, -1)) luaL_error(state, "invalid replacement value (a %s)", luaL_typename(state, -1));
            luaL_addvalue(&b);
        }

        static int l_gsub(lua_State *state)
        {
            size_t len;
            const char *s = luaL_checklstring(state, 1, &len);
            const char *p = luaL_checkstring(state, 2);
            int replacement = lua_type(state, 3);
            int most = luaL_optint(state, 4, (int)len + 1);
            bool anchored = *p == '^';
            if(anchored) p++;
            luaL_argcheck(state, replacement == LUA_TNUMBER || replacement == LUA_TSTRING || replacement == LUA_TFUNCTION ||
                          replacement == LUA_TTABLE, 3, "string/function/table expected");
            luaL_Buffer b;
            luaL_buffinit(state, &b);
            matcher m(state, s, len);
            const char *from = s;
            int n = 0;
            while(n < most)
            {
                const char *e = m.matchat(from, p);
                if(e)
                {
                    n++;
                    addreplacement(m, b, from, e);
                }
                if(e && e > from) from = e;
                else if(from < m.end) luaL_addchar(&b, *from++);
                else break;
                if(anchored) break;
            }
            m.step((m.end - from) / 16);
            luaL_addlstring(&b, from, m.end - from);
            luaL_pushresult(&b);
            lua_pushinteger(state, n);
            return 2;
        }

        void install(lua_State *state)
        {
            learnclasses();
            static const luaL_Reg functions[] =
            {
                { "find", l_find }, { "match", l_match }, { "gmatch", l_gmatch }, { "gfind", l_gmatch }, { "gsub", l_gsub },
            };
            lua_getglobal(state, "string");
            if(lua_istable(state, -1))
            {
                for(const luaL_Reg &f : functions)
                {
                    // gfind only where this Lua has it.
                    lua_getfield(state, -1, f.name);
                    bool present = !lua_isnil(state, -1);
                    lua_pop(state, 1);
                    if(!present) continue;
                    lua_pushcfunction(state, f.func);
                    lua_setfield(state, -2, f.name);
                }
            }
            lua_pop(state, 1);
        }
    }
}
