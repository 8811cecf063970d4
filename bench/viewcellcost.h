// What a view cell of the visible sets costs on the world that is loaded:
// the CPU seconds of cells of size 32 at places spread evenly over the
// cells a run would compute, each computed as the run computes it.
#ifndef KORVEX_BENCH_VIEWCELLCOST_H
#define KORVEX_BENCH_VIEWCELLCOST_H

#include "ratio.h"

#include "octa.h"
#include "pvs.h"
#include "pvsgen.h"
#include "pvsworker.h"

namespace viewcellcost
{
    struct cost
    {
        int viewcells;
        double cellseconds;
    };

    // The world's vertex arrays are built (they bound the view cells).
    inline cost measure(int samples)
    {
        calcpvsbounds();
        findwaterplanes();
        makepvsnodes();
        vector<viewcellrequest> cells;
        listviewcells(32, cells);
        cost c = { cells.length(), 0 };
        {
            pvsworker worker;
            loopi(samples)
            {
                const viewcellrequest &at = cells[int((2 * i + 1) * int64_t(cells.length()) / (2 * samples))];
                double start = benchratio::threadseconds();
                worker.calcpvs(at.o, at.size);
                c.cellseconds += benchratio::threadseconds() - start;
            }
        }
        c.cellseconds /= max(samples, 1);
        origpvsnodes.setsize(0);
        clearpvs();
        return c;
    }
}

#endif
