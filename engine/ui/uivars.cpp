// The interface's engine variables. Those read-only for scripts (a minimum
// above the maximum) are written by the engine directly: the toggle's
// clicked sides, and the current font's line height.
#include "cube.h"
#include "uiframe.h"

namespace gui
{
    FVAR(cursorsensitivity, 1e-3f, 1, 1000);
    VARP(uitextrows, 1, 40, 200);
    VAR(thumbtime, 0, 25, 1000);
    VARP(applydialog, 0, 1, 1);
    // Which side of the last toggle clicked was clicked, for its function.
    int &uitogglehside = *var::regivar("uitogglehside", 1, 0, 0, nullptr, nullptr, 0, __FILE__, __LINE__);
    int &uitogglevside = *var::regivar("uitogglevside", 1, 0, 0, nullptr, nullptr, 0, __FILE__, __LINE__);
    int &fonth = *var::regivar("fonth", 512, 0, 0, nullptr, nullptr, 0, __FILE__, __LINE__);
}
