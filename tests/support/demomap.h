// The demo map's world read straight from its file (no script, no server),
// with its vertex arrays built: what frame tests and benchmarks draw.
#ifndef KORVEX_TEST_DEMOMAP_H
#define KORVEX_TEST_DEMOMAP_H

#include "worldio.h"
#include "mapfile.h"
#include "renderdata.h"

inline bool loaddemomap()
{
    setmapfilenames("base/demo/map", nullptr);
    stream *f = opengzfile(ogzname, "rb");
    if(!f) return false;
    octaheader hdr;
    compatheader chdr;
    bool ok = readmapheader(f, ogzname, hdr, chdr) && readmapbody(f, ogzname, "base/demo/map", hdr, chdr, true);
    delete f;
    if(ok) allchanged(false);
    return ok;
}

#endif
