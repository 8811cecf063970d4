// The GL state the frame's passes may change, read in one go so that a
// test can tell what a pass left different: capabilities, masks, depth and
// blend functions, polygon mode, matrices, the active unit, the bound
// buffers and framebuffer, and the viewport.
#ifndef KORVEX_TEST_GLSTATE_H
#define KORVEX_TEST_GLSTATE_H

#include <gtest/gtest.h>

#include "glcaps.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace glstate
{
    struct state
    {
        std::vector<std::pair<std::string, std::vector<float>>> values;

        void flag(const char *name, GLenum cap) { values.push_back({ name, { float(glIsEnabled(cap)) } }); }
        void floats(const char *name, GLenum what, int n)
        {
            std::vector<float> v(16);
            glGetFloatv(what, v.data());
            v.resize(n);
            values.push_back({ name, v });
        }

        static state read()
        {
            state s;
            s.flag("blend", GL_BLEND);
            s.flag("cull face", GL_CULL_FACE);
            s.flag("depth test", GL_DEPTH_TEST);
            s.flag("fog", GL_FOG);
            s.flag("texture 2d", GL_TEXTURE_2D);
            s.flag("cube map", GL_TEXTURE_CUBE_MAP);
            s.flag("rectangle texture", GL_TEXTURE_RECTANGLE_ARB);
            s.flag("scissor test", GL_SCISSOR_TEST);
            s.flag("polygon offset line", GL_POLYGON_OFFSET_LINE);
            s.flag("vertex array", GL_VERTEX_ARRAY);
            s.flag("colour array", GL_COLOR_ARRAY);
            s.flag("texcoord array", GL_TEXTURE_COORD_ARRAY);
            s.floats("depth writes", GL_DEPTH_WRITEMASK, 1);
            s.floats("colour writes", GL_COLOR_WRITEMASK, 4);
            s.floats("depth func", GL_DEPTH_FUNC, 1);
            s.floats("depth range", GL_DEPTH_RANGE, 2);
            s.floats("blend src", GL_BLEND_SRC, 1);
            s.floats("blend dst", GL_BLEND_DST, 1);
            s.floats("polygon mode", GL_POLYGON_MODE, 2);
            s.floats("matrix mode", GL_MATRIX_MODE, 1);
            s.floats("modelview", GL_MODELVIEW_MATRIX, 16);
            s.floats("active texture", GL_ACTIVE_TEXTURE_ARB, 1);
            s.floats("array buffer", GL_ARRAY_BUFFER_BINDING_ARB, 1);
            s.floats("element buffer", GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB, 1);
            s.floats("framebuffer", GL_FRAMEBUFFER_BINDING_EXT, 1);
            s.floats("viewport", GL_VIEWPORT, 4);
            return s;
        }
    };

    // The frame's state where the world's passes run.
    inline void worldframe()
    {
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_FOG);
        glDepthFunc(GL_LESS);
    }

    // Runs each pass between two readings and names every value it left
    // changed, and any GL error it raised.
    struct pass { const char *name; std::function<void()> run; };
    template<size_t N> void expectunchanged(const pass (&passes)[N])
    {
        for(const pass &p : passes)
        {
            state before = state::read();
            p.run();
            state after = state::read();
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << p.name;
            for(size_t i = 0; i < before.values.size(); i++)
                EXPECT_EQ(before.values[i].second, after.values[i].second) << p.name << " changed " << before.values[i].first;
        }
    }
}

#endif
