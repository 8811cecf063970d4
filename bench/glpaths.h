// How the GL benchmarks start: a window of their size on this machine's
// driver, a home of their own, the engine's shaders, and the benchmark run
// once on the fixed-function path and once on the GLSL path, each in a
// process of its own (the path is chosen once per GL start).
#ifndef KORVEX_BENCH_GLPATHS_H
#define KORVEX_BENCH_GLPATHS_H

#include "cube.h"
#include "kx_lua.h"
#include "video.h"
#include "glcaps.h"
#include "shadersetup.h"
#include "texture.h"

#include "SDL.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace glpaths
{
    // A place to look from, and the camera put there.
    struct view { vec o; float yaw, pitch; };

    inline void place(dynent &camera, const view &v)
    {
        camera.o = v.o;
        camera.yaw = v.yaw;
        camera.pitch = v.pitch;
        camera.roll = 0;
    }

    // The benchmark gets the path's name ("fixedfunction" or "glsl").
    typedef std::function<void(const char *path)> bench;

    inline int runpath(bool glsl, int w, int h, const bench &run)
    {
        if(SDL_Init(SDL_INIT_VIDEO) < 0) return 1;
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        screen = SDL_SetVideoMode(w, h, 0, SDL_OPENGL);
        if(!screen) return 1;
        char dir[] = "/tmp/korvex-glbench-XXXXXX";
        std::string home = mkdtemp(dir);
        sethomedir(home.c_str());
        useshaders = glsl ? 1 : 0;
        gl_checkextensions();
        gl_init(w, h, 0, 0, 0);
        notexture = textureload("data/textures/core/notexture.png");
        lua::engine.create();
        loadshaders();
        if(glsl && renderpath != R_GLSLANG) printf("no GLSL path on this driver\n");
        else run(renderpath == R_GLSLANG ? "glsl" : "fixedfunction");
        std::string cmd = "rm -rf '" + home + "'";
        if(system(cmd.c_str())) {}
        return 0;
    }

    // llvmpipe with LP_NUM_THREADS=4 unless it is set.
    inline int main(int w, int h, const bench &run)
    {
        setenv("LP_NUM_THREADS", "4", 0);
        for(bool glsl : { false, true })
        {
            fflush(stdout);
            pid_t pid = fork();
            if(pid == 0) _exit(runpath(glsl, w, h, run));
            int status = 0;
            if(pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status)) return 1;
        }
        return 0;
    }
}

#endif
