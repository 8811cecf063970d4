// Stand-in for the logic entities and the mouse target until they exist:
// nothing targeted.
#include "neighbours.h"

#define STANDIN __attribute__((weak))

namespace TargetingControl
{
    vec targetPosition(0, 0, 0);
    STANDIN CLogicEntity *targetLogicEntity = nullptr;

    STANDIN void determineMouseTarget(bool forceEntityCheck) {}
}

STANDIN int logicentitytype(CLogicEntity *entity) { return LE_NONE; }
STANDIN int logicentityuid(CLogicEntity *entity) { return -1; }
STANDIN int logicentityref(CLogicEntity *entity) { return -1; }
STANDIN const char *mapsoundname(extentity &e) { return nullptr; }
