// The key map, the bind table and the release actions of held keys.
#include "binds.h"
#include "cube.h"
#include "kx_lua.h"

// Keys enter the table through keymap(), and bindkey() then replaces the text in one of a key's
// slots, one slot per bind kind. While a bind runs, scripts may queue functions against
// keypressed, and runreleaseactions() later takes them out by key. Queue entries point at table
// entries and own a Lua registry reference, so each reference has to be released once, whether its
// action runs or is dropped.
hashtable<int, keym> keyms(128);
keym *keypressed = nullptr;
char *keyaction = nullptr;
vector<releaseaction> releaseactions;

// The bind kinds as the script library names them (input.bind, bind_spec,
// bind_edit); messages name a kind without its underscore.
static const char *const bindsuffix[NUMACTIONS] = { "", "_spec", "_edit" };

static bool validkind(int type) { return type >= 0 && type < NUMACTIONS; }

// ACTION_EDITING gives "edit", so messages read "editbind". The empty suffix is returned as it is,
// since stepping past its terminator would leave the string.
static const char *bindprefix(int state)
{
    const char *suffix = validkind(state) ? bindsuffix[state] : "";
    return *suffix ? suffix + 1 : suffix;
}

keym *findkey(int code)
{
    return keyms.access(code);
}

keym *findbind(const char *key)
{
    if(!key) return nullptr;
    // The table is hashed by code, so a name needs a scan of the whole map; case is ignored.
    enumerate(keyms, keym, km, { if(!strcasecmp(km.name, key)) return &km; });
    return nullptr;
}

void keymap(int *code, const char *name)
{
    if(var::overridevars)
    {
        conoutf(CON_ERROR, "cannot override keymap %s", name ? name : "");
        return;
    }
    keym &km = keyms[*code];
    // A missing name marks an entry just created by the lookup. Renaming a known key keeps its
    // binds.
    if(!km.name) loopi(NUMACTIONS) km.actions[i] = newstring("");
    km.code = *code;
    DELETEA(km.name);
    km.name = newstring(name);
}

// A fixed set, independent of the locale and well defined for negative characters, unlike
// isspace().
static bool isbindspace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A copy of the text without the white space around it.
static char *trimmedcopy(const char *s)
{
    if(!s) s = "";
    while(isbindspace(*s)) s++;
    size_t len = strlen(s);
    while(len > 0 && isbindspace(s[len - 1])) len--;
    return newstring(s, len);
}

// A null or blank action stores an empty text, which unbinds the key while keeping the slot
// non-null.
void bindkey(const char *key, const char *action, int state)
{
    if(!key) key = "";
    if(var::overridevars)
    {
        conoutf(CON_ERROR, "cannot override %sbind \"%s\"", bindprefix(state), key);
        return;
    }
    keym *km = findbind(key);
    if(!km)
    {
        conoutf(CON_ERROR, "unknown key \"%s\"", key);
        return;
    }
    if(!validkind(state))
    {
        conoutf(CON_ERROR, "unknown bind kind %d for key \"%s\"", state, key);
        return;
    }
    char *&binding = km->actions[state];
    // The text being run is freed by the runner once it has finished.
    if(binding != keyaction) delete[] binding;
    binding = trimmedcopy(action);
}

void getbind(const char *key, int type)
{
    keym *km = findbind(key);
    lua::engine.push(km && validkind(type) ? km->actions[type] : "");
}

void searchbinds(const char *action, int type)
{
    // The table is pushed before the kind is checked, so a bad kind still leaves an empty table as
    // the result. Matching is exact, and an empty action lists the unbound keys.
    lua::engine.t_new();
    if(!validkind(type)) return;
    if(!action) action = "";
    int n = 1;
    enumerate(keyms, keym, km,
    {
        if(!strcmp(km.actions[type], action)) lua::engine.push(n++).push(km.name).t_set();
    });
}

const char *addreleaseaction(int ref)
{
    if(!keypressed || ref < 0)
    {
        lua::engine.unref(ref);
        return keypressed ? keypressed->name : nullptr;
    }
    releaseaction &ra = releaseactions.add();
    ra.key = keypressed;
    ra.action = ref;
    return keypressed->name;
}

const char *addreleaseaction(const char *source)
{
    // Checked before loading, so that nothing is compiled when no bind is running.
    if(!keypressed) return nullptr;
    if(!lua::engine.load(source, true))
    {
        lua::engine.pop(1);
        return keypressed->name;
    }
    return addreleaseaction(lua::engine.ref());
}

void runreleaseactions(keym *key, bool isdown)
{
    // The key's actions leave the queue before the first one runs, because an action may itself
    // change the queue.
    vector<int> due;
    for(int i = 0; i < releaseactions.length();)
    {
        // After a removal the index stays put, as the next entry has moved into it.
        if(releaseactions[i].key == key) due.add(releaseactions.remove(i).action);
        else i++;
    }
    loopv(due)
    {
        // When the key goes down again, leftover actions are dropped without running, but their
        // references are still released.
        if(!isdown)
        {
            int top = lua::engine.gettop();
            lua::engine.getref(due[i]).call(0, 0, lua::onbehalf::user).popto(top);
        }
        lua::engine.unref(due[i]);
    }
}

static int keynamecmp(keym **a, keym **b)
{
    return strcmp((*a)->name, (*b)->name);
}

void writebinds(stream *f)
{
    vector<keym *> binds;
    enumerate(keyms, keym, km, binds.add(&km));
    // Sorting makes the output independent of the table's hash order; lines are grouped by kind,
    // then by name.
    binds.sort(keynamecmp);
    loopj(NUMACTIONS) loopv(binds)
    {
        keym &km = *binds[i];
        if(!km.actions[j][0]) continue;
        f->printf("input.bind%s(", bindsuffix[j]);
        tools::writeluastring(f, km.name);
        f->putstring(", ");
        tools::writeluastring(f, km.actions[j]);
        f->putstring(")\n");
    }
}

void clear_console()
{
    // The references must be released before the queue is emptied, or the functions would stay in
    // the registry.
    loopv(releaseactions) lua::engine.unref(releaseactions[i].action);
    releaseactions.setsize(0);
    enumerate(keyms, keym, km,
    {
        DELETEA(km.name);
        loopj(NUMACTIONS) DELETEA(km.actions[j]);
    });
    keyms.clear();
    keypressed = nullptr;
    keyaction = nullptr;
}
