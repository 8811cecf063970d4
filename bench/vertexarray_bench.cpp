// Building the vertex arrays of generated worlds (allchanged) against the
// floor: walking the same octree and visiting every visible face (its
// visibility query and its four corners) without building anything, timed
// in interleaved repetitions. Goals: a full build within 3 times the walk,
// both on one thread, and a one-cube edit on the medium world rebuilt in
// under 5 ms.
#include "vaworlds.h"
#include "renderdata.h"
#include "vabuild.h"
#include "octa.h"
#include "worldio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
    using namespace vaworlds;

    // Wall-clock time from a steady clock, so an adjustment of the system time cannot distort a
    // sample.
    double seconds(const std::function<void()> &f)
    {
        auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Both figures sort the times in place, which loses the order they were taken in, and both
    // need at least one time. For an even count the median is the upper of the two middle values:
    // with 28 times it is times[14], the 15th smallest.
    struct sample
    {
        std::vector<double> times;
        double median() { std::sort(times.begin(), times.end()); return times[times.size() / 2]; }
        double spread() { std::sort(times.begin(), times.end()); return times.back() - times.front(); }
    };

    // walk resets the face count, so it ends up holding one walk's faces; the corner sum keeps
    // growing over all walks and worlds.
    long visitedfaces = 0;
    float cornersum = 0;

    // c is an array of eight sibling cubes, size the edge of each of them and o their common
    // origin. The array is pushed on neighbourstack before its faces are queried and popped on the
    // way out, so the stack holds the path from the root down to c.
    void walkfaces(cube *c, const ivec &o, int size)
    {
        neighbourstack[++neighbourdepth] = c;
        loopi(8)
        {
            ivec co(i, o, size);
            if(c[i].children) walkfaces(c[i].children, co, size / 2);
            else if(!isempty(c[i])) loopj(6)
            {
                int vis = visibletris(c[i], j, co.x, co.y, co.z, size);
                if(!vis) continue;
                visitedfaces++;
                vec v;
                loopk(4)
                {
                    calcvert(c[i], co.x, co.y, co.z, size, v, fv[j][k]);
                    // Using a coordinate of each corner keeps the compiler from dropping the
                    // calcvert work; main reads the sum at the end.
                    cornersum += v.x;
                }
            }
        }
        --neighbourdepth;
    }

    void walk()
    {
        visitedfaces = 0;
        walkfaces(worldroot, ivec(0, 0, 0), worldsize / 2);
    }

    void measure(const char *name, int scale, int size, int reps, bool edit)
    {
        hills(scale, size);
        // Done once ahead of the repetitions, so its time counts in neither the build nor the
        // walk.
        calcmerges();
        sample build, floor;
        for(int r = 0; r < reps; r++)
        {
            floor.times.push_back(seconds(walk));
            build.times.push_back(seconds([] { allchanged(false); }));
        }
        totals t = count();
        // Emptying the list first keeps the joints left by the last build from staying beside
        // those found now.
        double tj = seconds([] { tjoints.setsize(0); findtjoints(); });
        double b = build.median(), f = floor.median();
        printf("%s: t-joint detection %.1f ms of the build\n", name, tj * 1e3);
        printf("%s: %ld visible faces, %d arrays, %d vertices, %d triangles; build %.1f ms (spread %.1f), walk %.1f ms (spread %.1f), %.0f vertices/s\n",
               name, visitedfaces, t.arrays, t.verts, t.tris, b * 1e3, build.spread() * 1e3, f * 1e3, floor.spread() * 1e3, t.verts / b);
        printf("ratio allchanged_%s %.2f goal 3\n", name, b / f);
        if(!edit) return;
        sample edits;
        ivec at(worldsize / 2 + 40, worldsize / 2 + 88, 0);
        // Each pass flips the same cell between solid and empty, so half the samples add the cube
        // and half remove it. The 7 repetitions of the medium world give 28 edits, an even number,
        // which leaves the cell as it began. Finding the cell and its state stays outside the
        // timed part.
        for(int r = 0; r < reps * 4; r++)
        {
            cube &c = cellat(at.x, at.y, at.z, size);
            bool wassolid = !isempty(c);
            edits.times.push_back(seconds([&]
            {
                changed(at, size);
                if(wassolid) emptyfaces(c);
                else solidfaces(c);
                octarender();
                updatevabbs();
            }));
        }
        printf("%s one-cube edit: %.2f ms (spread %.2f)\n", name, edits.median() * 1e3, edits.spread() * 1e3);
        printf("ratio onecubeedit_%s_ms %.2f goal 5\n", name, edits.median() * 1e3);
    }
}

int main()
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    savethreads = 1;
    measure("small", 9, 8, 7, false);
    measure("medium", 10, 4, 7, true);
    measure("large", 11, 2, 3, false);
    // This test makes the corner sum count as used; the newline itself has no meaning.
    if(cornersum == 1) printf("\n");
    return 0;
}
