// The base family of CAPI: logging, clocks, the key map and binds,
// configuration, files, zip archives, bit operations and engine variables
// by name, and the client shell's own: chat, sounds, quitting, GL reset,
// screenshots and movies, the frame rate and the console. Included once, by
// kx_lua_capi.cpp, at this family's place in CAPI.
#include "binds.h"
#include "safename.h"

#ifdef CLIENT
#include "kx_lua_capi.h"
#include "console.h"
#include "frame.h"
#include "glcaps.h"
#include "quit.h"
#include "sound.h"
#include "texture.h"
#include "video.h"
#include "renderer.h"
#include "recorder.h"
#include "ui.h"
#endif
#include "gameprotocol.h"

namespace lua_binds
{
    // The value of argument i as the kind of variable v.
    static void setfromarg(lua::lua_Engine &e, var::cvar *v, int i, bool dofun, bool doclamp)
    {
        switch(v->type)
        {
            case VAR_I: v->set(e.get<int>(i), dofun, doclamp); break;
            case VAR_F: v->set(e.get<float>(i), dofun, doclamp); break;
            case VAR_S: v->set(e.get<const char *>(i), dofun); break;
        }
    }

    static var::cvar *newscriptvar(lua::lua_Engine &e, const char *name, int type, bool temporary)
    {
        switch(type)
        {
            case VAR_I: return new var::cvar(name, e.get<int>(3), temporary);
            case VAR_F: return new var::cvar(name, e.get<float>(3), temporary);
            default: return new var::cvar(name, e.get<const char *>(3), temporary);
        }
    }

    static var::cvar *findvar(lua::lua_Engine &e)
    {
        const char *name = e.get<const char *>(1);
        return name ? var::get(name) : nullptr;
    }

    static bool refusereadonly(var::cvar *v)
    {
        if(!(v->flags & VAR_READONLY)) return false;
        logger::log(logger::ERROR, "Variable %s is read-only.\n", v->name);
        return true;
    }

    // Every argument read as text and joined without separators. A wrong
    // kind raises a script error, which leaves the binding at once: all are
    // read before anything is allocated.
    static char *jointext(lua::lua_Engine &e)
    {
        int n = e.gettop();
        size_t len = 0;
        for(int i = 1; i <= n; i++)
        {
            const char *s = e.get<const char *>(i);
            if(s) len += strlen(s);
        }
        char *text = newstring(len), *end = text;
        for(int i = 1; i <= n; i++)
        {
            const char *s = e.get<const char *>(i);
            if(!s) continue;
            size_t slen = strlen(s);
            memcpy(end, s, slen);
            end += slen;
        }
        *end = '\0';
        return text;
    }

    // A file a script names for writing stays inside the home directory.
    static bool writablename(const char *name)
    {
        if(saferelativename(name)) return true;
        conoutf(CON_ERROR, "refusing to write outside the home directory: %s", name);
        return false;
    }
}

LUA_BIND(log)
{
    int level = e.get<int>(1);
    const char *message = e.get<const char *>(2);
    if(level >= logger::INFO) logger::log(level, "%s\n", message ? message : "");
}

LUA_BIND(echo)
{
    const char *message = e.get<const char *>(1);
    conoutf("\f1%s", message ? message : "");
}

LUA_BIND(say)
{
    char *text = lua_binds::jointext(e);
    game::sendchat(text);
    delete[] text;
}

LUA_BIND(currtime)
{
    e.push(tools::currtime());
}

LUA_BIND(getmillis)
{
    e.push(e.get<bool>(1) ? totalmillis : lastmillis);
}

#ifdef CLIENT
// Arguments are read into plain cells: a script error raised by a reader
// leaves the binding without running anything after it.
LUA_BIND(keymap)
{
    int code = e.get<int>(1);
    keymap(&code, e.get<const char *>(2));
}
LUA_BIND(registersound)
{
    const char *name = e.get<const char *>(1);
    int vol = e.get<int>(2);
    registersound(name, &vol);
}

LUA_BIND(resetsound)
{
    resetsound();
}

LUA_BIND(quit)
{
    quit();
}

LUA_BIND(force_quit)
{
    force_quit();
}

LUA_BIND(resetgl)
{
    requestresetgl();
}

LUA_BIND(glext)
{
    glext(e.get<const char *>(1));
}

LUA_BIND(getfps)
{
    int raw = e.get<int>(1);
    getfps_(&raw);
}

LUA_BIND(getwallclock)
{
    getwallclock();
}

// One per frame: the picture is the same, and writing one takes long
// enough that a script asking in a loop would hold the program up.
LUA_BIND(screenshot)
{
    static int lastframe = -1;
    const char *name = e.get<const char *>(1);
    if(name && name[0] && !lua_binds::writablename(name)) return;
    if(!newframe(lastframe))
    {
        conoutf(CON_WARN, "screenshot: this frame's is taken already, %s is not written", name && name[0] ? name : "another");
        return;
    }
    screenshot(name);
}

LUA_BIND(movie)
{
    const char *name = e.get<const char *>(1);
    if(name && name[0] && !lua_binds::writablename(name)) return;
    movie(name);
}

// Held while its key is: the release runs it again with nothing pressed.
LUA_BIND(showscores)
{
    bool pressed = addreleaseaction("CAPI.showscores()") != nullptr;
    showscoreboard = pressed ? 1 : 0;
    scorebshow(pressed);
}
#else
LUA_BIND_STUB(keymap)
LUA_BIND_STUB(registersound)
LUA_BIND_STUB(resetsound)
LUA_BIND_STUB(quit)
LUA_BIND_STUB(force_quit)
LUA_BIND_STUB(resetgl)
LUA_BIND_STUB(glext)
LUA_BIND_STUB(getfps)
LUA_BIND_STUB(getwallclock)
LUA_BIND_STUB(screenshot)
LUA_BIND_STUB(movie)
LUA_BIND_STUB(showscores)
#endif

LUA_BIND(writecfg)
{
    const char *name = e.get<const char *>(1);
    if(name && name[0] && !lua_binds::writablename(name)) return;
    tools::writecfg(name);
}

LUA_BIND(readfile)
{
    int size = 0;
    char *text = tools::sread(e.get<const char *>(1), &size);
    e.push(text, size_t(max(size, 0)));
    delete[] text;
}

LUA_BIND(addzip)
{
    const char *archive = e.get<const char *>(1);
    const char *mount = e.get<const char *>(2);
    const char *strip = e.get<const char *>(3);
    if(!archive) return;
    // Archives mount from the data tree and the home directory only.
    if(!saferelativename(path(archive, true)))
    {
        conoutf(CON_ERROR, "refusing to add zip %s: the name leaves the data tree", archive);
        return;
    }
    addzip(archive, mount && mount[0] ? mount : nullptr, strip && strip[0] ? strip : nullptr);
}

LUA_BIND(removezip)
{
    const char *archive = e.get<const char *>(1);
    if(archive) removezip(archive);
}

LUA_BIND(getserverlogfile)
{
    e.push("out_server.log");
}

// Bit operations on 32-bit two's-complement integers; shift counts are taken
// modulo 32.
LUA_BIND(lsh)
{
    int a = e.get<int>(1), b = e.get<int>(2);
    e.push(int(uint(a) << (b & 31)));
}

LUA_BIND(rsh)
{
    int a = e.get<int>(1), b = e.get<int>(2);
    e.push(a >> (b & 31));
}

LUA_BIND(bor)
{
    int n = e.gettop(), v = 0;
    for(int i = 1; i <= n; i++) v |= e.get<int>(i);
    e.push(v);
}

LUA_BIND(band)
{
    int n = e.gettop(), v = n ? ~0 : 0;
    for(int i = 1; i <= n; i++) v &= e.get<int>(i);
    e.push(v);
}

LUA_BIND(bnot)
{
    e.push(~e.get<int>(1));
}

LUA_BIND(resetvar)
{
    var::cvar *v = lua_binds::findvar(e);
    if(v) v->reset();
}

LUA_BIND(newvar)
{
    const char *name = e.get<const char *>(1);
    int type = e.get<int>(2);
    if(!name || type < VAR_I || type > VAR_S) return;
    var::cvar *v = var::get(name);
    // A script's own variable takes any value; an engine variable keeps its
    // read-only flag and its range, as setvar keeps them.
    if(v && (v->flags & VAR_ALIAS))
    {
        lua_binds::setfromarg(e, v, 3, false, false);
        return;
    }
    if(v)
    {
        if(!lua_binds::refusereadonly(v)) lua_binds::setfromarg(e, v, 3, false, true);
        return;
    }
    if(type == VAR_F && !var::finitevalue(name, e.get<float>(3))) return;
    v = lua_binds::newscriptvar(e, name, type, e.get<bool>(4));
    var::regvar(v->name, v);
}

LUA_BIND(setvar)
{
    var::cvar *v = lua_binds::findvar(e);
    if(!v || lua_binds::refusereadonly(v)) return;
    lua_binds::setfromarg(e, v, 2, true, true);
}

LUA_BIND(getvar)
{
    var::cvar *v = lua_binds::findvar(e);
    if(!v) { e.push(); return; }
    switch(v->type)
    {
        case VAR_I: e.push(v->curv.i); break;
        case VAR_F: e.push(v->curv.f); break;
        case VAR_S: e.push((const char *)v->curv.s); break;
    }
}

LUA_BIND(varexists)
{
    e.push(lua_binds::findvar(e) != nullptr);
}

#ifdef CLIENT
LUA_BIND(toggleconsole)
{
    var::cvar *v = var::get("fullconsole");
    if(v) v->set(fullconsole ^ 1, false, true);
}

LUA_BIND(conskip)
{
    setconskip(conskip, fullconsole ? fullconfilter : confilter, e.get<int>(1));
}

LUA_BIND(miniconskip)
{
    setconskip(miniconskip, miniconfilter, e.get<int>(1));
}

LUA_BIND(clearconsole)
{
    clearconsole();
}
#else
LUA_BIND_STUB(toggleconsole)
LUA_BIND_STUB(conskip)
LUA_BIND_STUB(miniconskip)
LUA_BIND_STUB(clearconsole)
#endif

#ifdef CLIENT
LUA_BIND(bind)
{
    bindkey(e.get<const char *>(1), e.get<const char *>(3), e.get<int>(2));
}

LUA_BIND(getbind)
{
    getbind(e.get<const char *>(1), e.get<int>(2));
}

LUA_BIND(searchbinds)
{
    searchbinds(e.get<const char *>(1), e.get<int>(2));
}

LUA_BIND(prompt)
{
    inputcommand(e.get<const char *>(1, ""), e.get<const char *>(2), e.get<const char *>(3));
}

LUA_BIND(history)
{
    int n = e.get<int>(1);
    history_(&n);
}
#else
LUA_BIND_STUB(bind)
LUA_BIND_STUB(getbind)
LUA_BIND_STUB(searchbinds)
LUA_BIND_STUB(prompt)
LUA_BIND_STUB(history)
#endif

#ifdef CLIENT
LUA_BIND(onrelease)
{
    e.push_index(-1);
    addreleaseaction(e.ref_keep_stack());
}
#else
LUA_BIND_STUB(onrelease)
#endif
