// Stand-in for the editor's mode and change tracking until the editor
// exists: never in edit mode, never any unsaved changes.
#include "neighbours.h"

#define STANDIN __attribute__((weak))

STANDIN bool editmode = false;

namespace EditingSystem
{
    STANDIN bool madeChanges = false;
}

STANDIN void tryedit() {}
STANDIN void cleanupblendmap() {}
