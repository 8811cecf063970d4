// The window the shader and slot tests draw in, on the render path that
// KORVEX_SHADERPATH names ("0" the driver's choice, "1" GLSL), with the
// script state and the standard shader set loaded as the client does.
#ifndef KORVEX_TEST_SHADERENV_H
#define KORVEX_TEST_SHADERENV_H

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "testsupport.h"

namespace shaderenv
{
    enum { WIDTH = 64, HEIGHT = 64 };

    // What the capability detection and the shader load printed.
    const std::string &startlog();
    const std::string &home();
    bool glslpath();

    // An image file of one colour in the scratch home, named below data/.
    std::string solidimage(const std::string &name, int w, int h, unsigned char r, unsigned char g, unsigned char b);
    // The frame's texel at (x, y), top row first, as RGB.
    std::vector<unsigned char> pixel(int x, int y);
    void clearframe();
    // One frame of the world through the client's own frame, on a cleared
    // screen at the current field of view, leaving no GL error behind.
    void drawframe(int w = WIDTH, int h = HEIGHT);
    // Identity matrices, no depth test: a quad from -1 to 1 covers the window.
    void fullscreen();
    // Console text since the last clear.
    std::string console();
    void clearconsole();
}

#endif
