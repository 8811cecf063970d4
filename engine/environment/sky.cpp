// The sky: up to four boxes (stars, sky, sun, clouds) and two cloud layers
// drawn around the camera at half the far plane, turned with it, cut below
// the height where the world hides the sky, and the fog dome over them.
#include "sky.h"
#include "editor.h"
#include "environment.h"
#include "frame.h"
#include "glcaps.h"
#include "keepblend.h"
#include "kx_vars.h"
#include "localplayer.h"
#include "rendercull.h"
#include "renderpasses.h"
#include "renderer.h"
#include "shader.h"
#include "texture.h"
#include "varray.h"
#include "vtxarray.h"

// A side's place in this table is also its bit in the face masks and its row in boxfaces, so lf is
// 0x01, dn 0x10 and up 0x20. Reordering one means reordering all three.
static const char *const skysides[6] = { "lf", "rt", "ft", "bk", "dn", "up" };

void loadsky(const char *name, Texture **texs)
{
    loopi(6)
    {
        defformatstring(path)("data/%s_%s.jpg", name, skysides[i]);
        Texture *t = textureload(path, 3, true, false);
        if(t == notexture)
        {
            formatstring(path)("data/%s_%s.png", name, skysides[i]);
            t = textureload(path, 3, true, false);
            // Reported only once the png has failed too, so a box supplied as png files raises no
            // error here.
            if(t == notexture) conoutf(CON_ERROR, "could not load sky texture data/%s_%s", name, skysides[i]);
        }
        texs[i] = t;
    }
}

static Texture *loadskyoverlay(const char *name)
{
    defformatstring(path)("data/%s.jpg", name);
    Texture *t = textureload(path, 0, true, false);
    if(t == notexture)
    {
        formatstring(path)("data/%s.png", name);
        t = textureload(path, 0, true, false);
        if(t == notexture) conoutf(CON_ERROR, "could not load sky overlay texture data/%s", name);
    }
    return t;
}

static Texture *sky[6], *stars[6], *sun[6], *clouds[6], *cloudoverlay = nullptr, *altcloudoverlay = nullptr;

// The sky box's last accepted name: the environment maps fall back on its
// cube map, so a refused name keeps that one too.
static string skyboxname = "";
const char *skyenvmapname() { return skyboxname; }

// A box's image name: an empty one keeps the textures loaded before.
#define SKYBOX(var, texs, accepted) \
    SVARFN(var, "", [] { if(var[0] && dataimagename(#var, var)) { loadsky(var, texs); accepted; } }, VAR_OVERRIDE)
// The third argument runs after the textures load. Only the sky box has something to do there, so
// the other boxes pass a statement that does nothing.
SKYBOX(starbox, stars, (void)0);
SKYBOX(skybox, sky, copystring(skyboxname, skybox));
SKYBOX(sunbox, sun, (void)0);
SKYBOX(cloudbox, clouds, (void)0);

FVARR(starboxalpha, 0, 0.999f, 1);
// At exactly 1 the sky box hides the stars, so drawboxes skips them. The default just below 1
// keeps them drawn when a star box is named.
FVARR(skyboxalpha, 0, 0.999f, 1);
FVARR(sunboxalpha, 0, 0.999f, 1);
FVARR(cloudboxalpha, 0, 0.999f, 1);
VARFN(starboxtint, 0, 0xFFFFFF, 0xFFFFFF, nullptr, VAR_OVERRIDE | VAR_HEX);
VARFN(skyboxtint, 0, 0xFFFFFF, 0xFFFFFF, nullptr, VAR_OVERRIDE | VAR_HEX);
VARFN(sunboxtint, 0, 0xFFFFFF, 0xFFFFFF, nullptr, VAR_OVERRIDE | VAR_HEX);
VARFN(cloudboxtint, 0, 0xFFFFFF, 0xFFFFFF, nullptr, VAR_OVERRIDE | VAR_HEX);
// Spins are in degrees per second, the sign giving the direction: 720 is two full turns a second.
FVARR(spinstars, -720, 0, 720);
FVARR(spinsky, -720, 0, 720);
FVARR(spinsun, -720, 0, 720);
FVARR(spinclouds, -720, 0, 720);
// The yaw range matters to yawskyfaces, whose table has rows for 90, 180 and 270 only; 0 and 360
// return before it is read.
VARR(yawstars, 0, 0, 360);
VARR(yawsky, 0, 0, 360);
VARR(yawsun, 0, 0, 360);
VARR(yawclouds, 0, 0, 360);

// Declares one cloud layer's settings, each name built around the prefix. The lower bound of the
// scale keeps draw_env_overlay from dividing by zero, and at least 4 subdivisions let the layer's
// outline reach all round the box.
#define CLOUDLAYER(prefix, overlay) \
    SVARFN(prefix##cloudlayer, "", [] { \
        if(prefix##cloudlayer[0] && dataimagename(#prefix "cloudlayer", prefix##cloudlayer)) \
            overlay = loadskyoverlay(prefix##cloudlayer); \
    }, VAR_OVERRIDE); \
    FVARR(prefix##cloudscrollx, -16, 0, 16); \
    FVARR(prefix##cloudscrolly, -16, 0, 16); \
    FVARR(prefix##cloudscale, 0.001f, 1, 64); \
    FVARR(spin##prefix##cloudlayer, -720, 0, 720); \
    VARR(yaw##prefix##cloudlayer, 0, 0, 360); \
    FVARR(prefix##cloudheight, -1, 0.2f, 1); \
    FVARR(prefix##cloudfade, 0, 0.2f, 1); \
    FVARR(prefix##cloudalpha, 0, 1, 1); \
    VARR(prefix##cloudsubdiv, 4, 16, 64); \
    VARFN(prefix##cloudtint, 0, 0xFFFFFF, 0xFFFFFF, nullptr, VAR_OVERRIDE | VAR_HEX)
// The empty prefix gives the plain names (cloudlayer, spincloudlayer); the second layer gets
// altcloudlayer, spinaltcloudlayer and so on.
CLOUDLAYER(, cloudoverlay);
CLOUDLAYER(alt, altcloudoverlay);

FVARR(cloudclip, 0, 0.5f, 1);
VARP(sparklyfix, 0, 0, 1);
VAR(showsky, 0, 1, 1);
VAR(clipsky, 0, 1, 1);
VAR(clampsky, 0, 1, 1);
VARR(skytexture, 0, 1, 1);

// Maps the sides the world shows to the sides of the turned box that cover them. A spinning box,
// or one off a quarter turn, has no one-to-one match, so one visible side brings in all four.
int yawskyfaces(int faces, int yaw, float spin)
{
    if(spin || yaw % 90) return faces & 0x0F ? faces | 0x0F : faces;
    static const int faceidxs[3][4] = { { 3, 2, 0, 1 }, { 1, 0, 3, 2 }, { 2, 3, 1, 0 } };
    if(yaw % 360 == 0) return faces;
    // Entry i of the row is the world side that box side i covers after the turn. With yaw 90 and
    // faces 0x21 (lf and up), up is kept and lf is found at entry 2, giving 0x24 (ft and up).
    const int *idxs = faceidxs[yaw / 90 - 1];
    int result = faces & 0x30;
    loopi(4) if(faces & (1 << idxs[i])) result |= 1 << i;
    return result;
}

// Explicit sky surfaces limit the sky unless skytexture is off outside edit mode. Otherwise it
// takes sparklyfix and a sky area under 90% of the world cube's six sides.
bool limitsky()
{
    if(explicitsky && (skytexture || editmode)) return true;
    if(!sparklyfix) return false;
    return skyarea / (6.0 * double(worldsize) * worldsize) < 0.9;
}

namespace
{
    // The corners of each face as (s, t, x, y, z) in units of the box: s and
    // t of 2 stand for the bottom and top rows, z of +-2 for the cut heights.
    enum { TB = 2, TT = 3, ZB = 2, ZT = 3 };
    // The markers lie outside the real values (0 and 1 for t, -1 and 1 for z), which lets
    // draw_envbox_face tell a cut edge from a fixed one.
    struct corner { int s, t, x, y, z; };
    const corner boxfaces[6][4] =
    {
        { { 0, TT, -1, -1, ZT }, { 1, TT, -1, 1, ZT }, { 1, TB, -1, 1, ZB }, { 0, TB, -1, -1, ZB } },
        { { 1, TB, 1, -1, ZB }, { 0, TB, 1, 1, ZB }, { 0, TT, 1, 1, ZT }, { 1, TT, 1, -1, ZT } },
        { { 1, TB, -1, -1, ZB }, { 0, TB, 1, -1, ZB }, { 0, TT, 1, -1, ZT }, { 1, TT, -1, -1, ZT } },
        { { 1, TB, 1, 1, ZB }, { 0, TB, -1, 1, ZB }, { 0, TT, -1, 1, ZT }, { 1, TT, 1, 1, ZT } },
        { { 0, 1, -1, 1, -1 }, { 0, 0, 1, 1, -1 }, { 1, 0, 1, -1, -1 }, { 1, 1, -1, -1, -1 } },
        { { 0, 1, 1, 1, 1 }, { 0, 0, -1, 1, 1 }, { 1, 0, -1, -1, 1 }, { 1, 1, 1, -1, 1 } },
    };

    void draw_envbox_face(const corner *face, Texture *tex, int w, float zb, float zt, float tb, float tt)
    {
        // A box's textures are null until a name has been loaded for it, hence the placeholder.
        glBindTexture(GL_TEXTURE_2D, (tex ? tex : notexture)->id);
        varray::defattrib(varray::ATTRIB_VERTEX, 3, GL_FLOAT);
        varray::defattrib(varray::ATTRIB_TEXCOORD0, 2, GL_FLOAT);
        varray::begin(GL_TRIANGLE_STRIP);
        // The corners run round the face, but a strip needs them zigzag: 3, 2, 0, 1 gives the
        // triangles 3-2-0 and 2-0-1, which share the diagonal and fill the square.
        static const int order[4] = { 3, 2, 0, 1 };
        for(int k : order)
        {
            const corner &c = face[k];
            // zb and zt come already scaled to the box, so only the unit heights are multiplied by
            // w.
            float z = c.z == ZB ? zb : c.z == ZT ? zt : c.z * w;
            float t = c.t == TB ? tb : c.t == TT ? tt : c.t;
            varray::attrib<float>(c.x * w, c.y * w, z);
            varray::attrib<float>(c.s, t);
        }
        varray::end();
        xtraverts += 4;
    }

    // Draws the faces in the mask between two heights given as fractions of the box, 0 its floor
    // and 1 its top. Nothing is drawn when the cuts meet or cross.
    void draw_envbox(int w, float z1clip, float z2clip, int faces, Texture **texs)
    {
        if(z1clip >= z2clip) return;
        // The same fractions cut the box and its images, so a cut hides part of the picture
        // instead of squeezing it. With w 512, a lower cut of 0.5 gives zb 0 and tb 0.5, and an
        // upper one of 1 gives zt 512 and tt 0.
        float zb = ceilf(2 * w * (z1clip - 0.5f)), zt = ceilf(2 * w * (z2clip - 0.5f));
        float tb = 1 - z1clip, tt = 1 - z2clip;
        varray::enable();
        loopi(6)
        {
            if(!(faces & (1 << i))) continue;
            // The floor and the top lie at the very ends of the box, so any cut on their side
            // removes them whole.
            if(i == 4 && z1clip > 0) continue;
            if(i == 5 && z2clip < 1) continue;
            draw_envbox_face(boxfaces[i], texs[i], w, zb, zt, tb, tt);
        }
        varray::disable();
    }

    // Holds references, so that the table of layers, filled once at startup, follows later changes
    // of the settings and textures.
    struct overlaylayer
    {
        Texture *&tex;
        float &scrollx, &scrolly, &scale, &spin, &height, &fade, &alpha;
        int &yaw, &subdiv, &tint;
        char *&name;
    };

    // Draws a flat polygon at the layer's height: an inner part of even opacity, then a ring that
    // fades to nothing at the rim. With w 512, fade 0.2 and scale 1, the inner part ends at 409.6
    // with texture offset 0.4, the rim at 512 with 0.5; the equal ratios keep the image
    // unstretched across the ring.
    void draw_env_overlay(int w, const overlaylayer &l, float tx, float ty)
    {
        float z = w * l.height, ri = (1 - l.fade) * w, ti = (1 - l.fade) * 0.5f / l.scale, to = 0.5f / l.scale;
        glBindTexture(GL_TEXTURE_2D, (l.tex ? l.tex : notexture)->id);
        uchar r = (l.tint >> 16) & 0xFF, g = (l.tint >> 8) & 0xFF, b = l.tint & 0xFF, a = uchar(l.alpha * 255);
        auto rim = [&](bool outer, uchar alpha, int k)
        {
            // p and q are the corner (1, 1) turned by the angle, so the rim passes through the
            // box's corners (w, w), and with 4 subdivisions it is exactly the box's square.
            float angle = -2 * M_PI * k / l.subdiv, p = cosf(angle) - sinf(angle), q = cosf(angle) + sinf(angle);
            float tf = outer ? to : ti, rf = outer ? w : ri;
            varray::attrib<float>(p * rf, q * rf, z);
            varray::attrib<float>(tx + p * tf, ty + q * tf);
            varray::attrib<uchar>(r, g, b, alpha);
        };
        varray::enable();
        varray::defattrib(varray::ATTRIB_VERTEX, 3, GL_FLOAT);
        varray::defattrib(varray::ATTRIB_TEXCOORD0, 2, GL_FLOAT);
        varray::defattrib(varray::ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE);
        varray::begin(GL_TRIANGLE_FAN);
        // One step more than the subdivisions repeats the first point and closes the outline; the
        // ring below does the same.
        loopk(l.subdiv + 1) rim(false, a, k);
        xtraverts += varray::end();
        varray::begin(GL_TRIANGLE_STRIP);
        loopk(l.subdiv + 1)
        {
            rim(false, a, k);
            rim(true, 0, k);
        }
        xtraverts += varray::end();
        varray::disable();
    }

    // Must stay below the settings it refers to: within a file, initialisation runs in order of
    // definition.
    const overlaylayer layers[2] =
    {
        { cloudoverlay, cloudscrollx, cloudscrolly, cloudscale, spincloudlayer, cloudheight, cloudfade, cloudalpha,
          yawcloudlayer, cloudsubdiv, cloudtint, cloudlayer },
        { altcloudoverlay, altcloudscrollx, altcloudscrolly, altcloudscale, spinaltcloudlayer, altcloudheight, altcloudfade,
          altcloudalpha, yawaltcloudlayer, altcloudsubdiv, altcloudtint, altcloudlayer },
    };

    // Leaves a pushed matrix that the caller has to pop. The camera's turn is applied without its
    // position, so the box stays centred on the viewer.
    void placebox(float yaw, float spin)
    {
        glPushMatrix();
        glLoadMatrixf(viewmatrix);
        glRotatef(camera1->roll, 0, 1, 0);
        glRotatef(camera1->pitch, -1, 0, 0);
        glRotatef(camera1->yaw + spin * lastmillis / 1000.0f + yaw, 0, 0, -1);
        if(reflecting) glScalef(1, 1, -1);
    }

    void placesun()
    {
        glPushMatrix();
        glLoadMatrixf(viewmatrix);
        glRotatef(camera1->roll, 0, 1, 0);
        glRotatef(camera1->pitch, -1, 0, 0);
        glRotatef(camera1->yaw, 0, 0, -1);
        // This turn is about the x axis, not the vertical one, so yawsun and spinsun carry the sun
        // over the sky rather than round the horizon. It runs on skymillis, where the other boxes
        // use lastmillis.
        glRotatef(spinsun * skymillis / 1000.0f + yawsun, -1, 0, 0);
        if(reflecting) glScalef(1, 1, -1);
    }

    // Splits a 0xRRGGBB colour into parts from 0 to 1: 0xFF8000 becomes 1, 0.502, 0.
    void tint(int hex, float alpha)
    {
        glColor4f(((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f, alpha);
    }

    // Draws the sky surfaces with colour writes off, so they can affect depth but not the picture,
    // and passes on rendersky's result for drawskybox to decide whether to go on.
    bool drawskylimits(bool explicitonly)
    {
        if(nocolorshader) nocolorshader->set();
        glDisable(GL_TEXTURE_2D);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        bool rendered = rendersky(explicitonly);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glEnable(GL_TEXTURE_2D);
        return rendered;
    }

    void drawskyoutline()
    {
        if(lineshader) lineshader->set();
        glDisable(GL_TEXTURE_2D);
        glDepthMask(GL_FALSE);
        // In wireframe mode the polygon mode is left alone here, and so must not be reset to fill
        // afterwards.
        if(!wireframe)
        {
            enablepolygonoffset(GL_POLYGON_OFFSET_LINE);
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        }
        glColor3f(0.5f, 0, 0.5f);
        rendersky(true);
        if(!wireframe)
        {
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            disablepolygonoffset(GL_POLYGON_OFFSET_LINE);
        }
        glDepthMask(GL_TRUE);
        glEnable(GL_TEXTURE_2D);
        if(!glaring && defaultshader) defaultshader->set();
    }

    // The faces the world shows and the lowest height it hides the sky to,
    // from the arrays in view.
    bool findskyfaces()
    {
        renderedskyfaces = 0;
        renderedskyclip = INT_MAX;
        for(vtxarray *va = visibleva; va; va = va->next)
        {
            if(va->occluded >= OCCLUDE_BB && va->skyfaces & 0x80) continue;
            renderedskyfaces |= va->skyfaces & 0x3F;
            // 0x1F is every face but up. Sky showing through one of those with the camera at or
            // above the array's skyclip may be seen below that height, so the clip drops to 0;
            // otherwise the lowest skyclip counts.
            if(!(va->skyfaces & 0x1F) || camera1->o.z < va->skyclip) renderedskyclip = min(renderedskyclip, va->skyclip);
            else renderedskyclip = 0;
        }
        return renderedskyfaces != 0;
    }

    // Protects the alpha already in the frame while fading is set. drawskybox restores the full
    // mask at its end.
    void alphaoff()
    {
        if(fading) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    }

    void drawlayers(int w)
    {
        for(const overlaylayer &l : layers)
        {
            // A layer at height 0 would lie level with the eye and be seen edge-on, so it is
            // skipped.
            if(!l.name[0] || l.alpha <= 0 || !l.height) continue;
            // A layer above the camera can show through the sides and up (0x2F), one below it
            // through the sides and dn (0x1F).
            if(!(renderedskyfaces & (l.height > 0 ? 0x2F : 0x1F))) continue;
            alphaoff();
            placebox(l.yaw, l.spin);
            glDisable(GL_CULL_FACE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // Scroll is in texture repeats per second: 0.1 has moved the image by half its width
            // after five seconds.
            draw_env_overlay(w, l, l.scrollx * lastmillis / 1000.0f, l.scrolly * lastmillis / 1000.0f);
            glDisable(GL_BLEND);
            glEnable(GL_CULL_FACE);
            glPopMatrix();
        }
    }

    void drawbox(Texture **texs, int w, float skyclip, float topclip, int yaw, float spin)
    {
        placebox(yaw, spin);
        draw_envbox(w, skyclip, topclip, yawskyfaces(renderedskyfaces, yaw, spin), texs);
        glPopMatrix();
    }

    void blendedbox(Texture **texs, int w, float skyclip, float topclip, int yaw, float spin, int hex, float alpha)
    {
        tint(hex, alpha);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        drawbox(texs, w, skyclip, topclip, yaw, spin);
        glDisable(GL_BLEND);
    }

    // Paints from back to front, as the blending needs: stars, sky, sun, cloud box, cloud layers.
    // w is half the far plane.
    void drawboxes(int w, float skyclip, float topclip)
    {
        if(cloudboxalpha < 1)
        {
            // The stars go down opaque as the backdrop and the sky blends over them. Without a
            // star box, or with an opaque sky, the sky itself is the backdrop and needs no
            // blending.
            if(starbox[0] && skyboxalpha < 1)
            {
                tint(starboxtint, 1);
                drawbox(stars, w, skyclip, topclip, yawstars, spinstars);
                blendedbox(sky, w, skyclip, topclip, yawsky, spinsky, skyboxtint, skyboxalpha);
            }
            else if(skyboxalpha > 0)
            {
                tint(skyboxtint, 1);
                drawbox(sky, w, skyclip, topclip, yawsky, spinsky);
            }
        }
        // The glare pass takes just the backdrop drawn so far.
        if(glaring) return;
        if(sunbox[0] && cloudboxalpha < 1 && sunboxalpha > 0)
        {
            alphaoff();
            tint(sunboxtint, sunboxalpha);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            placesun();
            draw_envbox(w, skyclip, topclip, yawskyfaces(renderedskyfaces, yawsun, spinsun), sun);
            glPopMatrix();
            glDisable(GL_BLEND);
        }
        int farplane = 2 * w;
        if(fogdomemax && !fogdomeclouds)
        {
            alphaoff();
            drawfogdome(farplane);
            if(defaultshader) defaultshader->set();
        }
        if(cloudbox[0] && cloudboxalpha > 0)
        {
            alphaoff();
            blendedbox(clouds, w, skyclip, topclip, yawclouds, spinclouds, cloudboxtint, cloudboxalpha);
        }
        drawlayers(w);
        if(fogdomemax)
        {
            alphaoff();
            drawfogdome(farplane);
        }
    }

    // The box fractions: where the world hides the sky below and where a
    // water plane cuts the view.
    void clipheights(float &skyclip, float &topclip)
    {
        const vec &c = camera1->o;
        // One unit lower than the world's clip, as a margin, but not below the world's floor.
        skyclip = clipsky ? max(renderedskyclip - 1, 0) : 0;
        topclip = 1;
        if(reflectz < worldsize)
        {
            // A negative refracting cuts the box above the water plane; otherwise the plane raises
            // the lower cut if it is the higher of the two.
            if(refracting < 0) topclip = 0.5f + 0.5f * (reflectz - c.z) / worldsize;
            else if(reflectz > skyclip) skyclip = reflectz;
        }
        // Turns a world height into a box fraction, 0.5 being eye level. In a world of 1024 with
        // the camera at 512, a clip at 612 gives about 0.549, which draw_envbox turns into 50
        // units up for w 512. A clip of 0 stays 0 and leaves the box uncut.
        if(skyclip) skyclip = 0.5f + 0.5f * (skyclip - c.z) / worldsize;
    }

    Shader *skyglareshader()
    {
        static Shader *s = nullptr;
        // Looked up again on each call until found, so a shader that becomes available later is
        // still picked up.
        if(!s) s = lookupshaderbyname("skyboxglare");
        return s;
    }
}

void drawskybox(int farplane, bool limited)
{
    if(!camera1) return;
    const vec &c = camera1->o;
    bool outside = c.x < 0 || c.y < 0 || c.z < 0 || c.x >= worldsize || c.y >= worldsize || c.z >= worldsize;
    bool alwaysrender = editmode || outside || reflecting, explicitonly = false;
    if(limited)
    {
        explicitonly = alwaysrender || !sparklyfix || refracting;
        // The call stands first in the condition because its depth drawing is needed even when the
        // sky is drawn regardless.
        if(!drawskylimits(explicitonly) && !alwaysrender) return;
        if(!alwaysrender && !renderedskyfaces && !ati_skybox_bug) explicitonly = false;
    }
    else if(!alwaysrender && !findskyfaces()) return;
    if(alwaysrender)
    {
        // Nothing was gathered from the arrays in view in this case, or it does not apply, so all
        // six faces are drawn with no cut from the world.
        renderedskyfaces = 0x3F;
        renderedskyclip = 0;
    }
    float skyclip, topclip;
    clipheights(skyclip, topclip);
    keepblend blend;

    Shader *s = glaring ? skyglareshader() : defaultshader;
    if(s) s->set();
    glDisable(GL_FOG);
    if(limited)
    {
        if(explicitonly) glDisable(GL_DEPTH_TEST);
        else glDepthFunc(GL_GEQUAL);
    }
    else glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    // Squeezes the depth range to its far end, so the sky counts as farthest though the box stands
    // at half the far plane. It must be reset before anything else is drawn.
    if(clampsky) glDepthRange(1, 1);

    drawboxes(farplane / 2, skyclip, topclip);

    if(clampsky) glDepthRange(0, 1);
    glDepthMask(GL_TRUE);
    // Undoes alphaoff, which may have left alpha writes disabled.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if(limited)
    {
        if(explicitonly) glEnable(GL_DEPTH_TEST);
        else glDepthFunc(GL_LESS);
        if(editmode && showsky && !reflecting && !refracting && !envmapping) drawskyoutline();
    }
    else glDepthFunc(GL_LESS);
    glEnable(GL_FOG);
}
