// The HUD over the world: the frame's statistics lines.
#include "rendererseam.h"
#include "renderframe.h"
#include "screendraw.h"
#include "physics.h"
#include "startup.h"
#include "renderdataseam.h"
#include "controlseam.h"
#include "vtxarray.h"
#include "vslot.h"
#include "texture.h"
#include "shader.h"
#include "glcaps.h"
#include "kx_lua.h"
#include "rendertext.h"
#include "lightmap.h"
#include "pvs.h"
#include "editseam.h"
#include "rendercull.h"

VAR(hidestats, 0, 0, 1);
VAR(showeditstats, 0, 0, 1);
VAR(statrate, 1, 200, 1000);

// Each figure changes at most once per statrate milliseconds, so that the
// lines stay readable while the numbers flicker from frame to frame.
static int curstats[8], prevstats[8], laststats = 0;

void statlines(char *line1, char *line2, size_t len)
{
    if(totalmillis - laststats >= statrate)
    {
        memcpy(prevstats, curstats, sizeof(prevstats));
        laststats = totalmillis - totalmillis % statrate;
    }
    // Reflection planes do not exist yet: 0 of them.
    int next[8] = { vtris * 100 / max(wtris, 1), vverts * 100 / max(wverts, 1), xtraverts / 1024, 0, glde, gbatches,
                    getnumqueries(), 0 };
    loopi(8) if(curstats[i] == prevstats[i]) curstats[i] = next[i];
    snprintf(line1, len, "wtr:%dk(%d%%) wvt:%dk(%d%%) evt:%dk eva:%dk", wtris / 1024, curstats[0], wverts / 1024, curstats[1],
             curstats[2], curstats[3]);
    snprintf(line2, len, "ond:%d va:%d gl:%d(%d) oq:%d lm:%d rp:%d pvs:%d", allocnodes * 8, allocva, curstats[4], curstats[5],
             curstats[6], lightmaps.length(), curstats[7], getnumviewcells());
}

void drawstats(int w, int h)
{
    if(hidestats || !(editmode || showeditstats) || !curfont) return;
    char line1[256], line2[256];
    statlines(line1, line2, sizeof(line1));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    int lineh = curfont->defaulth, top = h - 2 * lineh;
    draw_text(line1, lineh / 2, top);
    draw_text(line2, lineh / 2, top + lineh);
    glDisable(GL_BLEND);
}
