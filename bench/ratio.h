// Ratios of a piece of work to its floor, measured in one run: each
// repetition times the floor and then the subject, so both see the same
// load on the machine; a figure is the median of the repetitions' ratios,
// with the lowest and highest beside it. Details go out as they are
// measured; the figures end the output, one line each:
//     ratio NAME MEASURED goal GOAL
#ifndef KORVEX_BENCH_RATIO_H
#define KORVEX_BENCH_RATIO_H

#include <algorithm>
#include <utility>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform.h"

namespace benchratio
{
    inline double seconds(const std::function<void()> &work)
    {
        auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // The CPU seconds the calling thread has used: what a piece of work
    // costs while other programs share the machine.
    inline double threadseconds()
    {
        return platform::threadmicros() * 1e-6;
    }

    inline double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    // Repetitions from the environment (KORVEX_BENCH_REPS), else the default.
    inline int repetitions(int fallback)
    {
        const char *reps = getenv("KORVEX_BENCH_REPS");
        int n = reps ? atoi(reps) : 0;
        return n > 0 ? n : fallback;
    }

    // Runs print with its standard output sent to out: a benchmark whose
    // subject logs on standard output keeps its figures apart that way.
    inline void printto(FILE *out, const std::function<void()> &print)
    {
        fflush(stdout);
        std::swap(stdout, out);
        print();
        fflush(stdout);
        std::swap(stdout, out);
    }

    struct figure
    {
        std::string name;
        double ratio, goal;
    };

    struct report
    {
        std::vector<figure> figures;

        // Times floor and subject reps times, interleaved, after one untimed
        // round of each to warm caches and allocators. A goal of 0 shows the
        // ratio without making it a figure.
        double compare(const std::string &name, int reps, const std::function<void()> &floor,
                       const std::function<void()> &subject, double goal)
        {
            floor();
            subject();
            std::vector<double> floors, subjects;
            for(int r = 0; r < reps; r++)
            {
                floors.push_back(seconds(floor));
                subjects.push_back(seconds(subject));
            }
            return summarise(name, subjects, floors, goal);
        }

        // The figure of times measured elsewhere, repetition by repetition.
        double summarise(const std::string &name, const std::vector<double> &subjects, const std::vector<double> &floors, double goal)
        {
            std::vector<double> ratios;
            for(size_t r = 0; r < subjects.size(); r++) ratios.push_back(subjects[r] / floors[r]);
            double ratio = median(ratios);
            printf("%s: %d repetitions, subject median %.3f ms, floor median %.3f ms, ratio median %.3f (%.3f to %.3f)\n",
                   name.c_str(), int(ratios.size()), median(subjects) * 1e3, median(floors) * 1e3, ratio,
                   *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
            fflush(stdout);
            if(goal > 0) add(name, ratio, goal);
            return ratio;
        }

        void add(const std::string &name, double ratio, double goal) { figures.push_back({ name, ratio, goal }); }

        // A goal missed on a busy machine is no failure of the run: the
        // lines are for a script or a person to compare.
        void finish() const
        {
            for(const figure &f : figures) printf("ratio %s %.3f goal %.3f\n", f.name.c_str(), f.ratio, f.goal);
        }
    };
}

#endif
