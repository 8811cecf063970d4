// The minimap on the HUD: a disc of the world's minimap texture round the
// HUD player, turned so that the camera's heading points up, zoomed by the
// game's minimap settings.
#include "camera_control.h"
#include "client_system.h"
#include "cube.h"
#include "game.h"
#include "gamehooks.h"
#include "glcaps.h"
#include "localplayer.h"
#include "physics.h"
#include "renderer.h"
#include "ui.h"
#include "varray.h"

namespace
{
    // Both results are computed before either is stored, since y still needs the old u. A quarter
    // turn takes (0, -1) to (1, 0).
    inline void rotate(float &u, float &v, float angle)
    {
        float c = cosf(angle), s = sinf(angle), x = u * c - v * s, y = u * s + v * c;
        u = x;
        v = y;
    }

    // Turns by a, then by the extra rotation when one is set.
    inline void turn(float &u, float &v, float a)
    {
        rotate(u, v, a);
        if(game::minimaprotation > 0) rotate(u, v, game::minimaprotation * RAD);
    }
}

namespace ClientSystem
{
    void drawMinimap(int w, int h)
    {
        if(w <= 0 || h <= 0 || gui::hascursor(false) || !camera1) return;
        fpsent *p = game::hudplayer();
        if(!p) return;
        glPushMatrix();
        // Makes the screen 1000 units high whatever its size, so the settings count as fractions
        // of the height.
        glScalef(h / 1000.0f, h / 1000.0f, 1);
        float x = game::minimapxpos * 1000, y = game::minimapypos * 1000;
        // Measured from the right edge instead: at 1920 by 1080 the width is 1777 units, so radius
        // 0.2 and position 0.1 give x = 1477.
        if(game::minimaprightalign) x = (w * 1000) / h - game::minimapradius * 1000 - game::minimapxpos * 1000;
        glColor3f(1, 1, 1);
        glDisable(GL_BLEND);
        bindminimap();
        vec2 pos((p->o.x - minimapcenter.x) * minimapscale.x + 0.5f, (p->o.y - minimapcenter.y) * minimapscale.y + 0.5f);
        vec dir;
        vecfromyawpitch(camera1->yaw, 0, 1, 0, dir);
        float zoom = game::forcemaxminimapzoom >= 0 ? game::forcemaxminimapzoom : game::maxminimapzoom;
        zoom = min(zoom, max(::minimapradius.x, ::minimapradius.y) / 3);
        // The lower limit is applied last and therefore wins: a maximum of 1000 on a map of radius
        // 1500 is cut to 500, but a minimum of 600 raises it to 600.
        zoom = max(zoom, float(game::forceminminimapzoom >= 0 ? game::forceminminimapzoom : game::minminimapzoom));
        // Half of minimapradius * 1000, so the setting is really the disc's width.
        float r = game::minimapradius * 500;
        varray::enable();
        varray::defattrib(varray::ATTRIB_VERTEX, 2, GL_FLOAT);
        varray::defattrib(varray::ATTRIB_TEXCOORD0, 2, GL_FLOAT);
        varray::begin(GL_TRIANGLE_FAN);
        loopi(game::minimapsides)
        {
            float a = 2 * M_PI * i / game::minimapsides;
            // The camera's heading is paired with straight up on the screen, and both turn by the
            // same angle, so the map rotates without distortion.
            float tu = dir.x, tv = dir.y, vu = 0, vv = -1;
            turn(tu, tv, a);
            turn(vu, vv, a);
            varray::attrib<float>(x + r * (1 + vu), y + r * (1 + vv));
            // Scaled like pos, which makes zoom the world distance from the player to the rim.
            varray::attrib<float>(pos.x + tu * zoom * minimapscale.x, pos.y + tv * zoom * minimapscale.y);
        }
        varray::end();
        varray::disable();
        glEnable(GL_BLEND);
        glPopMatrix();
    }
}
