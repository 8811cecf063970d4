// The saved configuration: a Lua script that restores every persistent
// engine variable, every key bind and every persistent script variable at
// the next start; running configuration scripts; the scripts' clock.
#include "kx_lua.h"
#include "binds.h"
#include "gamehooks.h"
#include "iengine.h"
#include "platform.h"
#include "replacefile.h"

#ifdef CLIENT
#include "SDL.h"
#else
#include <enet/enet.h>
#endif

namespace tools
{
    int currtime()
    {
#ifdef CLIENT
        return int(SDL_GetTicks()) - clockrealbase;
#else
        return int(enet_time_get());
#endif
    }

    // A text as a Lua string literal that reads back byte for byte: quotes,
    // backslashes and control characters are escaped, everything else is
    // written as it is. Numeric escapes take three digits so that a digit
    // after them is never read as part of them.
    void writeluastring(stream *f, const char *s)
    {
        f->putchar('"');
        for(const uchar *c = (const uchar *)(s ? s : ""); *c; c++) switch(*c)
        {
            case '"': f->putstring("\\\""); break;
            case '\\': f->putstring("\\\\"); break;
            case '\n': f->putstring("\\n"); break;
            case '\t': f->putstring("\\t"); break;
            case '\r': f->putstring("\\r"); break;
            default:
                if(*c < 32 || *c == 127) f->printf("\\%03d", *c);
                else f->putchar(*c);
                break;
        }
        f->putchar('"');
    }

    // The whole file is built in memory and written with one write, so that a
    // short write is seen and the previous file is kept.
    struct bufferstream : stream
    {
        vector<char> buf;

        void close() {}
        bool end() { return true; }
        int write(const void *data, int len)
        {
            buf.put((const char *)data, len);
            return len;
        }
        bool putchar(int c) { buf.add(char(c)); return true; }
        bool putstring(const char *s) { return write(s, (int)strlen(s)) >= 0; }
        int printf(const char *fmt, ...)
        {
            va_list args;
            va_start(args, fmt);
            int len = vsnprintf(nullptr, 0, fmt, args);
            va_end(args);
            if(len <= 0) return len;
            char *dst = buf.reserve(len + 1).buf;
            va_start(args, fmt);
            vsnprintf(dst, len + 1, fmt, args);
            va_end(args);
            buf.advance(len);
            return len;
        }
    };

    static int varnamecmp(var::cvar **a, var::cvar **b)
    {
        return strcmp((*a)->name, (*b)->name);
    }

    static void sortedvars(vector<var::cvar *> &list)
    {
        if(!var::vars) return;
        enumerate(*var::vars, var::cvar *, v, list.add(v));
        list.sort(varnamecmp);
    }

    static bool persistent(const var::cvar *v, bool alias)
    {
        return (v->flags & VAR_PERSIST) && ((v->flags & VAR_ALIAS) != 0) == alias;
    }

    // Every line written must read back: a float that native code left
    // non-finite is left out, and the variable keeps its default.
    static bool writable(const var::cvar *v)
    {
        return v->type != VAR_F || std::isfinite(v->curv.f);
    }

    static void writevariable(stream *f, const var::cvar *v)
    {
        if(!writable(v)) return;
        switch(v->type)
        {
            case VAR_I: f->printf("%s = %d\n", v->name, v->curv.i); break;
            case VAR_F: f->printf("%s = %f\n", v->name, v->curv.f); break;
            case VAR_S:
                if(!v->curv.s) break;
                f->printf("%s = ", v->name);
                writeluastring(f, v->curv.s);
                f->putchar('\n');
                break;
        }
    }

    static void writealias(stream *f, const var::cvar *v)
    {
        if(!writable(v) || (v->type == VAR_S && (!v->curv.s || strstr(v->name, "new_entity_gui_field")))) return;
        f->putstring("engine.new_var(");
        writeluastring(f, v->name);
        switch(v->type)
        {
            case VAR_I: f->printf(", engine.VAR_I, %d)\n", v->curv.i); break;
            case VAR_F: f->printf(", engine.VAR_F, %f)\n", v->curv.f); break;
            case VAR_S:
                f->putstring(", engine.VAR_S, ");
                writeluastring(f, v->curv.s);
                f->putstring(")\n");
                break;
        }
    }

    static void writeconfig(stream *f)
    {
        vector<var::cvar *> vars;
        sortedvars(vars);
        f->putstring("-- automatically written on exit, DO NOT MODIFY\n");
        f->printf("-- delete this file to have %s overwrite these settings\n", game::defaultconfig());
        f->printf("-- modify settings in game, or put settings in %s to override anything\n\n", game::autoexec());
        f->putstring("-- engine variables\n");
        loopv(vars) if(persistent(vars[i], false)) writevariable(f, vars[i]);
        f->putstring("\n-- binds\n");
#ifdef CLIENT
        // The server has no key map: its saved configuration has no binds.
        writebinds(f);
#endif
        f->putstring("\n-- aliases\n");
        loopv(vars) if(persistent(vars[i], true)) writealias(f, vars[i]);
        f->putstring("\n");
    }

    static bool replacefile(const char *name, const vector<char> &text)
    {
        filereplacement out;
        stream *f = out.begin(findfile(name, "w"), "w");
        return f && out.finish(f->write(text.getbuf(), text.length()) == text.length());
    }

    void writecfg(const char *name)
    {
        if(!name || !name[0]) name = game::savedconfig();
        string file;
        copystring(file, name);
        path(file);
        bufferstream text;
        writeconfig(&text);
        // The old file stays; the user should know the settings were not kept.
        if(!replacefile(file, text.buf)) conoutf(CON_ERROR, "could not write configuration to %s", file);
    }

    bool execcfg(const char *name)
    {
        string file;
        copystring(file, name);
        path(file);
        char *text = loadfile(file, nullptr);
        if(!text) return false;
        lua::engine.exec_discard(text, true);
        delete[] text;
        return true;
    }

    void execsavedcfg()
    {
        if(execcfg(game::savedconfig())) return;
        lua::engine.execf_discard(game::defaultconfig(), true);
        writecfg(game::restoreconfig());
    }
}
