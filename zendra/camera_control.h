// The third-person and forced camera, and the mouselook and
// character-viewing modes the scripts switch.
#ifndef KORVEX_CAMERA_CONTROL_H
#define KORVEX_CAMERA_CONTROL_H

#include "cube.h"
#include "gameview.h"
#include "localplayer.h"

namespace CameraControl
{
    extern int &cam_dist, &cammovedist;

    void incrementCameraDist(int dir);
    void prepareCharacterViewing();
    void stopCharacterViewing();
    void forcePosition(vec &position);
    void forceYaw(float yaw);
    void forcePitch(float pitch);
    void forceRoll(float roll);
    void forceFov(float fov);
    void forceCamera(vec &position, float yaw, float pitch, float roll, float fov);
    physent *getCamera();
}

namespace GuiControl
{
    void toggleMouselook();
    void toggleCharacterViewing();
}

struct fpsent;

// The game module: whom the camera follows and shows, and whether it
// collides with the world.
namespace game
{
    fpsent *hudplayer();
    bool collidecamera();
}

#endif
