// Stand-in for the camera, GUI and targeting control until they exist: the
// menu click is silent and the mouse targets nothing.
#include "controlseam.h"

namespace GuiControl
{
    void menuKeyClickTrigger() {}
}

namespace TargetingControl
{
    vec targetPosition(0, 0, 0);
    CLogicEntity *targetLogicEntity = nullptr;

    void determineMouseTarget(bool forceEntityCheck) {}
}
