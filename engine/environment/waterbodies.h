// Water tops joined into bodies: tops at one height that share a length of
// edge are one body, and every top of a body gets the body's mean depth and
// light.
#ifndef KORVEX_WATERBODIES_H
#define KORVEX_WATERBODIES_H

#include "octa.h"

#include <cstdint>
#include <utility>
#include <vector>

// The world is completed again after every rebuild and every edit, so one of
// these is kept and its buffers with it: fresh pages cost more than the join.
class waterbodies
{
public:
    // A top with its depth weighted by its area.
    struct top
    {
        materialsurface *m;
        double depth, area;
    };
    // One edge of a top on a line: its span along the line.
    struct span
    {
        int start, end, index;
        bool operator<(const span &o) const { return start < o.start; }
        // The sort's swap, picked over the world's own swap template.
        friend void swap(span &a, span &b) { std::swap(a, b); }
    };
    // A line's key and its dense number.
    struct line
    {
        uint64_t key;
        int id;
    };

    void add(materialsurface &m, float depth);
    // Joins the tops added since the last finish and writes each one's mean
    // depth and light: a body keeps the light without a radius, else the
    // widest.
    void finish();

private:
    std::vector<top> tops;
    std::vector<int> parent, bucket, ends;
    std::vector<span> placed;
    std::vector<line> slots, spare;

    void joinacross(int axis);
};

#endif
