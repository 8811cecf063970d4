// Copying and pasting entities. World entities of a running map belong to
// logic entities that the server creates, so a copy records a logic
// entity's class and state data, and a paste asks the server for a new one.
// Also the entity type names and the record constructor.
#include "cube.h"
#include "gamehooks.h"
#include "editor.h"
#include "entedit.h"
#include "entities.h"
#include "kx_lua.h"
#include "localplayer.h"
#include "logicentity.h"
#include "mapfile.h"
#include "particlesystem.h"
#include "world.h"
#ifdef CLIENT
#include "startup.h"
#endif

// Copies entities in two ways, both ending in EditingSystem::newent with a class and encoded state
// data. The group copy keeps records with positions relative to the selection's corner and reads
// the state data only when pasting, so the logic entities must still exist then. The single copy
// takes the class and the state data as text at once and needs no entity later. The rest looks up
// type names, builds records and writes them into entities::storage: newentity appends with an
// undo step, mpeditent writes at a given index.
static vector<extentity> entcopybuf;
// The grid size when the copy was made; the paste scales offsets by the ratio of the two grids.
static int entcopygrid = 8;
static char *zendraCopiedClass = nullptr, *zendraCopiedStateData = nullptr;

static const char *const COPYTEMP = "__ccentcopy__TEMP";

// The old text is freed before the new one is made, so value must not point into text.
static void setcopied(char *&text, const char *value)
{
    delete[] text;
    text = newstring(value);
}

// The encoded state data of a logic entity's script table, after running
// fixup (script text that may change "__ccentcopy__TEMP"); "{}" when the
// encoding gives no text. False when the entity has no script table.
static bool encodestatedata(CLogicEntity *le, const char *fixup, string &out)
{
    if(!le || le->luaRef < 0) return false;
    lua::lua_Engine &e = lua::engine;
    // Both popto calls return to this height, whatever the calls between them left on the stack.
    int top = e.gettop();
    // The table is pushed again as the method's own argument. After a failed call something is
    // pushed in its place, so that the global assignment below still has a value to take.
    e.getref(le->luaRef).t_getraw("create_state_data_dict").push_index(-2);
    if(!e.pcall(1, 1, lua::onbehalf::map)) e.push();
    e.push(COPYTEMP).push_index(-2).setg();
    e.popto(top);
    // The fixup has to run between setting the global and encoding it, as it changes the table
    // through that name.
    e.exec_discard(fixup);
    e.getg("json").t_getraw("encode").getg(COPYTEMP);
    // The text belongs to Lua, so it is copied out before the stack is popped.
    const char *encoded = e.pcall(1, 1, lua::onbehalf::map) && e.is<const char *>(-1) ? e.get<const char *>(-1) : nullptr;
    copystring(out, encoded ? encoded : "{}");
    e.popto(top);
    return true;
}

void entcopy()
{
    if(noentedit()) return;
    entcopygrid = sel.grid;
    entcopybuf.shrink(0);
    vec o(sel.o.x, sel.o.y, sel.o.z);
    loopv(entgroup)
    {
        efocus = entgroup[i];
        if(efocus < 0 || !entities::storage.inrange(efocus)) continue;
        extentity &c = entcopybuf.add(*entities::storage[efocus]);
        c.o.sub(o);
        // The copy outlives the edit, so it must not keep a pointer to another world entity.
        c.attached = nullptr;
    }
}

void entpaste()
{
    if(noentedit() || entcopybuf.empty()) return;
    entcancel();
    // Copied at grid 8 and pasted at grid 16, m is 2: an entity 12 units from the old corner lands
    // 24 units from the new one.
    float m = float(sel.grid) / float(entcopygrid);
    loopv(entcopybuf)
    {
        const extentity &c = entcopybuf[i];
        vec p = vec(c.o).mul(m).add(vec(sel.o.x, sel.o.y, sel.o.z));
        CLogicEntity *le = LogicSystem::getLogicEntity(c);
        // Only the position comes from the copy; the other state is what the logic entity has now.
        defformatstring(fixup)("%s.position = '[%f|%f|%f]'", COPYTEMP, p.x, p.y, p.z);
        string statedata;
        // The logic entity may have gone since the copy was made.
        if(!le || !encodestatedata(le, fixup, statedata))
        {
            conoutf(CON_WARN, "skipped pasting an entity whose logic entity is gone");
            continue;
        }
        EditingSystem::newent(le->getClass(), statedata);
    }
}

void zendraentcopy()
{
    // Cleared first, so that a failed copy leaves empty texts and not those of an earlier copy.
    setcopied(zendraCopiedClass, "");
    setcopied(zendraCopiedStateData, "");
    if(efocus < 0 || !entities::storage.inrange(efocus)) return;
    CLogicEntity *le = LogicSystem::getLogicEntity(*entities::storage[efocus]);
    // The position is taken out of the state data, so the pasted entity does not carry the old
    // place.
    defformatstring(fixup)("%s.position = nil", COPYTEMP);
    string statedata;
    if(!le || !encodestatedata(le, fixup, statedata))
    {
        conoutf(CON_WARN, "the focused entity has no logic entity to copy");
        return;
    }
    setcopied(zendraCopiedClass, le->getClass());
    setcopied(zendraCopiedStateData, statedata);
    defformatstring(clear)("%s = nil", COPYTEMP);
    lua::engine.exec_discard(clear);
}

void zendrapasteent()
{
    EditingSystem::newent(zendraCopiedClass ? zendraCopiedClass : "", zendraCopiedStateData ? zendraCopiedStateData : "");
}

// ---------------------------------------------------------------------------
// Type names and records

int findtype(char *what)
{
    // The name list ends at an empty name. An unknown name gives 0, which is also the index of the
    // first name.
    for(int i = 0; *entities::getname(i); i++) if(!strcmp(what, entities::getname(i))) return i;
    conoutf(CON_ERROR, "unknown entity type \"%s\"", what);
    return 0;
}

void printent(extentity &e, char *buf, int len)
{
    if(e.type == ET_PARTICLES && printparticles(e, buf, len)) return;
    snprintf(buf, len, "%s %d %d %d %d %d", entities::getname(e.type), e.attr1, e.attr2, e.attr3, e.attr4, e.attr5);
}

const char *entname(entity &e)
{
    // One buffer serves every call: the result holds only until the next one.
    static string fullentname;
    copystring(fullentname, entities::getname(e.type));
    return fullentname;
}

extentity *newentity(bool local, const vec &o, int type, int v1, int v2, int v3, int v4, int v5)
{
    extentity *e = new extentity;
    e->o = o;
    e->attr1 = short(v1);
    e->attr2 = short(v2);
    e->attr3 = short(v3);
    e->attr4 = short(v4);
    e->attr5 = short(v5);
    e->type = uchar(type);
    e->reserved = 0;
#ifdef CLIENT
    // The view direction goes in front and the given values move up by one, last first so that
    // none is overwritten: 5, 0, 0, 0, 9 becomes yaw, 5, 0, 0, 0, and the fifth value is dropped.
    if(local && (type == ET_MAPMODEL || type == ET_PLAYERSTART))
    {
        e->attr5 = e->attr4;
        e->attr4 = e->attr3;
        e->attr3 = e->attr2;
        e->attr2 = e->attr1;
        e->attr1 = camera1 ? short(int(camera1->yaw)) : 0;
    }
#endif
    return e;
}

static void settype(extentity &e, const void *arg) { e.type = uchar(*(const int *)arg); }

void newentity(int type, int a1, int a2, int a3, int a4, int a5)
{
    if(entities::storage.length() >= MAXENTS)
    {
        conoutf(CON_INFO, "too many entities");
        return;
    }
#ifdef CLIENT
    vec at = player ? player->o : vec(0.0f);
#else
    vec at(0.0f);
#endif
    // The type must be set by now, because dropentity places entities differently by type.
    extentity *t = newentity(true, at, type, a1, a2, a3, a4, a5);
    dropentity(*t, -1);
    entities::storage.add(t);
    int i = entities::storage.length() - 1;
    // Recorded as empty, so that undoing it removes it again.
    t->type = ET_EMPTY;
    // Selecting it also sets undonext, without which makeundoent would record nothing.
    enttoggle(i);
    makeundoent();
    // The change from empty to the real type makes entmodify link the entity and attach it.
    entmodify(i, settype, &type);
}

void mpeditent(int i, const vec &o, int type, int attr1, int attr2, int attr3, int attr4, int attr5, bool local)
{
    // Indices past the end are filled up with empty entities: with 10 stored and i 12, slots 10
    // and 11 become empty and the new one gets 12. This bound limits that filling.
    if(i < 0 || i >= MAXENTS) return;
    if(entities::storage.inrange(i))
    {
        extentity &e = *entities::storage[i];
        // Unlinked while the old position and type still stand, since the fields below are
        // overwritten.
        removeentity(i);
        int oldtype = e.type;
        if(oldtype != type) detachentity(e);
        e.type = uchar(type);
        e.o = o;
        e.attr1 = short(attr1);
        e.attr2 = short(attr2);
        e.attr3 = short(attr3);
        e.attr4 = short(attr4);
        e.attr5 = short(attr5);
        addentity(i);
        if(oldtype != type) attachentity(e);
        return;
    }
    while(entities::storage.length() < i) entities::storage.add(newentity(false, vec(0.0f), ET_EMPTY, 0, 0, 0, 0, 0));
    extentity *e = newentity(local, o, type, attr1, attr2, attr3, attr4, attr5);
    entities::storage.add(e);
    addentity(i);
    attachentity(*e);
}
