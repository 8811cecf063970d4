// Camera, GUI and targeting control as the client shell and the script host
// call them: the camera placement and its forces, mouselook, the menu click,
// and what the mouse points at (camera_control.h, targeting.h).
#ifndef KORVEX_CONTROLSEAM_H
#define KORVEX_CONTROLSEAM_H

#include "camera_control.h"
#include "targeting.h"

#endif
