// Completing the material surfaces of worlds with 1k, 10k and 30k water
// tops (setupmaterials) against its floor: the one downward ray per top
// that finds the water's depth. The tops form long bodies (rows of unit
// tops side by side) and rows apart, so joining them is most of the rest.
// Goals: each completion within 3 times its rays, and the cost per top at
// 30k within 2 times the cost per top at 1k (near-linear growth).
#include "ratio.h"
#include "testworld.h"
#include "environment.h"
#include "material.h"
#include "physics.h"
#include "vtxarray.h"

#include <cstring>
#include <string>

namespace
{
    struct waterworld
    {
        vtxarray *va = new vtxarray;
        int n;

        explicit waterworld(int n) : n(n)
        {
            va->matbuf = new materialsurface[n];
            va->matsurfs = n;
            const int row = 100;
            loopi(n)
            {
                materialsurface &m = va->matbuf[i];
                memset(&m, 0, sizeof(m));
                m.o = ivec(100 + i % row, 100 + 2 * (i / row), 200);
                m.csize = m.rsize = 1;
                m.material = MAT_WATER;
                m.orient = O_TOP;
            }
            valist.add(va);
        }

        ~waterworld()
        {
            valist.removeobj(va);
            delete[] va->matbuf;
            va->matbuf = nullptr;
            delete va;
        }

        void complete() { setupmaterials(valist.length() - 1, 0); }

        void rays()
        {
            static float sum = 0;
            loopi(n)
            {
                const materialsurface &m = va->matbuf[i];
                sum += raycube(vec(m.o.x, m.o.y, m.o.z - 1.1f), vec(0, 0, -1), 10000, RAY_CLIPMAT);
            }
        }
    };
}

int main()
{
    testworld::makeworld(10);
    for(int x = 0; x < 1024; x += 64) for(int y = 0; y < 1024; y += 64) solidfaces(testworld::cellat(x, y, 0, 64));
    benchratio::report report;
    int reps = benchratio::repetitions(9);
    double pertop[2] = { 0, 0 };
    const int sizes[] = { 1000, 10000, 30000 };
    for(int n : sizes)
    {
        waterworld w(n);
        std::string name = "setupmaterials" + std::to_string(n / 1000) + "k";
        report.compare(name, reps, [&] { w.rays(); }, [&] { w.complete(); }, 3);
        std::vector<double> times;
        for(int r = 0; r < reps; r++) times.push_back(benchratio::seconds([&] { w.complete(); }));
        double t = benchratio::median(times) / n;
        if(n == sizes[0]) pertop[0] = t;
        else if(n == sizes[2]) pertop[1] = t;
    }
    printf("setupmaterials per top: %.3f us at 1k, %.3f us at 30k\n", pertop[0] * 1e6, pertop[1] * 1e6);
    report.add("setupmaterialsgrowth", pertop[1] / pertop[0], 2);
    report.finish();
    return 0;
}
