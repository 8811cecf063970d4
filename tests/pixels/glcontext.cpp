/*
 * Opens one window and GL context for the whole test program and gives the tests their drawing
 * helpers. A googletest environment, registered during static initialisation, sets up the window,
 * the scratch home and the placeholder texture before the first test and takes them down after the
 * last. A test typically calls clearframe and begin2d, draws, and then compares what readframe
 * returns.
 */
#include "glcontext.h"
#include "glwindow.h"
#include "stdoutcapture.h"
#include "rendertext.h"
#include "texture.h"
#include "video.h"

#include "SDL.h"

#include <cstdio>
#include <unistd.h>

namespace glcontext
{
    // Null until the environment's SetUp has run and deleted in its TearDown, so home() may be
    // called only in between.
    static testsupport::tempdir *scratch = nullptr;
    static std::string detected;

    const std::string &home() { return scratch->path; }
    const std::string &detection() { return detected; }

    static void detect()
    {
        gl_checkextensions();
        gl_init(WIDTH, HEIGHT, 0, 0, 0);
    }

    struct environment : ::testing::Environment
    {
        void SetUp() override
        {
            ASSERT_TRUE(opentestwindow(WIDTH, HEIGHT, scratch));
            detected = capturestdout(detect);
            notexture = textureload("data/textures/core/notexture.png");
            ASSERT_NE(notexture, nullptr);
        }

        void TearDown() override
        {
            // Textures are released while the GL context still exists, before SDL_Quit ends it.
            cleanuptextures();
            SDL_Quit();
            screen = nullptr;
            delete scratch;
        }
    };

    // googletest takes ownership of the environment and deletes it itself.
    static ::testing::Environment *const env = ::testing::AddGlobalTestEnvironment(new environment);

    void plaintexturesettings()
    {
        maxtexsize = 0;
        texreduce = 0;
        usenp2 = 0;
        texcompress = 1 << 10;
        hwmipmap = 0;
        sethomedir(scratch->path.c_str());
    }

    void solidfont(const char *name, int first, int last)
    {
        std::string tex = home() + "/solid.png";
        // The image is made once and shared by later fonts.
        if(!testsupport::fileexists(tex)) pixeltest::makeimage(tex, 16, 16, "rgba", std::vector<unsigned char>(16 * 16 * 4, 255));
        newfont(name, "solid.png", 10, 12);
        char offset[2] = { char(first), 0 };
        fontoffset(offset);
        // Widths cycle through 5, 6 and 7: '!' is 33 and gets 5, '"' is 34 and gets 6.
        for(int c = first; c <= last; c++) fontchar(0, 0, 5 + c % 3, 0);
    }

    std::vector<unsigned char> readframe()
    {
        std::vector<unsigned char> rows(WIDTH * HEIGHT * 3), frame(WIDTH * HEIGHT * 3);
        // Rows must be packed without padding to fit the buffer; the default alignment of 4 would
        // pad a width such as 641.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
        // GL delivers the bottom row first, so frame row 0 comes from row 479.
        for(int y = 0; y < HEIGHT; y++) memcpy(&frame[y * WIDTH * 3], &rows[(HEIGHT - 1 - y) * WIDTH * 3], WIDTH * 3);
        return frame;
    }

    void clearframe()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    void begin2d()
    {
        glViewport(0, 0, WIDTH, HEIGHT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom and top are swapped to make y run downwards.
        glOrtho(0, WIDTH, HEIGHT, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
    }
}
