// Frames of a water fixture at 1024x768 on this machine's driver (run under
// an X server: sh tests/support/xserver.sh build/bench/water_glbench), once
// on the fixed-function path and once on the GLSL path, each in a process
// of its own. The fixture is a walled court of four wide pools one behind
// the other, each a step lower than the one before (so each has a plane of
// its own), green columns on the rims between them and along the walls,
// high walls with windows and the sky above; the camera stands on a
// terrace at the court's open end, a player's eye height over it, looking
// down across the pools, which fill most of the view. The reflection and
// refraction textures are 1024 square, the size that covers the window
// (reflectsize 10). The floor of each figure is the same frame with
// reflections and refractions off, in the same run, interleaved
// repetition by repetition with the frames that render them.
//  - water_maxreflect1_over_off_<path>: one plane's textures rendered a
//    frame (its reflection and its refraction: two more views of the
//    world); goal 3.
//  - water_maxreflect4_over_off_<path>: all four planes' textures a frame;
//    goal 9.
// Drawing cheaply is told from not drawing: after each figure its setting
// draws again into fresh textures, which must then show the scene (the
// green columns' mirror images in every plane's reflection, a picture of
// many colours in its refraction); a figure whose textures stay empty is
// "inf". The draw calls per frame of each setting are printed beside.
#include "kx_lua.h"
#include "video.h"
#include "renderer.h"
#include "renderframe.h"
#include "environment.h"
#include "physics.h"
#include "glpaths.h"
#include "ratio.h"
#include "testworld.h"
#include "vaworlds.h"
#include "waterplanes.h"

#include "SDL.h"
#include "glcaps.h"
#include "shadersetup.h"
#include "texture.h"
#include "localplayer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace
{
    const int W = 1024, H = 768, FRAMES = 20;
    // The texture slots the fixture's script makes.
    enum { STONE = 1, FLOOR = 2, COLUMN = 3, WALL = 4 };
    const int POOLS = 4;
    const struct { int y0, y1, level; } pools[POOLS] = { { 128, 384, 104 }, { 416, 608, 112 }, { 640, 800, 120 }, { 832, 896, 128 } };
    const int POOLX0 = 128, POOLX1 = 896;

    dynent camera;

    void box(int x0, int y0, int z0, int x1, int y1, int z1, int grid, int tex)
    {
        for(int x = x0; x < x1; x += grid) for(int y = y0; y < y1; y += grid) for(int z = z0; z < z1; z += grid)
            vaworlds::solid(x, y, z, grid, tex);
    }

    void clear(int x0, int y0, int z0, int x1, int y1, int z1, int grid)
    {
        for(int x = x0; x < x1; x += grid) for(int y = y0; y < y1; y += grid) for(int z = z0; z < z1; z += grid)
            emptyfaces(testworld::cellat(x, y, z, grid));
    }

    void textures()
    {
        lua::engine.exec("CAPI.texturereset()\n"
                         "CAPI.texture('0', 'textures/world/stone.png')\n"
                         "CAPI.texture('0', 'textures/world/stone.png')\n"
                         "CAPI.texture('0', 'textures/world/floor.png')\n"
                         "CAPI.texture('0', '<mad:0.2/1/0.2>textures/world/stone.png')\n"
                         "CAPI.texture('0', '<mad:0.9/0.6/0.45>textures/world/stone.png')\n"
                         "CAPI.setvar('skybox', 'textures/sky/day')\n");
        lua::engine.pop(0);
    }

    // The court: a floor with its top at 128 over 64..960, sunk 64 deep
    // under each pool and filled to the pool's level; a terrace to 176 at
    // the open end; walls of 64 to 512 behind and to 384 at the sides,
    // windows in them; columns of 16 to 320 on the rims between the pools
    // and along the side walls.
    void waterworld()
    {
        vaworlds::emptyworld(10);
        textures();
        box(64, 64, 0, 960, 960, 128, 64, FLOOR);
        box(64, 64, 128, 960, 128, 176, 16, STONE);
        box(64, 896, 128, 960, 960, 512, 64, WALL);
        box(64, 128, 128, 128, 896, 384, 64, WALL);
        box(896, 128, 128, 960, 896, 384, 64, WALL);
        for(int x = 160; x < 896; x += 128) clear(x, 896, 256, x + 64, 960, 384, 64);
        for(int y = 192; y < 896; y += 128)
        {
            clear(64, y, 192, 128, y + 64, 320, 64);
            clear(896, y, 192, 960, y + 64, 320, 64);
        }
        for(const auto &p : pools)
        {
            clear(POOLX0, p.y0, 64, POOLX1, p.y1, 128, 32);
            for(int x = POOLX0; x < POOLX1; x += 8) for(int y = p.y0; y < p.y1; y += 8) for(int z = 64; z < p.level; z += 8)
                testworld::cellat(x, y, z, 8).material = MAT_WATER;
            for(int y = p.y0 + 32; y < p.y1; y += 96)
            {
                box(136, y, 128, 152, y + 16, 320, 16, COLUMN);
                box(872, y, 128, 888, y + 16, 320, 16, COLUMN);
            }
            if(p.y1 >= 896) continue;
            for(int x = POOLX0 + 32; x < POOLX1; x += 128) box(x, p.y1 + 8, 128, x + 16, p.y1 + 24, 320, 8, COLUMN);
        }
        allchanged(false);
    }

    void place()
    {
        camera.o = vec(512, 120, 176 + 18);
        camera.yaw = 0;
        camera.pitch = -20;
        camera.roll = 0;
    }

    void frames(int n = FRAMES)
    {
        for(int i = 0; i < n; i++)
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

    void setreflections(bool on, int most)
    {
        waterreflect = waterrefract = on ? 1 : 0;
        maxreflect = most;
    }

    std::vector<unsigned char> texels(uint tex, int size)
    {
        std::vector<unsigned char> rgb(size_t(size) * size * 3);
        glBindTexture(GL_TEXTURE_2D, tex);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }

    // Texels where a green column's mirror image shows.
    int greentexels(const std::vector<unsigned char> &rgb)
    {
        int n = 0;
        for(size_t i = 0; i + 2 < rgb.size(); i += 3) if(rgb[i + 1] > rgb[i] + 40 && rgb[i + 1] > rgb[i + 2] + 40) n++;
        return n;
    }

    // Colours told apart at five bits a channel.
    int colours(const std::vector<unsigned char> &rgb)
    {
        std::set<int> seen;
        for(size_t i = 0; i + 2 < rgb.size(); i += 3) seen.insert((rgb[i] >> 3) << 10 | (rgb[i + 1] >> 3) << 5 | rgb[i + 2] >> 3);
        return int(seen.size());
    }

    // The setting drawn again into fresh textures: how many of the planes
    // in view (and not hidden) got a reflection with the columns in it and a refraction of
    // more than a few colours.
    int drawnplanes(int most)
    {
        cleanreflectiontextures();
        setreflections(true, most);
        frames(2 * POOLS);
        int size = reflectionsize(), drawn = 0, inview = 0;
        loopi(MAXREFLECTIONS)
        {
            const Reflection &ref = ::reflections[i];
            if(!planeinuse(ref) || !planevisible(ref)) continue;
            inview++;
            int green = ref.tex ? greentexels(texels(ref.tex, size)) : 0, refracted = ref.refracttex ? colours(texels(ref.refracttex, size)) : 0;
            printf("plane at %d: %d texels of the columns in its reflection, %d colours in its refraction\n", ref.height, green, refracted);
            if(green >= 16 && refracted >= 16) drawn++;
        }
        return drawn == inview ? drawn : 0;
    }

    // The HUD's second statistics line holds "gl:calls(batches)".
    int drawcalls()
    {
        char line1[256], line2[256];
        totalmillis += 1000;
        statlines(line1, line2, sizeof(line1));
        frames(1);
        totalmillis += 1000;
        statlines(line1, line2, sizeof(line1));
        const char *gl = strstr(line2, "gl:");
        int calls = -1;
        if(gl) sscanf(gl, "gl:%d", &calls);
        return calls;
    }

    void benchpath(const char *path)
    {
        benchratio::report report;
        int reps = benchratio::repetitions(7);
        std::string suffix = std::string("_") + path;
        var::get("reflectsize")->set(10, true, true);
        // The slots a frame asks for load as the client's loop loads them.
        frames(1);
        dobgload(true);
        printf("%s: reflection and refraction textures of %d square\n", path, reflectionsize());
        setreflections(false, 1);
        printf("%s: %d draw calls a frame with reflections off\n", path, drawcalls());
        for(int most : { 1, 4 })
        {
            std::string name = "water_maxreflect" + std::to_string(most) + "_over_off" + suffix;
            double ratio = report.compare(name, reps, [] { setreflections(false, 1); frames(); }, [most] { setreflections(true, most); frames(); }, 0);
            setreflections(true, most);
            printf("%s: %d draw calls a frame with maxreflect %d\n", path, drawcalls(), most);
            int drawn = drawnplanes(most);
            printf("%s: maxreflect %d drew the textures of %d planes, %d in view\n", path, most, drawn, rplanes);
            report.add(name, drawn && drawn == rplanes ? ratio : INFINITY, most == 1 ? 3 : 9);
        }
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
