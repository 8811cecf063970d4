// How the costs of a map grow with it, on the five generated towns of about
// 352,000, 775,000, 1.41 million, 3.1 million and 5.6 million cells
// (bench/bigworld.h), each in a process of its own so that its memory peak
// is its own: the visible sets (view cells of size 32 spread over the
// town, timed as a run computes them, and what the whole map would take),
// calclight on 8 threads under the sun, the sky and a light in every yard
// (its CPU seconds, the pages, the peak), and the server program loading
// the lit town (how long until it is ready, its peak over the bytes of the
// inflated map file). One line a town, then the figure: calclight's CPU
// seconds for each face it lights, on the large town over the small one;
// goal 1.5 (the cost follows the lit surface, not the map's size: every
// visible face gets its lumels worked out, of about the same number
// whatever its size, lit or not). Runs for half an hour or more.
#include "ratio.h"
#include "bigworld.h"
#include "serverproc.h"
#include "testsupport.h"

#include "entities.h"
#include "lighting.h"
#include "lightmap.h"
#include "octa.h"
#include "renderdata.h"
#include "viewcellcost.h"
#include "world.h"
#include "worldio.h"

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    struct town
    {
        const char *name;
        bigworld::shape shape;
    };

    const town TOWNS[] = {
        { "352k", bigworld::SMALL },
        { "775k", bigworld::MEDIUM },
        { "1410k", { 11, 4, 23 } },
        { "3100k", bigworld::LARGE },
        { "5600k", { 12, 4, 23 } },
    };

    // What a town's process finds, handed to the parent through a pipe.
    struct measured
    {
        int cells, viewcells, pages;
        double cellseconds, lightseconds, lightwall, litfaces, lumels, peakbefore, peak;
    };

    double processseconds()
    {
        rusage u;
        getrusage(RUSAGE_SELF, &u);
        return u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6;
    }

    double peakmb()
    {
        rusage u;
        getrusage(RUSAGE_SELF, &u);
        return u.ru_maxrss / 1024.0;
    }

    void setvar(const char *name, int v)
    {
        var::cvar *c = var::get(name);
        if(c) c->set(v, true, true);
    }

    // A light over the middle of every yard, as far as the yard is wide.
    void addlights(const bigworld::town &t)
    {
        for(int x = t.yard / 2; x < t.size; x += t.yard) for(int y = t.yard / 2; y < t.size; y += t.yard)
        {
            extentity *e = new extentity;
            e->type = ET_LIGHT;
            e->o = t.eyes(x, y).add(vec(0, 0, 30));
            e->attr1 = short(t.yard);
            e->attr2 = 255;
            e->attr3 = 230;
            e->attr4 = 200;
            e->attr5 = 0;
            entities::storage.add(e);
        }
        setvar("sunlight", 0x404040);
        setvar("sunlightpitch", 50);
        setvar("skylight", 0x202020);
    }

    // The faces that lighting looks at: every visible face of every leaf.
    double visiblefaces(cube *c, const ivec &co, int size)
    {
        double faces = 0;
        loopi(8)
        {
            ivec o(i, co, size);
            if(c[i].children) faces += visiblefaces(c[i].children, o, size / 2);
            else if(!isempty(c[i])) loopj(6) if(visibletris(c[i], j, o.x, o.y, o.z, size)) faces++;
        }
        return faces;
    }

    void visiblesets(measured &m, int samples)
    {
        viewcellcost::cost c = viewcellcost::measure(samples);
        m.viewcells = c.viewcells;
        m.cellseconds = c.cellseconds;
    }

    void lightup(measured &m, const bigworld::town &t)
    {
        addlights(t);
        setvar("lightthreads", 8);
        m.litfaces = visiblefaces(worldroot, ivec(0, 0, 0), worldsize / 2);
        m.peakbefore = peakmb();
        double start = processseconds();
        m.lightwall = benchratio::seconds([] { calclight(0); });
        m.lightseconds = processseconds() - start;
        m.pages = lightmaps.length();
        loopv(lightmaps) m.lumels += lightmaps[i].lumels;
        m.peak = peakmb();
    }

    // Saves the lit town as the map base/NAME under home, with a player
    // start in a yard.
    bool savetown(const std::string &home, const char *name, const bigworld::town &t)
    {
        std::string dir = home + "data/base/" + name + "/";
        if(system(("mkdir -p '" + dir + "'").c_str())) return false;
        vec start = t.eyes(t.size / 2 + t.yard + t.yard / 2, t.yard + t.yard / 2);
        char entities[256];
        snprintf(entities, sizeof(entities),
                 "[\n[1, \"player_start\", {\"attr1\": 0, \"attr2\": 0, \"attr3\": 0, \"attr4\": 0, \"position\": [%d, %d, %d]}]\n]\n",
                 int(start.x), int(start.y), int(start.z) - 14);
        testsupport::writefile(dir + "map.lua", "CAPI.texturereset()\nCAPI.texture('0', 'textures/world/stone.png')\n"
                                                "CAPI.texture('0', 'textures/world/stone.png')\nCAPI.texture('0', 'textures/world/floor.png')\n"
                                                "if SERVER then entity_store.load_entities(CAPI.readfile('./entities.json')) end\n");
        testsupport::writefile(dir + "entities.json", entities);
        sethomedir(home.c_str());
        return save_world(("base/" + std::string(name) + "/map").c_str());
    }

    // The town's own process: everything but the server program's load.
    measured measuretown(const town &w, const std::string &home, int samples)
    {
        measured m = {};
        bigworld::town t(w.shape);
        bigworld::generate(w.shape);
        m.cells = allocnodes * 8;
        allchanged(false);
        visiblesets(m, samples);
        lightup(m, t);
        if(!savetown(home, w.name, t)) m.cells = -1;
        return m;
    }

    bool inprocess(const town &w, const std::string &home, int samples, measured &m)
    {
        int fds[2];
        if(pipe(fds)) return false;
        fflush(stdout);
        pid_t pid = fork();
        if(!pid)
        {
            close(fds[0]);
            if(!freopen("/dev/null", "w", stdout)) _exit(1);
            measured found = measuretown(w, home, samples);
            _exit(write(fds[1], &found, sizeof(found)) == sizeof(found) ? 0 : 1);
        }
        close(fds[1]);
        bool ok = pid > 0 && read(fds[0], &m, sizeof(m)) == sizeof(m);
        close(fds[0]);
        if(pid > 0) waitpid(pid, nullptr, 0);
        return ok && m.cells > 0;
    }

    long rawbytes(const std::string &file)
    {
        testsupport::runresult r = testsupport::shell("zcat '" + file + "' | wc -c");
        return r.status == 0 ? atol(r.output.c_str()) : -1;
    }
}

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    serverproc::session s(argc, argv, "towngrowth");
    if(!s.ok) return 1;
    int samples = benchratio::repetitions(6);
    printf("%-6s %9s %6s %10s %12s %12s %12s %7s %8s %10s %9s %9s\n", "town", "cells", "views", "pvs cpu-s", "pvs map h", "light cpu-s",
           "light wall", "pages", "light MB", "ready s", "server MB", "over raw");
    double first = 0, last = 0;
    for(const town &w : TOWNS)
    {
        measured m;
        if(!inprocess(w, s.home, samples, m))
        {
            printf("%s: the town could not be measured\n", w.name);
            return 1;
        }
        serverproc::server server;
        std::string asset = std::string("base/") + w.name + ".tar.gz";
        double ready = benchratio::seconds([&] {
            if(!server.start(s.program, s.home, asset, {})) printf("%s: the server program did not get ready\n", w.name);
        });
        double serverpeak = server.statuskb("VmHWM") / 1024.0;
        server.stop();
        long raw = rawbytes(s.home + "data/base/" + w.name + "/map.ogz");
        printf("%-6s %9d %6d %10.3f %12.1f %12.1f %12.1f %7d %8.1f %10.2f %9.1f %9.2f\n", w.name, m.cells, m.viewcells, m.cellseconds,
               m.cellseconds * m.viewcells / 3600, m.lightseconds, m.lightwall, m.pages, m.peak, ready, serverpeak,
               serverpeak * 1048576 / max(raw, 1L));
        printf("       (%.0f faces lit, %.0f texels placed; the process held %.1f MB before lighting)\n", m.litfaces, m.lumels,
               m.peakbefore);
        double perface = m.lightseconds / max(m.litfaces, 1.0);
        if(!first) first = perface;
        if(!strcmp(w.name, "3100k")) last = perface;
    }
    benchratio::report report;
    report.add("calclight_town_face_3100k_over_352k", last / first, 1.5);
    s.finish(report);
    return 0;
}
