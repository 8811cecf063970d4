// The edit family of CAPI: the editing system's cube calls, edit mode and
// the selection, undo and redo, copy and paste, height-map brushes, cube
// pushes and deletions, variant-slot edits of the selected faces, texture
// and material choice, entity spawning, private edit mode and the map
// tools. Included once, by kx_lua_capi.cpp, at this family's place in CAPI.
#include "editor.h"
#include "octa.h"
#include "kx_lua_entityparts.h"
#include "world.h"
#include "octaedit.h"
#include "entedit.h"
#include "editing_system.h"
#include "vslot.h"
#include "pvs.h"
#include "physics.h"
#include "lighting.h"
#include "netclient.h"
#include "pvsbuild.h"
#include "renderdata.h"
#ifdef CLIENT
#include "messages.h"
#include "clientsession.h"
#endif

namespace lua_binds
{
    // The guard of the variant-slot commands: edit mode, the selection in
    // view, and private edit mode when nompedit asks for it.
    static bool vslotguard()
    {
        return !noedit(false, true) && !(nompedit && multiplayer(true));
    }

    // A number a script gave: finite, or def.
    static float finitearg(lua::lua_Engine &e, int i, float def = 0)
    {
        float v = e.get<float>(i);
        return std::isfinite(v) ? v : def;
    }

    static float clampunit(float v) { return clamp(v, 0.0f, 1.0f); }

    // Applies a change record of one property to the selected faces.
    static void editvslotsel(VSlot &ds)
    {
        mpeditvslot(ds, allfaces, sel, true);
    }

    // Small steps only: a step of a whole world or more means nothing more.
    static int steparg(lua::lua_Engine &e, int i) { return clamp(e.get<int>(i), -(1 << MAXMAPSCALE), 1 << MAXMAPSCALE); }
}

LUA_BIND(editing_getworldsize)
{
    e.push(getworldsize());
}

LUA_BIND(editing_getgridsize)
{
    e.push(1 << (gridpower & 0x1F));
}

LUA_BIND(editing_erasegeometry)
{
    EditingSystem::eraseGeometry();
}

LUA_BIND(editing_createcube)
{
    EditingSystem::createCube(e.get<int>(1), e.get<int>(2), e.get<int>(3), e.get<int>(4));
}

LUA_BIND(editing_deletecube)
{
    EditingSystem::deleteCube(e.get<int>(1), e.get<int>(2), e.get<int>(3), e.get<int>(4));
}

LUA_BIND(editing_setcubetex)
{
    EditingSystem::setCubeTexture(e.get<int>(1), e.get<int>(2), e.get<int>(3), e.get<int>(4), e.get<int>(5), e.get<int>(6));
}

LUA_BIND(editing_setcubemat)
{
    EditingSystem::setCubeMaterial(e.get<int>(1), e.get<int>(2), e.get<int>(3), e.get<int>(4), e.get<int>(5));
}

LUA_BIND(editing_pushcubecorner)
{
    EditingSystem::pushCubeCorner(e.get<int>(1), e.get<int>(2), e.get<int>(3), e.get<int>(4), e.get<int>(5), e.get<int>(6),
                                  e.get<int>(7));
}

LUA_BIND(editing_getselent)
{
    lua_binds::pushentitytable(e, EditingSystem::getSelectedEntity());
}

LUA_BIND(renderprogress)
{
    const char *text = e.get<const char *>(2);
    renderprogress(e.get<float>(1), text ? text : "", 0, false);
}

LUA_BIND(edittoggle)
{
    toggleedit(false);
}

LUA_BIND(entcancel)
{
    entcancel();
}

LUA_BIND(cubecancel)
{
    cubecancel();
}

LUA_BIND(cancelsel)
{
    cancelsel();
}

LUA_BIND(reorient)
{
    reorient();
}

LUA_BIND(selextend)
{
    selextend();
}

LUA_BIND(havesel)
{
    e.push(havesel ? selchildcount : 0);
}

LUA_BIND(clearundos)
{
    pruneundos(0);
}

LUA_BIND(copy)
{
    copy();
}

LUA_BIND(pastehilite)
{
    pastehilite();
}

LUA_BIND(paste)
{
    paste();
}

LUA_BIND(undo)
{
    editundo();
}

LUA_BIND(redo)
{
    editredo();
}

LUA_BIND(clearbrush)
{
    clearbrush();
}

LUA_BIND(brushvert)
{
    brushvert(e.get<int>(1), e.get<int>(2), e.get<int>(3));
}

LUA_BIND(hmapcancel)
{
    htextures.setsize(0);
}

LUA_BIND(hmapselect)
{
    // Without a world there is no cube under the cursor.
    if(worldscale < 1 || !worldroot) return;
    cube &c = lookupcube(cur.x, cur.y, cur.z, 0, lu, lusize);
    int t = c.texture[orient], i = htextures.find(t);
    if(i < 0) htextures.add(t);
    else htextures.remove(i);
}

LUA_BIND(pushsel)
{
    pushsel(lua_binds::steparg(e, 1));
}

LUA_BIND(editface)
{
    editface(lua_binds::steparg(e, 1), e.get<int>(2));
}

LUA_BIND(delcube)
{
    delcube();
}

LUA_BIND(vdelta)
{
    if(!lua_binds::vslotguard()) return;
    usevdelta++;
    if(e.is<void *>(1))
    {
        int top = e.gettop();
        e.push_index(1);
        e.pcall(0, 0);
        e.popto(top);
    }
    usevdelta--;
}

LUA_BIND(vrotate)
{
    if(!lua_binds::vslotguard()) return;
    VSlot ds;
    ds.changed = 1 << VSLOT_ROTATION;
    int n = e.get<int>(1);
    ds.rotation = usevdelta ? n : clamp(n, 0, int(MAXVSLOTROTATION));
    lua_binds::editvslotsel(ds);
}

LUA_BIND(voffset)
{
    if(!lua_binds::vslotguard()) return;
    VSlot ds;
    ds.changed = 1 << VSLOT_OFFSET;
    int x = e.get<int>(1), y = e.get<int>(2);
    ds.xoffset = usevdelta ? x : max(x, 0);
    ds.yoffset = usevdelta ? y : max(y, 0);
    lua_binds::editvslotsel(ds);
}

LUA_BIND(vscroll)
{
    if(!lua_binds::vslotguard()) return;
    VSlot ds;
    ds.changed = 1 << VSLOT_SCROLL;
    ds.scrollS = lua_binds::finitearg(e, 1) / 1000.0f;
    ds.scrollT = lua_binds::finitearg(e, 2) / 1000.0f;
    lua_binds::editvslotsel(ds);
}

LUA_BIND(vscale)
{
    if(!lua_binds::vslotguard()) return;
    VSlot ds;
    ds.changed = 1 << VSLOT_SCALE;
    float scale = lua_binds::finitearg(e, 1);
    ds.scale = scale <= 0 ? 1 : (usevdelta ? scale : clamp(scale, 1 / 8.0f, 8.0f));
    lua_binds::editvslotsel(ds);
}

LUA_BIND(vlayer)
{
    if(!lua_binds::vslotguard()) return;
    VSlot ds;
    ds.changed = 1 << VSLOT_LAYER;
    int n = e.get<int>(1);
    ds.layer = vslots.inrange(n) ? n : 0;
    lua_binds::editvslotsel(ds);
}

LUA_BIND(valpha)
{
    if(!lua_binds::vslotguard()) return;
    VSlot ds;
    ds.changed = 1 << VSLOT_ALPHA;
    ds.alphafront = lua_binds::clampunit(lua_binds::finitearg(e, 1));
    ds.alphaback = lua_binds::clampunit(lua_binds::finitearg(e, 2));
    lua_binds::editvslotsel(ds);
}

LUA_BIND(vcolor)
{
    if(!lua_binds::vslotguard()) return;
    VSlot ds;
    ds.changed = 1 << VSLOT_COLOR;
    loopi(3) ds.colorscale[i] = lua_binds::clampunit(lua_binds::finitearg(e, i + 1));
    lua_binds::editvslotsel(ds);
}

LUA_BIND(vreset)
{
    if(!lua_binds::vslotguard()) return;
    VSlot ds;
    lua_binds::editvslotsel(ds);
}

LUA_BIND(vshaderparam)
{
    if(!lua_binds::vslotguard()) return;
    VSlot ds;
    ds.changed = 1 << VSLOT_SHPARAM;
    const char *name = e.get<const char *>(1);
    if(name && *name)
    {
        ShaderParam p = { getshaderparamname(name), SHPARAM_LOOKUP, -1, -1, { 0, 0, 0, 0 } };
        loopi(4) p.val[i] = lua_binds::finitearg(e, i + 2);
        ds.params.add(p);
    }
    lua_binds::editvslotsel(ds);
}

LUA_BIND(edittex)
{
    edittex_(clamp(e.get<int>(1), -0xFFFF, 0xFFFF));
}

LUA_BIND(settex)
{
    if(noedit(false, true)) return;
    int i = e.get<int>(1);
    if(!texmru.inrange(i)) return;
    edittex(texmru[i], true);
}

LUA_BIND(gettex)
{
    gettex();
}

LUA_BIND(getcurtex)
{
    getcurtex();
}

LUA_BIND(getseltex)
{
    getseltex();
}

LUA_BIND(getreptex)
{
    if(noedit(false, true)) return;
    e.push(vslots.inrange(reptex) ? reptex : -1);
}

LUA_BIND(gettexname)
{
    gettexname(e.get<int>(1), e.get<int>(2));
}

LUA_BIND(replace)
{
    replace(false);
}

LUA_BIND(replacesel)
{
    replace(true);
}

LUA_BIND(flip)
{
    flip();
}

LUA_BIND(rotate)
{
    rotate(e.get<int>(1));
}

LUA_BIND(editmat)
{
    editmat(e.get<const char *>(1), e.get<const char *>(2));
}

#include "kx_lua_npc.h"

// The new entity stands before the selected face, where the editor sees
// it (and a light lights the face), not in the face's own plane.
LUA_BIND(spawnent)
{
    EditingSystem::newent(e.get<const char *>(1), "", true);
}

#ifdef CLIENT
LUA_BIND(requestprivedit)
{
    MessageSystem::send_RequestPrivateEditMode();
}

LUA_BIND(hasprivedit)
{
    e.push(ClientSystem::editingAlone);
}

LUA_BIND(calclight)
{
    calclight(e.get<int>(1));
}

LUA_BIND(patchlight)
{
    patchlight(e.get<int>(1));
}

LUA_BIND(clearlightmaps)
{
    clearlightmaps();
}

LUA_BIND(dumplms)
{
    dumplms();
}

LUA_BIND(recalc)
{
    recalc();
}
#else
LUA_BIND_STUB(requestprivedit)
LUA_BIND_STUB(hasprivedit)
LUA_BIND_STUB(calclight)
LUA_BIND_STUB(patchlight)
LUA_BIND_STUB(clearlightmaps)
LUA_BIND_STUB(dumplms)
LUA_BIND_STUB(recalc)
#endif

LUA_BIND(printcube)
{
    printcube();
}

LUA_BIND(remip)
{
    remip_();
}

LUA_BIND(phystest)
{
    phystest();
}

LUA_BIND(genpvs)
{
    genpvs(e.get<int>(1));
}

LUA_BIND(testpvs)
{
    testpvs(e.get<int>(1));
}

LUA_BIND(clearpvs)
{
    clearpvs();
}

LUA_BIND(pvsstats)
{
    pvsstats();
}
