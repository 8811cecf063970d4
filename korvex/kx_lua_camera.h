// The camera family of CAPI: forcing and reading the camera, its distance,
// mouselook and character viewing. Included once, by kx_lua.cpp, at this
// family's place in CAPI. Every number is read as a float, absent ones as 0.
#ifdef CLIENT
#include "camera_control.h"

namespace lua_binds
{
    static vec argvec(lua::lua_Engine &e, int first)
    {
        return vec(e.get<float>(first), e.get<float>(first + 1), e.get<float>(first + 2));
    }
}

LUA_BIND(forcecam)
{
    vec position = lua_binds::argvec(e, 1);
    CameraControl::forceCamera(position, e.get<float>(4), e.get<float>(5), e.get<float>(6), e.get<float>(7));
}

LUA_BIND(forcepos)
{
    vec position = lua_binds::argvec(e, 1);
    CameraControl::forcePosition(position);
}

LUA_BIND(forceyaw) { CameraControl::forceYaw(e.get<float>(1)); }
LUA_BIND(forcepitch) { CameraControl::forcePitch(e.get<float>(1)); }
LUA_BIND(forceroll) { CameraControl::forceRoll(e.get<float>(1)); }
LUA_BIND(forcefov) { CameraControl::forceFov(e.get<float>(1)); }
LUA_BIND(resetcam) { CameraControl::positionCamera(CameraControl::getCamera()); }

LUA_BIND(getcam)
{
    physent *camera = CameraControl::getCamera();
    e.t_new();
    if(!camera) return;
    e.t_set("position", camera->o).t_set("yaw", camera->yaw).t_set("pitch", camera->pitch).t_set("roll", camera->roll);
}

LUA_BIND(caminc) { CameraControl::incrementCameraDist(1); }
LUA_BIND(camdec) { CameraControl::incrementCameraDist(-1); }
LUA_BIND(mouselook) { GuiControl::toggleMouselook(); }
LUA_BIND(characterview) { GuiControl::toggleCharacterViewing(); }
#else
LUA_BIND_STUB(forcecam)
LUA_BIND_STUB(forcepos)
LUA_BIND_STUB(forceyaw)
LUA_BIND_STUB(forcepitch)
LUA_BIND_STUB(forceroll)
LUA_BIND_STUB(forcefov)
LUA_BIND_STUB(resetcam)
LUA_BIND_STUB(getcam)
LUA_BIND_STUB(caminc)
LUA_BIND_STUB(camdec)
LUA_BIND_STUB(mouselook)
LUA_BIND_STUB(characterview)
#endif
