// Motion blur: the previous frames, kept in a screen-sized texture, laid
// over the new frame at an opacity that falls with the time since they were
// taken, and the screen copied back into the texture every few
// milliseconds.
#include "effectpasses.h"
#include "frame.h"
#include "gamehooks.h"
#include "glcaps.h"
#include "rendertarget.h"
#include "shader.h"
#include "texture.h"
#include "video.h"

#include "SDL.h"

#include <cmath>

// Each call lays the kept image over the new frame and, once the interval has passed, copies that
// blended result back, so older frames linger with ever less weight. A lastmotion of 0 means there
// is no image to show, and resizing, pausing and cleaning up all return to it.
VARFP(motionblur, 0, 0, 1, { if(!motionblur) cleanupmotionblur(); });
VARP(motionblurmillis, 1, 5, 1000);
FVARP(motionblurscale, 0, 0.5f, 1);

namespace
{
    GLuint motiontex = 0;
    int motionw = 0, motionh = 0, lastmotion = 0;

    // A fresh texture of the screen's size holds no image yet.
    void fitmotiontex()
    {
        if(motiontex && motionw == screen->w && motionh == screen->h) return;
        if(!motiontex) glGenTextures(1, &motiontex);
        motionw = screen->w;
        motionh = screen->h;
        lastmotion = 0;
        createtexture(motiontex, motionw, motionh, nullptr, 3, 0, GL_RGB, GL_TEXTURE_RECTANGLE_ARB);
    }

    void drawprevious(float alpha)
    {
        // With identity matrices the corners at -1 and 1 cover the whole screen.
        identitymatrices identity;
        bool wastexture2d = glIsEnabled(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_TEXTURE_RECTANGLE_ARB);
        if(rectshader) rectshader->set();
        GLint blendsrc, blenddst;
        glGetIntegerv(GL_BLEND_SRC, &blendsrc);
        glGetIntegerv(GL_BLEND_DST, &blenddst);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, motiontex);
        glColor4f(1, 1, 1, alpha);
        glBegin(GL_TRIANGLE_STRIP);
        glTexCoord2f(0, 0); glVertex2f(-1, -1);
        // Rectangle textures take coordinates in texels, hence the width and height instead of 1.
        glTexCoord2f(motionw, 0); glVertex2f(1, -1);
        glTexCoord2f(0, motionh); glVertex2f(-1, 1);
        glTexCoord2f(motionw, motionh); glVertex2f(1, 1);
        glEnd();
        glColor4f(1, 1, 1, 1);
        glDisable(GL_BLEND);
        glBlendFunc(blendsrc, blenddst);
        glDisable(GL_TEXTURE_RECTANGLE_ARB);
        if(wastexture2d) glEnable(GL_TEXTURE_2D);
        if(defaultshader) defaultshader->set();
    }
}

void addmotionblur()
{
    if(!motionblur || !hasTR || !screen || max(screen->w, screen->h) > hwtexsize) return;
    if(paused || game::ispaused())
    {
        // Forgetting the image keeps a frame from before the pause from showing through
        // afterwards.
        lastmotion = 0;
        return;
    }
    fitmotiontex();
    // With scale 0.5 and an interval of 5, an image 10 ms old gets 0.5 squared, 0.25. The exponent
    // is at least 1, so a younger one gets 0.5 and no more.
    float alpha = lastmotion ? powf(motionblurscale, max(float(lastmillis - lastmotion) / motionblurmillis, 1.0f)) : 0;
    drawprevious(alpha);
    if(lastmillis - lastmotion >= motionblurmillis)
    {
        // Rounding down keeps copies on a steady beat: with an interval of 5, a copy at 1003
        // counts as 1000 and the next is due at 1005.
        lastmotion = lastmillis - lastmillis % motionblurmillis;
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, motiontex);
        glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, screen->w, screen->h);
    }
}

void cleanupmotionblur()
{
    if(motiontex) glDeleteTextures(1, &motiontex);
    motiontex = 0;
    motionw = motionh = lastmotion = 0;
}
