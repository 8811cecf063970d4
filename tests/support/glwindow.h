// Opens the window an in-process GL test draws in, double-buffered at the
// test's size, and gives the program a scratch home directory of its own
// for everything the engine writes.
#ifndef KORVEX_TEST_GLWINDOW_H
#define KORVEX_TEST_GLWINDOW_H

#include <gtest/gtest.h>

#include "testsupport.h"
#include "cube.h"
#include "video.h"

#include "SDL.h"

inline ::testing::AssertionResult opentestwindow(int w, int h, testsupport::tempdir *&scratch)
{
    if(SDL_Init(SDL_INIT_VIDEO) != 0) return ::testing::AssertionFailure() << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    screen = SDL_SetVideoMode(w, h, 0, SDL_OPENGL);
    if(!screen) return ::testing::AssertionFailure() << SDL_GetError();
    scratch = new testsupport::tempdir;
    sethomedir(scratch->path.c_str());
    return ::testing::AssertionSuccess();
}

#endif
