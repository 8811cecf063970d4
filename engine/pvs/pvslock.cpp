// A locked view cell: the record of one place kept as the current view cell
// wherever the camera goes, to see what the sets hide from there. The copy
// is the lock's own, so clearing or regenerating the store leaves it whole.
#include "pvs.h"
#include "cube.h"
#include "localplayer.h"
#include "octa.h"

static const int PVS_NODE_BYTES = 9;

uchar *lockedpvs = nullptr;
int lockedpvslen = 0, lockedwaterpvs = 0;
int lockedwaterplanes[MAXWATERPVS];

static void var_lockpvs();
int &lockpvs = *var::regivar("lockpvs", 0, 0, 1, nullptr, var_lockpvs, 0, __FILE__, __LINE__);
static void var_lockpvs() { lockpvs_(lockpvs != 0); }

void lockpvsrecord(uchar *nodes, int len, int watermask)
{
    DELETEA(lockedpvs);
    lockedpvs = nodes;
    lockedpvslen = len;
    lockedwaterpvs = watermask;
    loopi(MAXWATERPVS) lockedwaterplanes[i] = waterplanes[i].height;
}

void lockpvs_(bool lock)
{
    DELETEA(lockedpvs);
    lockedpvslen = lockedwaterpvs = 0;
    if(!lock || !camera1) return;
    int index = lookupviewcell(camera1->o);
    if(index < 0) return;
    const pvsdata &d = pvs[index];
    int water = d.len % PVS_NODE_BYTES, len = d.len - water;
    if(d.offset < 0 || d.offset + d.len > pvsbuf.length() || len < PVS_NODE_BYTES) return;
    int mask = 0;
    loopi(water) mask |= pvsbuf[d.offset + i] << (8 * i);
    uchar *nodes = new uchar[len];
    memcpy(nodes, &pvsbuf[d.offset + water], len);
    lockpvsrecord(nodes, len, mask);
    conoutf("locked view cell at %.1f, %.1f, %.1f", camera1->o.x, camera1->o.y, camera1->o.z);
}
