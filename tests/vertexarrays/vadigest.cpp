// Builds the arrays of a generated world and prints their counts and the
// digest of their vertices and indices, so that the two programs' builds can
// be compared. The argument, if any, is the most threads the build may use.
#include "vaworlds.h"
#include "renderdata.h"
#include "octa.h"
#include "worldio.h"

#include <cinttypes>

int main(int argc, char **argv)
{
    if(argc > 1) savethreads = atoi(argv[1]);
    vaworlds::hills(10, 16);
    calcmerges();
    allchanged(false);
    vaworlds::totals t = vaworlds::count();
    printf("arrays %d verts %d tris %d sky %d tjoints %d digest %016" PRIx64 "\n",
           t.arrays, t.verts, t.tris, t.sky, t.tjoints, vaworlds::digest());
    return 0;
}
