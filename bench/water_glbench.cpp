// Frames of a water fixture at 1024x768 on this machine's driver (run under
// an X server: sh tests/support/xserver.sh build/bench/water_glbench), once
// on the fixed-function path and once on the GLSL path, each in a process
// of its own. The fixture is a floor with four pools at four heights, all
// in view, so each pool has a plane of its own. The floor of each figure is
// the same frame with reflections and refractions off, in the same run,
// interleaved repetition by repetition with the frames that render them.
//  - water_maxreflect1_over_off_<path>: one plane's textures rendered a
//    frame (its reflection and its refraction: two more views of the
//    world); goal 3.
//  - water_maxreflect4_over_off_<path>: all four planes' textures a frame;
//    goal 9.
#include "kx_lua.h"
#include "video.h"
#include "rendererseam.h"
#include "renderframe.h"
#include "environmentseam.h"
#include "physics.h"
#include "glpaths.h"
#include "ratio.h"
#include "testworld.h"
#include "vaworlds.h"
#include "waterplanes.h"

#include "SDL.h"
#include "glcaps.h"
#include "shaderseam.h"
#include "texture.h"
#include "localplayer.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    const int W = 1024, H = 768, FRAMES = 20;

    dynent camera;

    // A floor of 768 square with its top at 128 and four pools of 128
    // square on it, filled 64, 32, 16 and 8 high.
    void waterworld()
    {
        vaworlds::emptyworld(10);
        for(int x = 128; x < 896; x += 64) for(int y = 128; y < 896; y += 64) vaworlds::solid(x, y, 64, 64);
        const struct { int x, y, depth; } pools[] = { { 256, 256, 64 }, { 640, 256, 32 }, { 256, 640, 16 }, { 640, 640, 8 } };
        for(auto &p : pools)
            for(int x = p.x; x < p.x + 128; x += p.depth)
                for(int y = p.y; y < p.y + 128; y += p.depth) testworld::cellat(x, y, 128, p.depth).material = MAT_WATER;
        allchanged(false);
    }

    void place()
    {
        camera.o = vec(512, 40, 420);
        camera.yaw = 0;
        camera.pitch = -40;
        camera.roll = 0;
    }

    void frames()
    {
        for(int i = 0; i < FRAMES; i++)
        {
            lastmillis += 16;
            totalmillis += 16;
            place();
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            gl_drawframe(W, H);
            SDL_GL_SwapBuffers();
        }
        glFinish();
    }

    void reflections(bool on, int most)
    {
        waterreflect = waterrefract = on ? 1 : 0;
        maxreflect = most;
    }

    void benchpath(const char *path)
    {
        benchratio::report report;
        int reps = benchratio::repetitions(7);
        std::string suffix = std::string("_") + path;
        for(int most : { 1, 4 })
        {
            std::string name = "water_maxreflect" + std::to_string(most) + "_over_off" + suffix;
            report.compare(name, reps, [] { reflections(false, 1); frames(); }, [most] { reflections(true, most); frames(); },
                           most == 1 ? 3 : 9);
        }
        reflections(true, 4);
        frames();
        printf("%s: %d planes in view\n", path, rplanes);
        report.finish();
        fflush(stdout);
    }
}

int main()
{
    return glpaths::main(W, H, [](const char *path) {
        waterworld();
        camera1 = &camera;
        curfov = fov;
        benchpath(path);
        camera1 = nullptr;
    });
}
