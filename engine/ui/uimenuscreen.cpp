// The main-menu screen, drawn while no game runs: the console's recent lines
// along the top, the logo below them and the windows below the logo, so that
// neither the lines nor a window covers it.
#include "cube.h"
#include "renderpasses.h"
#include "ui.h"
#include "uitree.h"
#include "video.h"

#include "SDL.h"

namespace gui
{
    // Shares of the screen's height: the room between the parts, and the
    // logo's height at most, a share of the screen's smaller side.
    static const float GAP = 0.02f, LOGO = 0.15f;

    static float logotop = 0, logobottom = 0;

    float menuscreen(float tallest)
    {
        float side = screen && screen->h > 0 ? min(float(screen->w) / screen->h, 1.0f) : 1;
        logotop = consolereach() + GAP;
        // A window too tall for the room below the logo takes the logo's.
        logobottom = logotop + clamp(1 - tallest - GAP - logotop, 0.0f, LOGO * side);
        return min(logobottom + GAP, max(1 - tallest, 0.0f));
    }

    bool menulogo(float &top, float &bottom)
    {
        if(!mainmenu || logobottom <= logotop) return false;
        top = logotop;
        bottom = logobottom;
        return true;
    }
}
