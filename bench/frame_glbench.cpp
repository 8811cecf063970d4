// Frames of the demo map at 1024x768 on this machine's driver (run under an
// X server: sh tests/support/xserver.sh build/bench/frame_glbench), once on
// the fixed-function path and once on the GLSL path, each in a process of
// its own. The floor is the empty frame (clear and swap) in the same run,
// interleaved repetition by repetition with the world frame.
//  - demo_fps_<path>: world frames per second, goal at least 30 (llvmpipe
//    with LP_NUM_THREADS=4, which the benchmark sets unless it is set).
//  - demo_over_empty_<path>: the world frame's time over the empty frame's;
//    its goal is the 30-frame budget (1/30 s) over the empty frame.
//  - glcalls_second_over_first_<path>: the draw calls the HUD statistics
//    count on the second of two identical frames over the first, goal 1.
// Draw calls and batches per frame, as the HUD's "gl:calls(batches)" shows
// them, are printed beside the figures.
#include "kx_lua.h"
#include "video.h"
#include "worldio.h"
#include "rendererseam.h"
#include "renderframe.h"
#include "physics.h"
#include "ratio.h"
#include "demomap.h"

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

    struct view { vec o; float yaw, pitch; };
    // Places inside the demo map's rooms, looking along them.
    const view views[] = {
        { vec(400, 320, 560), 0, 0 }, { vec(400, 600, 600), 90, -20 }, { vec(650, 500, 580), 200, -10 },
    };

    dynent camera;

    void place(const view &v)
    {
        camera.o = v.o;
        camera.yaw = v.yaw;
        camera.pitch = v.pitch;
        camera.roll = 0;
    }

    void emptyframes()
    {
        for(int i = 0; i < FRAMES; i++)
        {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            SDL_GL_SwapBuffers();
        }
        glFinish();
    }

    void worldframes()
    {
        for(int i = 0; i < FRAMES; i++)
        {
            place(views[i % 3]);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            gl_drawframe(W, H);
            SDL_GL_SwapBuffers();
        }
        glFinish();
    }

    // The HUD's second statistics line holds "gl:calls(batches)".
    void hudcalls(int &calls, int &batches)
    {
        totalmillis += 1000;
        char line1[256], line2[256];
        statlines(line1, line2, sizeof(line1));
        totalmillis += 1000;
        statlines(line1, line2, sizeof(line1));
        const char *gl = strstr(line2, "gl:");
        calls = batches = -1;
        if(gl) sscanf(gl, "gl:%d(%d)", &calls, &batches);
    }

    void benchpath(const char *path)
    {
        benchratio::report report;
        int reps = benchratio::repetitions(7);
        std::vector<double> worlds, empties;
        emptyframes();
        worldframes();
        for(int r = 0; r < reps; r++)
        {
            empties.push_back(benchratio::seconds(emptyframes));
            worlds.push_back(benchratio::seconds(worldframes));
        }
        double world = benchratio::median(worlds) / FRAMES, empty = benchratio::median(empties) / FRAMES;
        printf("%s: %.2f ms per world frame, %.2f ms per empty frame, %.1f frames per second\n", path, world * 1e3,
               empty * 1e3, 1 / world);
        std::string suffix = std::string("_") + path;
        report.summarise("demo_over_empty" + suffix, worlds, empties, 1.0 / 30 / empty);
        report.add("demo_fps" + suffix, 1 / world, 30);

        int first[2], second[2];
        place(views[0]);
        gl_drawframe(W, H);
        hudcalls(first[0], first[1]);
        gl_drawframe(W, H);
        hudcalls(second[0], second[1]);
        printf("%s: gl:%d(%d) on the first frame, gl:%d(%d) on the second\n", path, first[0], first[1], second[0], second[1]);
        report.add("glcalls_second_over_first" + suffix, first[0] > 0 ? double(second[0]) / first[0] : 0, 1);
        report.finish();
        fflush(stdout);
    }

    int runpath(bool glsl)
    {
        if(SDL_Init(SDL_INIT_VIDEO) < 0) return 1;
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        screen = SDL_SetVideoMode(W, H, 0, SDL_OPENGL);
        if(!screen) return 1;
        char dir[] = "/tmp/korvex-framebench-XXXXXX";
        std::string home = mkdtemp(dir);
        sethomedir(home.c_str());
        useshaders = glsl ? 1 : 0;
        gl_checkextensions();
        gl_init(W, H, 0, 0, 0);
        notexture = textureload("data/textures/core/notexture.png");
        lua::engine.create();
        loadshaders();
        const char *path = renderpath == R_GLSLANG ? "glsl" : "fixedfunction";
        if(glsl && renderpath != R_GLSLANG) printf("no GLSL path on this driver\n");
        else if(!loaddemomap()) printf("the demo map did not load\n");
        else
        {
            camera1 = &camera;
            curfov = fov;
            benchpath(path);
            camera1 = nullptr;
        }
        std::string cmd = "rm -rf '" + home + "'";
        if(system(cmd.c_str())) {}
        return 0;
    }
}

int main()
{
    setenv("LP_NUM_THREADS", "4", 0);
    // Each path in a process of its own: the path is chosen once per GL start.
    for(bool glsl : { false, true })
    {
        fflush(stdout);
        pid_t pid = fork();
        if(pid == 0) _exit(runpath(glsl));
        int status = 0;
        if(pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status)) return 1;
    }
    return 0;
}
