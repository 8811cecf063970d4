// The editor's per-frame cursor: a ray from the camera places the cursor
// cube on the world, and the selection follows it, stretches while
// dragging, or slides across its face's plane while moving.
#include "blend.h"
#include "cube.h"
#include "editor.h"
#include "entedit.h"
#include "environment.h"
#include "localplayer.h"
#include "octa.h"
#include "octaedit.h"
#include "physics.h"
#include "renderer.h"
#include "ui.h"

namespace
{
    // The cursor point and distance cut at the world's boundary; a camera
    // outside the world puts it on the nearest point of the world box.
    vec cutatworld(const vec &from, const vec &dir, float &wdist)
    {
        vec w = vec(dir).mul(wdist + 0.05f).add(from);
        auto inside = [](const vec &p) {
            loopi(3) if(!(p[i] >= 0 && p[i] < worldsize)) return false;
            return true;
        };
        if(inside(w)) return w;
        loopi(3) if(dir[i] != 0) wdist = min(wdist, ((dir[i] > 0 ? worldsize : 0) - from[i]) / dir[i]);
        w = vec(dir).mul(wdist - 0.05f).add(from);
        if(inside(w)) return w;
        wdist = 0;
        loopi(3) w[i] = clamp(from[i], 0.0f, float(worldsize));
        return w;
    }

    // Moving: the selection slides across the plane of its face.
    void movesel(const vec &from)
    {
        static vec v(0.0f), handle(0.0f);
        int od = dimension(orient);
        float plane = sel.o[od] + (dimcoord(orient) ? sel.grid * sel.s[od] : 0);
        editmoveplane(vec(sel.o.x, sel.o.y, sel.o.z), camdir, od, plane, handle, v, !havesel);
        if(!havesel)
        {
            v.add(handle);
            loopi(3) handle[i] = float(int(handle[i]) & ~(sel.grid - 1));
            v.sub(handle);
            havesel = true;
        }
        ivec g(int(v.x) & ~(sel.grid - 1), int(v.y) & ~(sel.grid - 1), int(v.z) & ~(sel.grid - 1));
        sel.o[R[od]] = g[R[od]];
        sel.o[C[od]] = g[C[od]];
    }

    // The selection from the cursor: stretched while dragging, the cursor
    // cube while nothing is selected; then the corner under the cursor.
    void followcursor(bool drag)
    {
        int d = dimension(sel.orient);
        if(drag)
        {
            updateselection();
            int lo[2], hi[2];
            const int axes[2] = { R[d], C[d] };
            loopk(2)
            {
                lo[k] = min(cor[axes[k]], lastcor[axes[k]]);
                hi[k] = max(cor[axes[k]], lastcor[axes[k]]);
                if(!selectcorners)
                {
                    lo[k] &= ~1;
                    hi[k] &= ~1;
                }
            }
            int extra = selectcorners ? 1 : 2;
            sel.cxs = hi[0] - lo[0] + extra;
            sel.cys = hi[1] - lo[1] + extra;
            sel.cx = lo[0] & 1;
            sel.cy = lo[1] & 1;
            havesel = true;
        }
        else if(!havesel)
        {
            sel.o = lu;
            sel.s = ivec(1, 1, 1);
            sel.cx = sel.cy = 0;
            sel.cxs = sel.cys = 2;
            sel.grid = gridsize;
            sel.orient = orient;
            d = dimension(orient);
        }
        sel.corner = (cor[R[d]] - lu[R[d]] * 2 / gridsize) + 2 * (cor[C[d]] - lu[C[d]] * 2 / gridsize);
    }
}

// Whether a drag began and ended since the last frame: this frame selects as
// a frame of it would have.
static bool shortdrag()
{
    static int seen = 0;
    bool missed = seen != dragstarts && !dragging;
    seen = dragstarts;
    return missed;
}

editcursorview updateeditcursor()
{
    editcursorview view;
    // Every frame notes the drags it has seen, also while one goes on.
    bool missed = shortdrag(), drag = dragging || missed;
    bool hidecursor = view.hidden = gui::hascursor(false) || blendpaintmode;
    hmapsel = false;
    vec from = camera1 ? camera1->o : vec(0.0f);
    if(moving)
    {
        movesel(from);
        return view;
    }
    if(entmoving)
    {
        entdrag(camdir);
        return view;
    }
    int mode = RAY_SKIPFIRST;
    if(editmode && showmat) mode |= RAY_EDITMAT;
    if(!drag && entediting) mode |= RAY_ENTS;
    if(passthroughcube == 1) mode |= RAY_PASS;
    int entorient = 0, ent = -1;
    float wdist = rayent(from, camdir, 1e16f, mode, gridsize, entorient, ent), sdist = 0;
    if((havesel || drag) && !passthroughsel && !hmapedit)
    {
        int sorient = orient;
        vec bo(sel.o.x, sel.o.y, sel.o.z), bs(sel.s.x, sel.s.y, sel.s.z);
        bs.mul(float(sel.grid));
        if(rayrectintersect(bo, bs, from, camdir, sdist, sorient) && (sdist < wdist || wdist < 0))
        {
            wdist = sdist;
            orient = sorient;
            ent = -1;
        }
        else sdist = 0;
    }
    if(hoveringonent(hidecursor ? -1 : ent, entorient))
    {
        view.hovering = true;
        if(!havesel)
        {
            selchildcount = 0;
            sel.s = ivec(0, 0, 0);
        }
        return view;
    }
    vec w = cutatworld(from, camdir, wdist);
    lookupcube(int(w.x), int(w.y), int(w.z), 0);
    if(gridlookup && !drag && !moving && !havesel && hmapedit != 1) gridsize = lusize;
    int mag = lusize / gridsize;
    normalizelookupcube(int(w.x), int(w.y), int(w.z));
    if(sdist == 0 || sdist > wdist)
    {
        vec bo(lu.x, lu.y, lu.z), bs(gridsize, gridsize, gridsize);
        float dist;
        rayrectintersect(bo, bs, from, camdir, dist, orient);
    }
    cur = lu;
    loopi(3) cor[i] = int(2 * w[i] / gridsize);
    if(hmapedit == 1 && ((horient & 1) ? camdir[dimension(horient)] < 0 : camdir[dimension(horient)] >= 0))
    {
        bool excluded = false;
        if(!havesel && !htextures.empty())
        {
            cube &c = lookupcube(cur.x, cur.y, cur.z, -gridsize);
            excluded = htextures.find(int(c.texture[horient])) >= 0;
        }
        if(!excluded)
        {
            hmapsel = true;
            orient = horient;
        }
    }
    followcursor(drag);
    selchildcount = 0;
    countselchild(worldroot, ivec(0, 0, 0), worldsize / 2);
    if(mag > 1 && selchildcount == 1) selchildcount = -mag;
    return view;
}
