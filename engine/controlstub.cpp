// Stand-in for the camera, GUI and targeting control until they exist: the
// menu click is silent and the mouse targets nothing.
#include "neighbours.h"

#define STANDIN __attribute__((weak))

namespace GuiControl
{
    STANDIN void menuKeyClickTrigger() {}
}

namespace TargetingControl
{
    // Not weak: it needs code to initialise it, which the replacing
    // definition would run once more.
    vec targetPosition(0, 0, 0);
    STANDIN CLogicEntity *targetLogicEntity = nullptr;

    STANDIN void determineMouseTarget(bool forceEntityCheck) {}
}
