// Camera, GUI and targeting control as the client shell and the script host
// call them: the menu click, and what the mouse points at. Delivered by the
// control code; until it exists, controlstub.cpp, where the mouse targets
// nothing.
#ifndef KORVEX_CONTROLSEAM_H
#define KORVEX_CONTROLSEAM_H

#include "cube.h"

struct CLogicEntity;

namespace GuiControl
{
    void menuKeyClickTrigger();
}

namespace TargetingControl
{
    extern vec targetPosition;
    extern CLogicEntity *targetLogicEntity;
    void determineMouseTarget(bool forceEntityCheck);
}

#endif
