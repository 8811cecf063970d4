#include "cube.h"
#include "kx_lua_sandbox.h"
#include "kx_lua_gate.h"
#include "safename.h"

extern "C"
{
#include <lauxlib.h>
}

namespace lua
{
    namespace sandbox
    {
        // Lua modules load only from the library in the data tree; whatever
        // a script writes into package.path, the searcher keeps to this.
        static const char *const MODULEPATH = "data/library/?.lua;data/library/?/init.lua";

        bool precompiled(const char *text, size_t len)
        {
            size_t start = 0;
            if(len && text[0] == '#') while(start < len && text[start] != '\n') start++;
            if(start < len && text[start] == '\n') start++;
            return start < len && text[start] == LUA_SIGNATURE[0];
        }

        int loadtext(lua_State *state, const char *text, size_t len, const char *chunkname, bool foruser)
        {
            if(precompiled(text, len))
            {
                lua_pushfstring(state, "%s: precompiled chunks are not accepted", chunkname);
                return LUA_ERRSYNTAX;
            }
            // What map code compiles is map code too.
            int status = luaL_loadbuffer(state, text, len, chunkname);
            if(status == 0 && !gate::adopt(state, foruser)) status = LUA_ERRSYNTAX;
            return status;
        }

        // The text of a script file named relative to the data tree or the
        // home directory; null when the name may not be read or there is no
        // such file (or it is empty).
        static char *readscript(const char *name, int &len)
        {
            string file;
            if(strlen(name) >= sizeof(file) || !saferelativename(name)) return nullptr;
            copystring(file, name);
            if(!saferelativename(path(file))) return nullptr;
            return ::loadfile(file, &len);
        }

        // Compiles a script's text with name as its chunk name; on failure
        // the message is pushed instead of the chunk. A module of the
        // library is the library's code, unless a map's rights hold.
        static bool compilescript(lua_State *state, const char *name, char *text, int len, bool module = false)
        {
            // A first line starting with '#' is skipped, as Lua's file loader
            // skips it: it becomes a comment, so line numbers stay right.
            if(len >= 2 && text[0] == '#' && text[1] != '\n') text[0] = text[1] = '-';
            else if(len >= 1 && text[0] == '#') text[0] = ' ';
            lua_pushfstring(state, "@%s", name);
            int status = loadtext(state, text, size_t(len), lua_tostring(state, -1));
            delete[] text;
            lua_remove(state, -2);
            if(status == 0 && module && !gate::activemap(state)) gate::libraryfunction(state);
            return status == 0;
        }

        // Loads a script file; on failure the message is pushed instead of
        // the chunk. The message never quotes the file's contents.
        static bool loadscriptfile(lua_State *state, const char *name)
        {
            int len = 0;
            char *text = readscript(name, len);
            if(text) return compilescript(state, name, text, len);
            lua_pushfstring(state, "cannot open %s", name);
            return false;
        }

        // nil and the message, as Lua's loaders answer a failure.
        static int loadresult(lua_State *state, bool loaded)
        {
            if(loaded) return 1;
            lua_pushnil(state);
            lua_insert(state, -2);
            return 2;
        }

        // Standard input is not a script's to read: a name is required.
        static const char *filenamearg(lua_State *state, const char *function)
        {
            const char *name = luaL_optstring(state, 1, nullptr);
            if(!name) lua_pushfstring(state, "%s needs a file name", function);
            return name;
        }

        static int l_loadfile(lua_State *state)
        {
            const char *name = filenamearg(state, "loadfile");
            return loadresult(state, name && loadscriptfile(state, name));
        }

        static int l_dofile(lua_State *state)
        {
            const char *name = filenamearg(state, "dofile");
            if(!name || !loadscriptfile(state, name)) return lua_error(state);
            int base = lua_gettop(state) - 1;
            lua_call(state, 0, LUA_MULTRET);
            return lua_gettop(state) - base;
        }

        static int l_loadstring(lua_State *state)
        {
            size_t len;
            const char *text = luaL_checklstring(state, 1, &len);
            const char *chunkname = luaL_optstring(state, 2, text);
            return loadresult(state, loadtext(state, text, len, chunkname) == 0);
        }

        // The pieces the reader function gives are joined on the stack (so
        // that an error raised by the reader leaks nothing), then loaded.
        static int l_load(lua_State *state)
        {
            luaL_checktype(state, 1, LUA_TFUNCTION);
            const char *chunkname = luaL_optstring(state, 2, "=(load)");
            lua_settop(state, 2);
            lua_pushliteral(state, "");
            for(;;)
            {
                lua_pushvalue(state, 1);
                lua_call(state, 0, 1);
                if(lua_isnil(state, -1))
                {
                    lua_pop(state, 1);
                    break;
                }
                if(!lua_isstring(state, -1)) return luaL_error(state, "reader function must return a string");
                lua_concat(state, 2);
            }
            size_t len;
            const char *text = lua_tolstring(state, 3, &len);
            return loadresult(state, loadtext(state, text, len, chunkname) == 0);
        }

        // The module name with its dots as folders put in each form of the
        // module path in turn; the first file that exists is loaded.
        static int l_searchlua(lua_State *state)
        {
            const char *name = luaL_checkstring(state, 1);
            luaL_Buffer missing;
            luaL_buffinit(state, &missing);
            for(const char *form = MODULEPATH; *form;)
            {
                const char *formend = form + strcspn(form, ";");
                string file = "";
                size_t len = 0;
                for(const char *c = form; c < formend && len + 1 < sizeof(file); c++)
                {
                    if(*c != '?') { file[len++] = *c; continue; }
                    for(const char *n = name; *n && len + 1 < sizeof(file); n++) file[len++] = *n == '.' ? '/' : *n;
                }
                file[len] = '\0';
                form = *formend ? formend + 1 : formend;
                int textlen = 0;
                char *text = len + 1 < sizeof(file) ? readscript(file, textlen) : nullptr;
                if(text)
                {
                    if(!compilescript(state, file, text, textlen, true))
                        return luaL_error(state, "error loading module %s from file %s:\n\t%s", name, file, lua_tostring(state, -1));
                    return 1;
                }
                lua_pushfstring(state, "\n\tno file '%s'", file);
                luaL_addvalue(&missing);
            }
            luaL_pushresult(&missing);
            return 1;
        }

        // Lua's print, writing to the log as every log line's text is
        // written: a script's own lines, but no other control bytes.
        static int l_print(lua_State *state)
        {
            int n = lua_gettop(state);
            lua_getglobal(state, "tostring");
            for(int i = 1; i <= n; i++)
            {
                lua_pushvalue(state, -1);
                lua_pushvalue(state, i);
                lua_call(state, 1, 1);
                size_t len;
                const char *text = lua_tolstring(state, -1, &len);
                if(!text) return luaL_error(state, "'tostring' must return a string to 'print'");
                if(i > 1) fputc('\t', stdout);
                writelogtext(stdout, text, len, true);
                lua_pop(state, 1);
            }
            fputc('\n', stdout);
            return 0;
        }

        static void setglobal(lua_State *state, const char *name, lua_CFunction f)
        {
            lua_pushcfunction(state, f);
            lua_setglobal(state, name);
        }

        // No native modules: no loadlib, no C or all-in-one searchers, no C
        // path. The preload searcher stays; the Lua searcher is ours.
        static void sandboxpackage(lua_State *state)
        {
            lua_getglobal(state, "package");
            lua_pushnil(state);
            lua_setfield(state, -2, "loadlib");
            lua_pushstring(state, "");
            lua_setfield(state, -2, "cpath");
            lua_pushstring(state, MODULEPATH);
            lua_setfield(state, -2, "path");
            lua_getfield(state, -1, "loaders");
            for(int i = lua_objlen(state, -1); i >= 3; i--)
            {
                lua_pushnil(state);
                lua_rawseti(state, -2, i);
            }
            lua_pushcfunction(state, l_searchlua);
            lua_rawseti(state, -2, 2);
            lua_pop(state, 2);
        }

        // debug.debug runs whatever arrives on standard input.
        static void sandboxdebug(lua_State *state)
        {
            lua_getglobal(state, "debug");
            if(lua_istable(state, -1))
            {
                lua_pushnil(state);
                lua_setfield(state, -2, "debug");
            }
            lua_pop(state, 1);
        }

        void install(lua_State *state)
        {
            sandboxdebug(state);
            setglobal(state, "loadfile", l_loadfile);
            setglobal(state, "dofile", l_dofile);
            setglobal(state, "loadstring", l_loadstring);
            setglobal(state, "load", l_load);
            setglobal(state, "print", l_print);
            sandboxpackage(state);
        }
    }
}
