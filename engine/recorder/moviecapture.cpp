// Reading the window into a movie frame on the main thread. Where the
// driver has framebuffers and rectangle textures, the picture is scaled
// down on the graphics card (halving passes, the first one a blit when
// asked for) and, on the shader path, turned into the Y, U and V planes
// there too, so only the movie's own bytes come back; otherwise the whole
// window is read and the encoder scales it. Also the recording indicator.
#include "movie.h"
#include "movieavi.h"
#include "movievars.h"
#include "recorder.h"
#include "glcaps.h"
#include "rendertext.h"
#include "shader.h"
#include "texture.h"
#include "vaneeds.h"
#include "video.h"

#include "SDL.h"

namespace recorder
{
    // The two scale textures take turns: a pass reads scaletex[0], draws into scaletex[1] and then
    // swaps the names, so the newest picture is in scaletex[0].
    static GLuint scalefb = 0, scaletex[2] = { 0, 0 }, encodefb = 0, encoderb = 0;
    static uint scalew = 0, scaleh = 0;
    static Shader *moviergb = nullptr, *movieyuv = nullptr, *moviey = nullptr, *movieu = nullptr, *moviev = nullptr;

    // Null results are allowed for: readbuffer asks for planes only when all three plane shaders
    // are there, and without movieyuv the last halving pass stays RGB.
    void findmovieshaders()
    {
        moviergb = useshaderbyname("moviergb");
        movieyuv = useshaderbyname("movieyuv");
        moviey = useshaderbyname("moviey");
        movieu = useshaderbyname("movieu");
        moviev = useshaderbyname("moviev");
    }

    // Names and sizes go back to 0 because the make functions test them to decide whether to
    // build; the next scaled frame then makes everything anew.
    void cleanup()
    {
        if(scalefb) { glDeleteFramebuffers_(1, &scalefb); scalefb = 0; }
        if(scaletex[0] || scaletex[1]) glDeleteTextures(2, scaletex);
        scaletex[0] = scaletex[1] = 0;
        scalew = scaleh = 0;
        if(encodefb) { glDeleteFramebuffers_(1, &encodefb); encodefb = 0; }
        if(encoderb) { glDeleteRenderbuffers_(1, &encoderb); encoderb = 0; }
    }

    // Four bytes a pixel is the most that any format here needs; finished I420 fills only 1.5 of
    // them. A change of size discards the old pixels.
    static void resizebuffer(videobuffer &m, uint w, uint h)
    {
        if(m.w == w && m.h == h) return;
        delete[] m.video;
        m.video = new uchar[size_t(w) * h * 4];
        m.w = w;
        m.h = h;
    }

    static void readpixels(int x, int y, int w, int h, uchar *dest)
    {
        // Rows must follow one another without padding, since the planes and the encoder's
        // conversions step by exactly the row's own bytes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, dest);
    }

    // Both textures get the same size because downscale swaps them. They are as large as the first
    // picture copied in; later passes use only a corner of them.
    static void makescaletextures(uint w, uint h)
    {
        if(w == scalew && h == scaleh) return;
        if(!scaletex[0]) glGenTextures(2, scaletex);
        loopi(2) createtexture(scaletex[i], w, h, nullptr, 3, 1, GL_RGB, GL_TEXTURE_RECTANGLE_ARB);
        scalew = w;
        scaleh = h;
    }

    // An RGBA pixel carries four plane bytes, so Y is w / 4 pixels wide and the half-width chroma
    // planes, stacked beside it, w / 8: together w * 3 / 8. For 640 x 480 that is 240 x 480
    // pixels, or 460800 bytes, exactly one I420 frame.
    static void makeencodebuffer(uint w, uint h)
    {
        if(encodefb) return;
        glGenFramebuffers_(1, &encodefb);
        glGenRenderbuffers_(1, &encoderb);
        glBindRenderbuffer_(GL_RENDERBUFFER_EXT, encoderb);
        glRenderbufferStorage_(GL_RENDERBUFFER_EXT, GL_RGBA, w * 3 / 8, h);
        glBindRenderbuffer_(GL_RENDERBUFFER_EXT, 0);
        glBindFramebuffer_(GL_FRAMEBUFFER_EXT, encodefb);
        glFramebufferRenderbuffer_(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, encoderb);
        glBindFramebuffer_(GL_FRAMEBUFFER_EXT, 0);
    }

    static void attachscale(int tex)
    {
        glBindFramebuffer_(GL_FRAMEBUFFER_EXT, scalefb);
        glFramebufferTexture2D_(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, scaletex[tex], 0);
    }

    // The window into scale texture 0 at tw x th: a filtered blit when
    // smaller, else a copy.
    static void copywindow(uint tw, uint th)
    {
        if(tw < uint(screen->w) || th < uint(screen->h))
        {
            attachscale(0);
            // attachscale bound the scale framebuffer for both reading and drawing; reading must
            // go back to the window or the blit would copy the texture onto itself.
            glBindFramebuffer_(GL_READ_FRAMEBUFFER_EXT, 0);
            glBlitFramebuffer_(0, 0, screen->w, screen->h, 0, 0, tw, th, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            glBindFramebuffer_(GL_FRAMEBUFFER_EXT, 0);
            return;
        }
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, scaletex[0]);
        glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, tw, th);
    }

    // Texture coordinates in pixels over the rectangle x0..x1, y0..y1 of a
    // projection with y down.
    static void texturedquad(float x0, float y0, float x1, float y1, float tw, float th)
    {
        glBegin(GL_TRIANGLE_STRIP);
        glTexCoord2f(0, 0); glVertex2f(x0, y0);
        glTexCoord2f(tw, 0); glVertex2f(x1, y0);
        glTexCoord2f(0, th); glVertex2f(x0, y1);
        glTexCoord2f(tw, th); glVertex2f(x1, y1);
        glEnd();
    }

    // One unit is one pixel and y runs up, so the halving passes keep the rows bottom-up as the
    // window has them.
    static void pixelprojection(uint w, uint h)
    {
        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, w, 0, h, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // Without the shader path, or with a shader that is missing or has no detailshader, the
    // current state stays and the quad is drawn with that.
    static void setpass(Shader *s)
    {
        if(shaderpath() && s && s->detailshader) s->set();
    }

    // Halves scale texture 0 into texture 1 until the movie size is
    // reached; the last pass makes Y, U, V bytes when asked to.
    static void downscale(videobuffer &m, uint &tw, uint &th, uint w, uint h, bool yuvlast)
    {
        while(tw > w || th > h)
        {
            // Each side halves on its own but stops at the movie size. From 1920 x 1080 to 640 x
            // 360 the passes give 960 x 540, then 640 x 360, as half of 960 would be below 640. If
            // the picture already has the movie size no pass runs, and the format stays VID_RGB.
            uint nw = max(tw / 2, w), nh = max(th / 2, h);
            bool last = nw == w && nh == h;
            attachscale(1);
            pixelprojection(nw, nh);
            if(last && yuvlast && movieyuv)
            {
                setpass(movieyuv);
                m.format = VID_YUV;
            }
            else setpass(moviergb);
            glBindTexture(GL_TEXTURE_RECTANGLE_ARB, scaletex[0]);
            texturedquad(0, 0, nw, nh, tw, th);
            // The next pass, and whoever reads the result, expects the picture in texture 0;
            // attachscale(1) then has to attach again, as the name behind index 1 has changed.
            swap(scaletex[0], scaletex[1]);
            tw = nw;
            th = nh;
        }
    }

    // The three planes drawn into the encode buffer and read back in turn.
    static void encodeplanes(videobuffer &m, uint w, uint h)
    {
        glBindFramebuffer_(GL_FRAMEBUFFER_EXT, encodefb);
        glViewport(0, 0, w * 3 / 8, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Here y runs down, which flips the picture: glReadPixels starts at the lowest row, and
        // that now holds the top of the picture, so the planes come out top-down as I420 wants
        // them.
        glOrtho(0, w * 3 / 8, h, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, scaletex[0]);
        setpass(moviey);
        texturedquad(0, 0, w / 4, h, w, h);
        setpass(moviev);
        texturedquad(w / 4, 0, w * 3 / 8, h / 2, w, h);
        setpass(movieu);
        texturedquad(w / 4, h / 2, w * 3 / 8, h, w, h);
        readpixels(0, 0, w / 4, h, m.video);
        // U was drawn at the larger y and so lies in the lower rows of the buffer. It goes right
        // after Y, and V after U: for 640 x 480 at offsets 307200 and 384000.
        readpixels(w / 4, 0, w / 8, h / 2, m.video + w * h);
        readpixels(w / 4, h / 2, w / 8, h / 2, m.video + w * h * 5 / 4);
        m.format = VID_YUV420;
    }

    static void readscaled(videobuffer &m, uint w, uint h, bool accelyuv)
    {
        uint tw = screen->w, th = screen->h;
        // The blit does the first halving, never below the movie size: a 1280 x 720 window for an
        // 854 x 480 movie goes straight to 854 x 480.
        if(hasFBB && movieaccelblit)
        {
            tw = max(tw / 2, w);
            th = max(th / 2, h);
        }
        makescaletextures(tw, th);
        if(!scalefb) glGenFramebuffers_(1, &scalefb);
        // Comes before copywindow because making the buffer binds framebuffers and ends with the
        // window bound, which the plain copy reads from.
        if(accelyuv) makeencodebuffer(w, h);
        copywindow(tw, th);
        glPushAttrib(GL_VIEWPORT_BIT | GL_ENABLE_BIT);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_TEXTURE_RECTANGLE_ARB);
        glColor3f(1, 1, 1);
        downscale(m, tw, th, w, h, !accelyuv && shaderpath());
        if(accelyuv) encodeplanes(m, w, h);
        else
        {
            // When no pass ran, copywindow has left the window bound, so the texture must be
            // attached and bound here before reading.
            attachscale(0);
            readpixels(0, 0, w, h, m.video);
        }
        glBindFramebuffer_(GL_FRAMEBUFFER_EXT, 0);
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
        // The attribute stack does not bring back the shader that the passes set.
        if(shaderpath() && defaultshader) defaultshader->set();
    }

    void readbuffer(videobuffer &m, uint frame, uint w, uint h)
    {
        uint ww = screen->w, wh = screen->h;
        // The width must divide by 8 because a chroma row is read as w / 8 whole pixels of four
        // bytes.
        bool accelyuv = movieaccelyuv && shaderpath() && !(w % 8) && moviey && movieu && moviev;
        // The card can only shrink here, so a movie larger than the window on either side is left
        // to the encoder. At equal size the detour pays only if it also makes the planes.
        bool usefbo = movieaccel && hasFBO && hasTR && w <= ww && h <= wh && (accelyuv || w < ww || h < wh);
        resizebuffer(m, usefbo ? w : ww, usefbo ? h : wh);
        // The starting value; downscale or encodeplanes changes it when a pass really produced Y,
        // U and V, so it has to be set before readscaled.
        m.format = VID_RGB;
        m.frame = frame;
        if(usefbo) readscaled(m, w, h, accelyuv);
        else readpixels(0, 0, ww, wh, m.video);
    }

    // "recorded 1.2MB 98%" in the window's corner, at a third of the text
    // size.
    void drawindicator(double bytes, float quality)
    {
        if(!curfont) return;
        int w = screen->w, h = screen->h;
        gettextres(w, h);
        int fh = curfont->defaulth;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Three units to a pixel make the text a third of its size, so positions below are in
        // tripled window coordinates with y down.
        glOrtho(0, 3 * w, 3 * h, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        if(defaultshader) defaultshader->set();
        const char *unit = "KB";
        double scale = 1e3;
        if(bytes >= 1e9) { unit = "GB"; scale = 1e9; }
        else if(bytes >= 1e6) { unit = "MB"; scale = 1e6; }
        // Units are decimal: 1234567 bytes show as 1.2MB, 500 bytes as 0.5KB. The percentage is
        // cut, not rounded, so 0.999 shows as 99%.
        defformatstring(text)("recorded %.1f%s %d%%", bytes / scale, unit, int(quality * 100));
        draw_text(text, 3 * w - 10 * fh, 3 * h - fh - fh * 3 / 2);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
    }
}
