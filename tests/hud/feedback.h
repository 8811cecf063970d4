// What a piece of immediate-mode drawing sends down the pipeline, caught in
// GL's feedback mode instead of being drawn: every line and polygon with its
// vertices back in world coordinates (the capture's projection maps a cube
// of world space linearly onto the viewport) and their colours. Nothing is
// depth tested or culled in the capture, so hidden parts come out too.
#ifndef KORVEX_TEST_FEEDBACK_H
#define KORVEX_TEST_FEEDBACK_H

#include "cube.h"
#include "glcaps.h"

#include <vector>

namespace feedback
{
    struct vertex
    {
        vec o;
        vec color;
    };

    struct primitive
    {
        bool line;
        std::vector<vertex> v;
    };

    // World coordinates from -SPAN to SPAN on every axis are caught.
    const float SPAN = 16384;
    const int VIEWPORT = 1024;

    inline vertex readvertex(const std::vector<GLfloat> &buf, size_t &at)
    {
        vertex v;
        v.o.x = (buf[at] / VIEWPORT * 2 - 1) * SPAN;
        v.o.y = (buf[at + 1] / VIEWPORT * 2 - 1) * SPAN;
        // glOrtho's depth runs the other way: near (+SPAN) is depth 0.
        v.o.z = (1 - 2 * buf[at + 2]) * SPAN;
        v.color = vec(buf[at + 3], buf[at + 4], buf[at + 5]);
        at += 7;
        return v;
    }

    inline std::vector<primitive> parse(const std::vector<GLfloat> &buf, int n)
    {
        std::vector<primitive> out;
        for(size_t at = 0; at < size_t(n);)
        {
            int token = int(buf[at++]);
            if(token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
            {
                primitive p = { true, {} };
                p.v.push_back(readvertex(buf, at));
                p.v.push_back(readvertex(buf, at));
                out.push_back(p);
            }
            else if(token == GL_POLYGON_TOKEN)
            {
                int count = int(buf[at++]);
                primitive p = { false, {} };
                loopi(count) p.v.push_back(readvertex(buf, at));
                out.push_back(p);
            }
            else if(token == GL_PASS_THROUGH_TOKEN) at++;
            else readvertex(buf, at);
        }
        return out;
    }

    // Runs draw in feedback mode with the capture's projection, restoring
    // the matrices and the viewport afterwards.
    template<class Draw> std::vector<primitive> capture(Draw draw)
    {
        std::vector<GLfloat> buf(1 << 18);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(-SPAN, SPAN, -SPAN, SPAN, -SPAN, SPAN);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glViewport(0, 0, VIEWPORT, VIEWPORT);
        glFeedbackBuffer(GLsizei(buf.size()), GL_3D_COLOR, buf.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        int n = glRenderMode(GL_RENDER);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        return parse(buf, n);
    }

    inline std::vector<primitive> lines(const std::vector<primitive> &all)
    {
        std::vector<primitive> out;
        for(const primitive &p : all) if(p.line) out.push_back(p);
        return out;
    }
}

#endif
