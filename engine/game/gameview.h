// The game's camera, mouse-look and mouse target as the renderer, the input
// and the interface ask them; the game module keeps them
// (zendra/camera_control.cpp, zendra/targeting.cpp, fpsgame/follow.cpp).
#ifndef KORVEX_GAMEVIEW_H
#define KORVEX_GAMEVIEW_H

#include "cube.h"

namespace CameraControl
{
    extern float forcedCameraFov; // -1: none; read and reset by the zoom
    // Places the camera for this frame: behind the player, or where the
    // scripts forced it.
    void positionCamera(physent *camera1);
}

namespace GuiControl
{
    bool isMouselooking();
    bool isCharacterViewing();
    // The menu's click sound.
    void menuKeyClickTrigger();
}

namespace game
{
    // Whether the camera is detached from the player, and setting it up
    // for the frame.
    bool detachcamera();
    void setupcamera();
}

namespace TargetingControl
{
    // The view's orientation from the camera, for what the mouse points at.
    void setupOrientation();
}

#endif
