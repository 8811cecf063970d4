// The model family of CAPI: map-model slots, the configuration commands of
// the model being loaded, ragdoll descriptions, preloading, reloading and
// clearing models, their boxes, triangles and animations, and drawing a
// model for a script entity. The server registers the same functions; there
// rendermodel only logs its call.
// Included once, by kx_lua_capi.cpp, at this family's place in CAPI.
#include "logic_system.h"
#include "model.h"
#include "modelcommands.h"
#include "models.h"
#ifdef CLIENT
#include "game.h"
#include "localplayer.h"
#include "scriptcall.h"
#endif

namespace lua_binds
{
    // The boxes of a model by name, its frame-0 box computed on first use.
    static model *boxedmodel(const char *name)
    {
        model *m = loadmodel(name ? name : "");
        // A zero radius means the box has not been worked out yet. The result is stored in the
        // model, so later calls skip the calculation; a model that fails to load is passed on as
        // null.
        if(m && m->bbradius.iszero()) m->calcbb(0, m->bbcenter, m->bbradius);
        return m;
    }

    // Leaves one new table on top of the stack as the binding's result. The radius is half the
    // box's size on each axis, measured from the center.
    static void pushbox(lua::lua_Engine &e, const vec &center, const vec &radius)
    {
        e.t_new();
        e.t_set("center", center);
        e.t_set("radius", radius);
    }

    // The unique ids of the script entities whose engine side shows m.
    static vector<int> modelusers(model *m)
    {
        vector<int> uids;
        if(!lua::engine.hashandle()) return uids;
        // The stack height is noted before anything is pushed, so that one popto at the end drops
        // the store, the result and any half-finished walk, whether or not the call succeeded.
        int top = lua::engine.gettop();
        lua::engine.getg("entity_store").t_getraw("get_all");
        if(lua::engine.pcall(0, 1, lua::onbehalf::map) && lua::engine.is<void **>(-1))
        {
            // The walk starts from a nil key. On each pass the key lies under the value, with the
            // table below both.
            lua::engine.push();
            while(lua::engine.t_next(-2))
            {
                if(lua::engine.is<void **>(-1))
                {
                    // An entry without a uid gives -1. The entity is looked up by id and may be
                    // null, so it is tested before its model is compared.
                    int uid = lua::engine.t_get<int>("uid", -1);
                    CLogicEntity *entity = LogicSystem::getLogicEntity(uid);
                    if(entity && entity->theModel == m) uids.add(uid);
                }
                // Only the value is popped: t_next needs the key left on top to find the next
                // entry.
                lua::engine.pop(1);
            }
        }
        lua::engine.popto(top);
        return uids;
    }
}

LUA_BIND(mapmodelreset) { mapmodelreset(e.get<int>(1)); }
LUA_BIND(mapmodel) { mmodel(e.get<const char *>(1)); }
LUA_BIND(nummapmodels) { e.push(nummapmodels()); }
LUA_BIND(clearmodel) { clearmodel(e.get<const char *>(1)); }

LUA_BIND(mdlname)
{
    // With no name to give, the script gets nil rather than an empty string.
    const char *name = mdlname();
    if(name) e.push(name);
    else e.push();
}

LUA_BIND(mdlalphatest) { mdlalphatest(e.get<float>(1)); }
LUA_BIND(mdlalphablend) { mdlalphablend(e.get<int>(1)); }
LUA_BIND(mdlalphadepth) { mdlalphadepth(e.get<int>(1)); }
LUA_BIND(mdlbb) { mdlbb(e.get<float>(1), e.get<float>(2), e.get<float>(3)); }
LUA_BIND(mdlextendbb) { mdlextendbb(e.get<float>(1), e.get<float>(2), e.get<float>(3)); }
LUA_BIND(mdlscale) { mdlscale(e.get<int>(1)); }
LUA_BIND(mdlspec) { mdlspec(e.get<int>(1)); }
LUA_BIND(mdlglow) { mdlglow(e.get<int>(1), e.get<int>(2), e.get<float>(3)); }
LUA_BIND(mdlglare) { mdlglare(e.get<float>(1), e.get<float>(2)); }
LUA_BIND(mdlambient) { mdlambient(e.get<int>(1)); }
LUA_BIND(mdlcullface) { mdlcullface(e.get<int>(1)); }
LUA_BIND(mdldepthoffset) { mdldepthoffset(e.get<int>(1)); }
LUA_BIND(mdlfullbright) { mdlfullbright(e.get<float>(1)); }
LUA_BIND(mdlspin) { mdlspin(e.get<float>(1), e.get<float>(2)); }

LUA_BIND(mdlenvmap)
{
    float envmapmax = e.get<float>(1), envmapmin = e.get<float>(2);
    // The texture name may be left out; mdlenvmap then gets an empty string, not null.
    const char *envmap = e.get<const char *>(3);
    mdlenvmap(envmapmax, envmapmin, envmap ? envmap : "");
}

LUA_BIND(mdlshader) { mdlshader(e.get<const char *>(1)); }
LUA_BIND(mdltrans) { mdltrans(e.get<float>(1), e.get<float>(2), e.get<float>(3)); }
LUA_BIND(mdlyaw) { mdlyaw(e.get<float>(1)); }
LUA_BIND(mdlpitch) { mdlpitch(e.get<float>(1)); }
LUA_BIND(mdlshadow) { mdlshadow(e.get<int>(1)); }
LUA_BIND(mdlcollide) { mdlcollide(e.get<int>(1)); }
LUA_BIND(mdlperentitycollisionboxes) { mdlperentitycollisionboxes(e.get<int>(1)); }
LUA_BIND(mdlellipsecollide) { mdlellipsecollide(e.get<int>(1)); }

LUA_BIND(rdvert) { rdvert(e.get<float>(1), e.get<float>(2), e.get<float>(3), e.get<float>(4)); }
LUA_BIND(rdeye) { rdeye(e.get<int>(1)); }
LUA_BIND(rdtri) { rdtri(e.get<int>(1), e.get<int>(2), e.get<int>(3)); }

LUA_BIND(rdjoint)
{
    int n = e.get<int>(1), t = e.get<int>(2);
    // These three arguments are read as text, and a missing one becomes an empty string.
    const char *v1 = e.get<const char *>(3), *v2 = e.get<const char *>(4), *v3 = e.get<const char *>(5);
    rdjoint(n, t, v1 ? v1 : "", v2 ? v2 : "", v3 ? v3 : "");
}

LUA_BIND(rdlimitdist) { rdlimitdist(e.get<int>(1), e.get<int>(2), e.get<float>(3), e.get<float>(4)); }

LUA_BIND(rdlimitrot)
{
    int t1 = e.get<int>(1), t2 = e.get<int>(2);
    float maxangle = e.get<float>(3), qx = e.get<float>(4), qy = e.get<float>(5), qz = e.get<float>(6), qw = e.get<float>(7);
    rdlimitrot(t1, t2, maxangle, qx, qy, qz, qw);
}

LUA_BIND(rdanimjoints) { rdanimjoints(e.get<int>(1)); }
LUA_BIND(preloadmodel) { preloadmodel(e.get<const char *>(1)); }

// The model is cleared through the script's own CAPI.clearmodel, with its
// name as an argument, and loaded again; the entities that showed it show
// the new one. A model whose files were refused is read again.
LUA_BIND(reloadmodel)
{
    const char *arg = e.get<const char *>(1);
    if(!arg) return;
    string name;
    // The name is copied because it is needed again after the script call below, for the second
    // load.
    copystring(name, arg);
    retrymodel(name);
    model *old = loadmodel(name);
    if(!old) return;
    // The users must be gathered before the model is cleared, while their pointers can still be
    // compared with the old one. Ids are kept instead of entity pointers because the script call
    // in between may change which entities exist.
    vector<int> users = lua_binds::modelusers(old);
    int top = lua::engine.gettop();
    lua::engine.getg("CAPI").t_getraw("clearmodel").push(name);
    lua::engine.pcall(1, 0);
    lua::engine.popto(top);
    model *fresh = loadmodel(name);
    // Each id is looked up again and skipped if its entity is gone. If the second load failed, the
    // entities get null rather than keep the pointer to the cleared model.
    loopv(users) if(CLogicEntity *entity = LogicSystem::getLogicEntity(users[i])) entity->theModel = fresh;
}

#ifdef CLIENT
namespace lua_binds
{
    // The thirdperson value to put back once the player's ragdoll ends; -1 means there is nothing
    // to put back.
    static int oldtp = -1;

    // A variable that does not exist, or is not an integer one, reads as 0.
    static int varvalue(const char *name)
    {
        var::cvar *v = var::get(name);
        return v && v->type == VAR_I ? v->curv.i : 0;
    }

    static void setthirdperson(int value)
    {
        if(var::cvar *v = var::get("thirdperson")) v->set(value, true, true);
    }

    // The ragdoll flag stays while the body has no ragdoll yet (so the draw
    // starts one); afterwards the scripts learn the animation without it.
    static int preparerd(int anim, CLogicEntity *self)
    {
        dynent *body = (dynent *)self->dynamicEntity;
        if(anim & ANIM_RAGDOLL && body)
        {
            // Only the player's own body switches the view, and only from first person. The test
            // for -1 keeps a later draw of the same ragdoll from saving the value again.
            if(body == player && oldtp == -1 && varvalue("thirdperson") == 0)
            {
                oldtp = 0;
                setthirdperson(1);
            }
            if(!body->ragdoll && varvalue("ragdoll")) return anim;
            anim &= ~ANIM_RAGDOLL;
            scriptcall(self->luaRef, "set_local_animation").arg(anim).run(0);
        }
        else if(!(anim & ANIM_RAGDOLL) && body && body == player && oldtp != -1)
        {
            // The first draw of the player without the ragdoll flag restores the view. If third
            // person was already on when the ragdoll began, nothing was saved and the view is left
            // alone.
            setthirdperson(oldtp);
            oldtp = -1;
        }
        return anim;
    }

    // The body that carries the animation of an entity without one of its
    // own; entities whose hints agree modulo 1024 share it.
    static fpsent *getproxyfpsent(CLogicEntity *self)
    {
        // Must stay a power of two, since the mask below relies on it.
        enum { PROXIES = 1024 };
        static fpsent *fpsentsfr = nullptr;
        // Without a script table there is no hint to read, so the entity gets no proxy.
        if(self->luaRef < 0) return nullptr;
        int top = lua::engine.gettop();
        lua::engine.getref(self->luaRef).t_getraw("rendering_hash_hint");
        fpsent *proxy = nullptr;
        if(lua::engine.is<int>(-1))
        {
            // The bodies are made on the first request and kept from then on, so an entity finds
            // the same one at each draw.
            if(!fpsentsfr)
            {
                fpsentsfr = new fpsent[PROXIES];
                loopi(PROXIES) fpsentsfr[i].stopmoving();
            }
            // The mask keeps the index from 0 to 1023: hints 6 and 1030 both give body 6, and -1
            // gives 1023.
            proxy = &fpsentsfr[lua::engine.get<int>(-1) & (PROXIES - 1)];
        }
        lua::engine.popto(top);
        return proxy;
    }
}

LUA_BIND_LE(rendermodel)
{
    const char *mdl = e.get<const char *>(2);
    int anim = e.get<int>(3);
    vec o(e.get<float>(4), e.get<float>(5), e.get<float>(6));
    float yaw = e.get<float>(7), pitch = e.get<float>(8);
    int flags = e.get<int>(9), basetime = e.get<int>(10);
    // This comes before the draw because it may strip the ragdoll flag from the animation that is
    // drawn.
    anim = lua_binds::preparerd(anim, self);
    // The body is still null when the entity has neither one of its own nor an integer hint.
    dynent *body = self->dynamicEntity ? (dynent *)self->dynamicEntity : lua_binds::getproxyfpsent(self);
    rendermodel(nullptr, mdl, anim, o, self, yaw, pitch, flags, body, self->attachments, basetime, 0, 1.0f);
}
#else
LUA_BIND_STUB(rendermodel)
#endif

LUA_BIND(scriptmdlbb)
{
    model *m = lua_binds::boxedmodel(e.get<const char *>(1));
    if(!m) { e.push(); return; }
    // The radius is copied before the extension is added, as add changes its vector in place and
    // the model's stored box must stay as it is.
    lua_binds::pushbox(e, m->bbcenter, vec(m->bbradius).add(m->bbextend));
}

LUA_BIND(scriptmdlcb)
{
    model *m = lua_binds::boxedmodel(e.get<const char *>(1));
    if(!m) { e.push(); return; }
    vec center = m->bbcenter, radius = vec(m->bbradius).add(m->bbextend);
    // A collision radius set on the model replaces the box's width and centers it on the origin;
    // at zero the drawn box's values stand.
    if(m->collideradius)
    {
        center.x = center.y = 0;
        radius.x = radius.y = m->collideradius;
    }
    // Center and radius both get half the height, so the box stands on the origin: a height of 16
    // gives 8 and 8, which spans 0 to 16.
    if(m->collideheight) center.z = radius.z = m->collideheight / 2;
    lua_binds::pushbox(e, center, radius);
}

LUA_BIND(mdlmesh)
{
    const char *name = e.get<const char *>(1);
    model *m = loadmodel(name ? name : "");
    if(!m) { e.push(); return; }
    // gentris fills two lists; only the first is handed to the script.
    vector<BIH::tri> tris[2];
    m->gentris(0, tris);
    e.t_new();
    e.t_set("length", tris[0].length());
    loopv(tris[0])
    {
        char key[16];
        // The keys are text and count from zero: three triangles give a length of 3 and the keys
        // "0", "1" and "2".
        snprintf(key, sizeof(key), "%i", i);
        e.push(key);
        e.t_new();
        e.t_set("a", tris[0][i].a);
        e.t_set("b", tris[0][i].b);
        e.t_set("c", tris[0][i].c);
        // Stores the finished triangle under the key pushed before it, which leaves the outer
        // table on top for the next round.
        e.t_set();
    }
}

LUA_BIND(findanims)
{
    const char *pattern = e.get<const char *>(1);
    vector<int> anims;
    findanims(pattern ? pattern : "", anims);
    vector<char> text;
    loopv(anims)
    {
        // A space goes before every number but the first, so animations 3 and 17 become "3 17".
        defformatstring(num)("%s%d", i ? " " : "", anims[i]);
        text.put(num, int(strlen(num)));
    }
    // The numbers were added without their terminators, so the text is closed here. When nothing
    // matches, this alone makes it a valid empty string.
    text.add('\0');
    e.push(text.getbuf());
}
