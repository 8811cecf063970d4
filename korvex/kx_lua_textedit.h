// The text-editor family of CAPI: the open text editors, their files, the
// clipboard and running an editor's text. The server has no editors, so
// there the family only logs its calls; the client's bindings come with its
// text editors. Included once, by kx_lua_capi.cpp, at this family's place in CAPI.
#ifndef CLIENT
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
