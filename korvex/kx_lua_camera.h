// The camera family of CAPI: forcing and reading the camera, its distance,
// mouselook and character viewing. Included once, by kx_lua_capi.cpp, at this
// family's place in CAPI. Every number is read as a float, absent ones as 0.
#ifdef CLIENT
#include "camera_control.h"

namespace lua_binds
{
    // Arguments first .. first + n - 1 as floats; false, with a logged
    // refusal, when one is not finite: the camera never takes a place or an
    // angle the renderer and the rays could not use.
    static bool finiteargs(lua::lua_Engine &e, const char *name, int first, int n, float *out)
    {
        loopi(n)
        {
            out[i] = e.get<float>(first + i);
            if(std::isfinite(out[i])) continue;
            logger::log(logger::ERROR, "%s: refusing a value that is not finite\n", name);
            return false;
        }
        return true;
    }
}

LUA_BIND(forcecam)
{
    float v[7];
    if(!lua_binds::finiteargs(e, "forcecam", 1, 7, v)) return;
    vec position(v[0], v[1], v[2]);
    CameraControl::forceCamera(position, v[3], v[4], v[5], v[6]);
}

LUA_BIND(forcepos)
{
    float v[3];
    if(!lua_binds::finiteargs(e, "forcepos", 1, 3, v)) return;
    vec position(v[0], v[1], v[2]);
    CameraControl::forcePosition(position);
}

#define CAMERA_ANGLE_BIND(name, op) \
    LUA_BIND(name) \
    { \
        float v; \
        if(lua_binds::finiteargs(e, #name, 1, 1, &v)) CameraControl::op(v); \
    }
CAMERA_ANGLE_BIND(forceyaw, forceYaw)
CAMERA_ANGLE_BIND(forcepitch, forcePitch)
CAMERA_ANGLE_BIND(forceroll, forceRoll)
CAMERA_ANGLE_BIND(forcefov, forceFov)
#undef CAMERA_ANGLE_BIND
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
