// Shader loading and slot loading on the driver of this machine (run under
// an X server: sh tests/support/xserver.sh build/bench/shaders_glbench).
//  - loadshaders on the GLSL path against a bare loop that compiles and
//    links the very same final sources: goal at most 1.5 times the bare loop.
//  - 100 texture slots of 512x512 PNG images loaded through the background
//    queue against loading them directly: goal at most 1.1 times direct.
// Repetitions of the measured work and its floor are interleaved; each line
// gives the median ratio and the spread (the lowest and highest ratio).
#include "kx_lua.h"
#include "video.h"

#include "SDL.h"
#include "glcaps.h"
#include "shader.h"
#include "shadersetup.h"
#include "texture.h"
#include "vslot.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    const int REPETITIONS = 7, NUMSLOTS = 100, IMAGESIZE = 512;

    double seconds(void (*f)())
    {
        glFinish();
        auto start = std::chrono::steady_clock::now();
        f();
        glFinish();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void report(const char *name, std::vector<double> ratios, double goal)
    {
        std::sort(ratios.begin(), ratios.end());
        printf("ratio %s %.3f goal %.2f (spread %.3f..%.3f over %d)\n", name, ratios[ratios.size() / 2], goal,
               ratios.front(), ratios.back(), int(ratios.size()));
    }

    // The final sources of every compiled shader, as the bare loop gets them.
    struct sources { std::string vs, ps; };
    std::vector<sources> compiled;

    void collect(Shader &s)
    {
        if(!s.program) return;
        Shader *vsrc = s.vsstr ? &s : s.reusevs;
        Shader *psrc = s.psstr ? &s : s.reuseps;
        if(!vsrc || !psrc || !vsrc->vsstr || !psrc->psstr) return;
        sources src;
        src.vs = vsrc->vsstr;
        src.ps = psrc->psstr;
        compiled.push_back(src);
    }

    void collectsources()
    {
        compiled.clear();
        enumerate(shaders, Shader, s, collect(s));
    }

    GLhandleARB compilestage(GLenum type, const std::string &src)
    {
        GLhandleARB obj = glCreateShaderObject_(type);
        const char *text = src.c_str();
        glShaderSource_(obj, 1, &text, nullptr);
        glCompileShader_(obj);
        return obj;
    }

    void bareloop()
    {
        for(const sources &s : compiled)
        {
            GLhandleARB vs = compilestage(GL_VERTEX_SHADER_ARB, s.vs), ps = compilestage(GL_FRAGMENT_SHADER_ARB, s.ps);
            GLhandleARB prog = glCreateProgramObject_();
            glAttachObject_(prog, vs);
            glAttachObject_(prog, ps);
            glLinkProgram_(prog);
            GLint linked = 0;
            glGetObjectParameteriv_(prog, GL_OBJECT_LINK_STATUS_ARB, &linked);
            glDeleteObject_(prog);
            glDeleteObject_(vs);
            glDeleteObject_(ps);
        }
    }

    void reload()
    {
        cleanupshaders();
        reloadshaders();
    }

    void benchshaders()
    {
        if(renderpath != R_GLSLANG)
        {
            printf("shaders: no GLSL path on this driver\n");
            return;
        }
        collectsources();
        std::vector<double> ratios;
        for(int i = 0; i < REPETITIONS; i++)
        {
            double load = seconds(reload), bare = seconds(bareloop);
            ratios.push_back(load / bare);
        }
        printf("programs built by loadshaders: %d\n", countshaderprograms());
        report("loadshaders", ratios, 1.5);
    }

    std::string imagename(int i) { return "bench/slot" + std::to_string(i) + ".png"; }

    void makeimages()
    {
        ImageData image(IMAGESIZE, IMAGESIZE, 3);
        for(int i = 0; i < NUMSLOTS; i++)
        {
            loopj(IMAGESIZE * IMAGESIZE * 3) image.data[j] = uchar((j * 7 + i * 13) ^ (j >> 9));
            std::string file = "data/" + imagename(i);
            if(!savepng(file.c_str(), image)) abort();
        }
    }

    // Slots defined afresh, their textures forgotten, so every round loads.
    void defineslots()
    {
        var::overridevars = true;
        texturereset(0);
        var::overridevars = false;
        for(int i = 0; i < NUMSLOTS; i++) texture("0", imagename(i).c_str());
        vector<Texture *> loaded;
        enumerate(textures, Texture, t, if(t.name && strstr(t.name, "slot")) loaded.add(&t));
        loopv(loaded)
        {
            loaded[i]->type |= Texture::TRANSIENT;
            cleanuptexture(loaded[i]);
        }
    }

    void directload() { for(int i = 0; i < NUMSLOTS; i++) lookupvslot(i, true); }

    void queuedload()
    {
        for(int i = 0; i < NUMSLOTS; i++) lookupslot(i, true);
        dobgload(true);
    }

    void benchslots()
    {
        makeimages();
        std::vector<double> ratios;
        for(int i = 0; i < REPETITIONS; i++)
        {
            defineslots();
            double direct = seconds(directload);
            defineslots();
            double queued = seconds(queuedload);
            ratios.push_back(queued / direct);
        }
        report("bgload", ratios, 1.1);
    }
}

int main()
{
    // Compiled programs must not come from the driver's disk cache.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    if(SDL_Init(SDL_INIT_VIDEO) < 0) return 1;
    screen = SDL_SetVideoMode(320, 240, 0, SDL_OPENGL);
    if(!screen) return 1;
    char dir[] = "/tmp/korvex-shaderbench-XXXXXX";
    std::string home = mkdtemp(dir);
    sethomedir(home.c_str());
    useshaders = 1;
    gl_checkextensions();
    gl_init(320, 240, 0, 0, 0);
    notexture = textureload("data/textures/core/notexture.png");
    lua::engine.create();
    loadshaders();
    benchshaders();
    benchslots();
    clearslots();
    cleanupshaders();
    cleanuptextures();
    SDL_Quit();
    std::string cmd = "rm -rf '" + home + "'";
    if(system(cmd.c_str())) {}
    return 0;
}
