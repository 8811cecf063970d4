/*
 * Sets up the one window, GL state, Lua engine and shader set that all shader tests of the process
 * share, and offers them helpers to write images, draw and read pixels back. The environment
 * registers itself while statics are initialised, and googletest runs its SetUp before the first
 * test and its TearDown after the last. What start-up printed is kept in a log for the tests to
 * examine.
 */
#include "shaderenv.h"
#include "glwindow.h"
#include "scriptrun.h"
#include "video.h"
#include "console.h"
#include "renderer.h"
#include "renderframe.h"
#include "physics.h"

#include "SDL.h"
#include "glcaps.h"
#include "shadersetup.h"
#include "texture.h"
#include "vslot.h"
#include "kx_lua.h"

#include <cstdlib>

namespace shaderenv
{
    static testsupport::tempdir *scratch = nullptr;
    static std::string log;

    const std::string &startlog() { return log; }
    // Valid only between SetUp and TearDown of the environment, which create and delete the
    // directory.
    const std::string &home() { return scratch->path; }
    bool glslpath() { return renderpath == R_GLSLANG; }

    static void start()
    {
        const char *wanted = getenv("KORVEX_SHADERPATH");
        // Only the value 1 forces useshaders to 1; an unset variable or another number gives -1.
        useshaders = wanted && atoi(wanted) == 1 ? 1 : -1;
        gl_checkextensions();
        gl_init(WIDTH, HEIGHT, 0, 0, 0);
        notexture = textureload("data/textures/core/notexture.png");
        lua::engine.create();
        loadshaders();
    }

    struct environment : ::testing::Environment
    {
        void SetUp() override
        {
            ASSERT_TRUE(opentestwindow(WIDTH, HEIGHT, scratch));
            log = capturestdout(start);
            ASSERT_NE(notexture, nullptr);
            // Console lines are added after the captured standard output, so a message is found
            // whichever way it was reported.
            loopv(conlines) log += std::string(conlines[i].line) + "\n";
        }

        void TearDown() override
        {
            clearconsole();
            clearslots();
            cleanupshaders();
            cleanuptextures();
            lua::engine.destroy();
            // SDL stays up until the process ends: quitting it unloads the
            // GL driver, and what the driver's shader compiler keeps could
            // then no longer be told apart from the engine's own leaks.
            screen = nullptr;
            delete scratch;
        }
    };

    // Googletest takes ownership of the environment and deletes it.
    static ::testing::Environment *const env = ::testing::AddGlobalTestEnvironment(new environment);

    // The returned name lacks the data/ prefix, as texture names are given relative to that
    // directory.
    std::string solidimage(const std::string &name, int w, int h, unsigned char r, unsigned char g, unsigned char b)
    {
        testsupport::shell("mkdir -p '" + scratch->file("data/test") + "'");
        ImageData image(w, h, 3);
        loopi(w * h)
        {
            image.data[3 * i] = r;
            image.data[3 * i + 1] = g;
            image.data[3 * i + 2] = b;
        }
        std::string file = "data/test/" + name;
        EXPECT_TRUE(savepng(file.c_str(), image));
        return "test/" + name;
    }

    std::vector<unsigned char> pixel(int x, int y)
    {
        std::vector<unsigned char> rgb(3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Here y counts from the top while GL counts rows from the bottom, so y = 0 reads row
        // HEIGHT - 1.
        glReadPixels(x, HEIGHT - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }

    void clearframe()
    {
        glViewport(0, 0, WIDTH, HEIGHT);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    void drawframe(int w, int h)
    {
        clearframe();
        curfov = fov;
        gl_drawframe(w, h);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    void fullscreen()
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
    }

    std::string console()
    {
        std::string all;
        loopv(conlines) all += std::string(conlines[i].line) + "\n";
        return all;
    }

    void clearconsole() { ::clearconsole(); }
}
