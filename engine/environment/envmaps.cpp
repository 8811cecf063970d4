// Environment maps made from the world: at each point an environment-map
// entity marks, the six faces of a cube map are drawn, read back and
// uploaded, rendered larger than kept (and scaled down) to smooth them.
#include "cube.h"
#include "environment.h"
#include "frame.h"
#include "netclient.h"
#include "renderer.h"
#include "texture.h"

namespace
{
    // The camera's turn for each side, in the order of cubemapsides.
    void sideview(GLenum target, float &yaw, float &pitch)
    {
        switch(target)
        {
            case GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB: yaw = 270; pitch = 0; break;
            case GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB: yaw = 90; pitch = 0; break;
            case GL_TEXTURE_CUBE_MAP_POSITIVE_Y_ARB: yaw = 0; pitch = 0; break;
            case GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB: yaw = 180; pitch = 0; break;
            case GL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB: yaw = 270; pitch = 90; break;
            default: yaw = 270; pitch = -90; break;
        }
    }

    // The edge drawn, halved until it fits the window and the driver.
    int rendersize(int size, int winw, int winh)
    {
        int rsize = 1 << (size + aaenvmap);
        while(rsize > winw || rsize > winh || rsize > hwcubetexsize || (maxtexsize && rsize > maxtexsize)) rsize /= 2;
        return max(rsize, 1);
    }
}

GLuint genenvmap(const vec &o, int size, int blur)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    int rsize = rendersize(size, viewport[2], viewport[3]), texsize = min(1 << size, rsize);
    GLuint tex;
    glGenTextures(1, &tex);
    glViewport(0, 0, rsize, rsize);
    uchar *pixels = new uchar[3 * rsize * rsize], *blurred = blur ? new uchar[3 * rsize * rsize] : nullptr;
    glPixelStorei(GL_PACK_ALIGNMENT, texalign(pixels, rsize, 3));
    loopi(6)
    {
        const cubemapside &side = cubemapsides[i];
        glFrontFace((side.flipy == side.flipx) == side.swapxy ? GL_CCW : GL_CW);
        float yaw, pitch;
        sideview(side.target, yaw, pitch);
        drawcubemap(rsize, o, yaw, pitch, side);
        glReadPixels(0, 0, rsize, rsize, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        uchar *src = pixels;
        if(blur)
        {
            blurtexture(blur, 3, rsize, rsize, blurred, pixels);
            src = blurred;
        }
        createtexture(tex, texsize, texsize, src, 3, 2, GL_RGB5, side.target, rsize, rsize);
    }
    glFrontFace(GL_CW);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    delete[] pixels;
    delete[] blurred;
    clientkeepalive();
    forcecubemapload(tex);
    return tex;
}

void genenvmaps()
{
    int n = numenvmaps();
    if(!n) return;
    renderprogress(0, "generating environment maps...");
    int lastprogress = getclockmillis();
    loopi(n)
    {
        envmapview em = envmapat(i);
        setenvmaptex(i, genenvmap(em.o, em.size ? em.size : envmapsize, em.blur));
        if(renderedframe) continue;
        int millis = getclockmillis();
        if(millis - lastprogress >= 250)
        {
            renderprogress(float(i + 1) / n, "generating environment maps...", 0, true);
            lastprogress = millis;
        }
    }
}
