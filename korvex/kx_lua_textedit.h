// The text-editor family of CAPI: the script commands' own editors (never
// those of the interface's text widgets), their files under the home
// directory, the paste buffer and running an editor's text. Every function
// but textlist and textfocus acts on the top editor and does nothing
// without one. The server has no editors, so there the family only logs its
// calls. Included once, by kx_lua_capi.cpp, at this family's place in CAPI.
#ifdef CLIENT
#include "textedit.h"

namespace lua_binds
{
    static editor *topeditor()
    {
        return scripteditors.top();
    }
}

LUA_BIND(textlist)
{
    e.t_new();
    loopv(scripteditors.editors) e.t_set(i + 1, (const char *)scripteditors.editors[i]->name);
}

LUA_BIND(textshow)
{
    editor *top = lua_binds::topeditor();
    if(!top) return;
    editline joined;
    joined.combinelines(top->lines);
    e.push(joined.str());
    joined.clear();
}

LUA_BIND(textfocus)
{
    if(e.is<const char *>(1))
    {
        int mode = e.get<int>(2);
        scripteditors.use(e.get<const char *>(1), mode <= 0 ? EDITORFOREVER : mode, true);
        return;
    }
    editor *top = lua_binds::topeditor();
    if(top) e.push((const char *)top->name);
    else e.push();
}

LUA_BIND(textprev)
{
    editor *top = lua_binds::topeditor();
    if(!top) return;
    scripteditors.editors.pop();
    scripteditors.editors.insert(0, top);
}

LUA_BIND(textmode)
{
    int mode = e.get<int>(1);
    editor *top = lua_binds::topeditor();
    if(!top) return;
    if(mode) top->mode = mode;
    else e.push(top->mode);
}

// A name that would leave the home directory is refused (with a message)
// and the editor keeps the file it had.
LUA_BIND(textsave)
{
    const char *file = e.get<const char *>(1);
    editor *top = lua_binds::topeditor();
    if(!top || (file && !top->setfile(file))) return;
    top->save();
}

LUA_BIND(textload)
{
    const char *file = e.get<const char *>(1);
    editor *top = lua_binds::topeditor();
    if(!top) return;
    if(!file)
    {
        if(top->filename) e.push((const char *)top->filename);
        else e.push();
        return;
    }
    if(top->setfile(file)) top->load();
    e.push();
}

// Fills a freshly shown editor from its file once; only an editor that was
// drawn qualifies, and no script editor is ever drawn.
LUA_BIND(textinit)
{
    const char *name = e.get<const char *>(1, ""), *file = e.get<const char *>(2), *initval = e.get<const char *>(3, "");
    if(!lua_binds::topeditor()) return;
    editor *ed = scripteditors.find(name);
    if(!ed || !ed->rendered || ed->filename || !file) return;
    bool untouched = ed->lines.empty() || (ed->lines.length() == 1 && !strcmp(ed->lines[0].str(), initval));
    if(untouched && ed->setfile(file)) ed->load();
}

LUA_BIND(textcopy)
{
    editor *top = lua_binds::topeditor();
    if(top) top->copyselectionto(pastebuffer());
}

LUA_BIND(textpaste)
{
    editor *top = lua_binds::topeditor();
    if(top) top->insertallfrom(pastebuffer());
}

LUA_BIND(textmark)
{
    int m = e.get<int>(1);
    editor *top = lua_binds::topeditor();
    if(!top) return;
    if(m) top->mark(m == 1);
    else e.push(top->region() ? 1 : 2);
}

LUA_BIND(textselectall)
{
    editor *top = lua_binds::topeditor();
    if(top) top->selectall();
}

LUA_BIND(textclear)
{
    editor *top = lua_binds::topeditor();
    if(top) top->clear("");
}

LUA_BIND(textcurrentline)
{
    editor *top = lua_binds::topeditor();
    if(top) e.push(top->currentline().str());
}

// The chunk's results are the function's; a chunk that fails is reported
// and returns nothing.
LUA_BIND(textexec)
{
    int selected = e.get<int>(1);
    editor *top = lua_binds::topeditor();
    if(!top) return;
    char *script = selected ? top->selectiontostring() : top->tostring();
    int base = e.gettop();
    if(!e.exec(script)) e.popto(base);
    delete[] script;
}
#else
LUA_BIND_STUB(textlist)
LUA_BIND_STUB(textshow)
LUA_BIND_STUB(textfocus)
LUA_BIND_STUB(textprev)
LUA_BIND_STUB(textmode)
LUA_BIND_STUB(textsave)
LUA_BIND_STUB(textload)
LUA_BIND_STUB(textinit)
LUA_BIND_STUB(textcopy)
LUA_BIND_STUB(textpaste)
LUA_BIND_STUB(textmark)
LUA_BIND_STUB(textselectall)
LUA_BIND_STUB(textclear)
LUA_BIND_STUB(textcurrentline)
LUA_BIND_STUB(textexec)
#endif
