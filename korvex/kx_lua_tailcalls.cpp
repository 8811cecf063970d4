// The function is dumped into Lua 5.1's binary chunk format, its code is
// rewritten in place and the chunk loaded again; the loader checks the code
// it is given, so a rewrite that went wrong is refused, never run.
#include "kx_lua_tailcalls.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace lua
{
    namespace
    {
        // Lua 5.1's instruction layout: the operation in the low six bits,
        // then A (8 bits) and C (9 bits).
        enum
        {
            OP_CALL = 28, OP_TAILCALL = 29, OP_SETLIST = 34,
            OPMASK = 0x3F, POS_C = 14, MASK_C = 0x1FF,
        };
        enum { HEADERSIZE = 12, MAXDEPTH = 200 };
        enum { CONST_NIL = 0, CONST_BOOLEAN = 1, CONST_NUMBER = 3, CONST_STRING = 4 };

        // A walk over the dump in the sizes its header gives; any read past
        // the end stops the walk.
        struct chunkwalk
        {
            unsigned char *at, *end;
            size_t intsize, sizetsize, instrsize, numbersize;
            bool ok = true;

            bool skip(size_t n)
            {
                if(!ok || size_t(end - at) < n) return ok = false;
                at += n;
                return true;
            }

            // A count, bounded by what is left so that no loop runs away.
            size_t count(size_t itemsize)
            {
                if(!ok || size_t(end - at) < intsize || intsize > sizeof(uint64_t)) return ok = false;
                uint64_t v = 0;
                memcpy(&v, at, intsize);
                at += intsize;
                if(itemsize && v > uint64_t(end - at) / itemsize) return ok = false;
                return size_t(v);
            }

            void string()
            {
                if(!ok || size_t(end - at) < sizetsize || sizetsize > sizeof(uint64_t)) { ok = false; return; }
                uint64_t n = 0;
                memcpy(&n, at, sizetsize);
                at += sizetsize;
                if(n > uint64_t(end - at)) { ok = false; return; }
                at += n;
            }

            void code()
            {
                size_t n = count(instrsize);
                if(!ok || instrsize != sizeof(uint32_t)) { ok = false; return; }
                for(size_t i = 0; i < n; i++)
                {
                    uint32_t instr;
                    memcpy(&instr, at + i * instrsize, sizeof(instr));
                    uint32_t op = instr & OPMASK;
                    // SETLIST with C = 0 keeps its count in the next word,
                    // which is data, not an instruction.
                    if(op == OP_SETLIST && ((instr >> POS_C) & MASK_C) == 0) { i++; continue; }
                    if(op != OP_TAILCALL) continue;
                    instr = (instr & ~uint32_t(OPMASK)) | OP_CALL;
                    memcpy(at + i * instrsize, &instr, sizeof(instr));
                }
                at += n * instrsize;
            }

            void constants()
            {
                size_t n = count(1);
                for(size_t i = 0; ok && i < n; i++)
                {
                    int type = skip(1) ? at[-1] : -1;
                    switch(type)
                    {
                        case CONST_NIL: break;
                        case CONST_BOOLEAN: skip(1); break;
                        case CONST_NUMBER: skip(numbersize); break;
                        case CONST_STRING: string(); break;
                        default: ok = false; break;
                    }
                }
            }

            void debuginfo()
            {
                size_t lines = count(intsize);
                skip(lines * intsize);
                size_t locals = count(1);
                for(size_t i = 0; ok && i < locals; i++)
                {
                    string();
                    skip(2 * intsize);
                }
                size_t upvalues = count(1);
                for(size_t i = 0; ok && i < upvalues; i++) string();
            }

            void function(int depth)
            {
                if(depth > MAXDEPTH) { ok = false; return; }
                string();                 // source
                skip(2 * intsize);        // first and last line
                skip(4);                  // upvalues, parameters, vararg, stack size
                code();
                constants();
                size_t nested = count(1);
                for(size_t i = 0; ok && i < nested; i++) function(depth + 1);
                debuginfo();
            }

            bool header()
            {
                if(size_t(end - at) < HEADERSIZE || memcmp(at, LUA_SIGNATURE, strlen(LUA_SIGNATURE))) return ok = false;
                intsize = at[7];
                sizetsize = at[8];
                instrsize = at[9];
                numbersize = at[10];
                return skip(HEADERSIZE);
            }
        };

        int collect(lua_State *, const void *p, size_t size, void *ud)
        {
            static_cast<std::string *>(ud)->append(static_cast<const char *>(p), size);
            return 0;
        }

        struct dumped
        {
            const std::string *text;
            bool given = false;
        };

        const char *giveall(lua_State *, void *ud, size_t *size)
        {
            dumped *d = static_cast<dumped *>(ud);
            if(d->given) { *size = 0; return nullptr; }
            d->given = true;
            *size = d->text->size();
            return d->text->data();
        }

        bool rewrite(std::string &chunk)
        {
            chunkwalk walk;
            walk.at = reinterpret_cast<unsigned char *>(&chunk[0]);
            walk.end = walk.at + chunk.size();
            if(!walk.header()) return false;
            walk.function(0);
            return walk.ok && walk.at == walk.end;
        }
    }

    bool withouttailcalls(lua_State *state)
    {
        std::string chunk;
        if(!lua_isfunction(state, -1) || lua_iscfunction(state, -1) || lua_dump(state, collect, &chunk) || !rewrite(chunk))
        {
            lua_pop(state, 1);
            lua_pushliteral(state, "a map's script could not be prepared to run");
            return false;
        }
        lua_pop(state, 1);
        dumped d = { &chunk };
        return lua_load(state, giveall, &d, "=(map script)") == 0;
    }
}
