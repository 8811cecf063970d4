// Model skins and the render state of model drawing: the shader a skin
// takes, its texture units on either render path, its blending and alpha
// test, its environment map; all set through one cache of graphics state
// that a batch of model draws opens and closes.
#include "animmodel.h"
#include "environment.h"
#include "lighting.h"
#include "modelregistry.h"
#include "rendercull.h"
#include "renderer.h"
#include "shader.h"
#include "texture.h"

// Turns a skin's settings into OpenGL state while skipping calls that would change nothing.
// startrender resets the static record of what is enabled and bound, bindstreams and
// bindskinstreams point the vertex arrays, skin::bind selects textures, blending and shader or
// combiners, drawtriangles draws, and endrender switches off what is still on. The record is
// shared by all animated models, so a graphics call that bypasses it between startrender and
// endrender makes later comparisons wrong. Changing one of the first three settings makes the
// registered models look up their shaders again.
VARFP(envmapmodels, 0, 1, 1, preloadmodelshaders());
VARFP(glowmodels, 0, 1, 1, preloadmodelshaders());
VARFP(bumpmodels, 0, 1, 1, preloadmodelshaders());
// A percentage: 100 gives a minimum light of 1, and values above that ask for more than full
// light, which the fixed path reaches by scaling in a texture unit.
VARP(fullbrightmodels, 0, 0, 200);

// These flags mirror what this code has switched on. enablecullface starts true because culling is
// expected to be on when a batch begins.
bool animmodel::enabletc = false, animmodel::enablemtc = false, animmodel::enablealphatest = false,
     animmodel::enablealphablend = false, animmodel::enableenvmap = false, animmodel::enableglow = false,
     animmodel::enableoverbright = false, animmodel::enablelighting = false, animmodel::enablelight0 = false,
     animmodel::enablecullface = true, animmodel::enablenormals = false, animmodel::enabletangents = false,
     animmodel::enablebones = false, animmodel::enablerescale = false, animmodel::enabledepthoffset = false;
vec animmodel::lightdir(0, 0, 1), animmodel::lightcolor(1, 1, 1);
float animmodel::transparent = 1, animmodel::lastalphatest = -1;
// These are compared as identities of the data last pointed at, which is how a stream already set
// up is recognised; null means no stream is set.
void *animmodel::lastvbuf = nullptr, *animmodel::lasttcbuf = nullptr, *animmodel::lastmtcbuf = nullptr,
     *animmodel::lastnbuf = nullptr, *animmodel::lastxbuf = nullptr, *animmodel::lastbbuf = nullptr,
     *animmodel::lastsdata = nullptr, *animmodel::lastbdata = nullptr;
GLuint animmodel::lastebuf = 0, animmodel::lastenvmaptex = 0, animmodel::closestenvmaptex = 0;
Texture *animmodel::lasttex = nullptr, *animmodel::lastmasks = nullptr, *animmodel::lastnormalmap = nullptr;
// The texture unit for environment maps; -1 means none is in use, and every test before using it
// checks for that.
int animmodel::envmaptmu = -1;

bool animmodel::shaderpath() { return renderpath != R_FIXEDFUNCTION; }

void animmodel::activetmu(int n)
{
    if(hasMT) glActiveTexture_(GL_TEXTURE0_ARB + n);
}

void animmodel::clienttmu(int n)
{
    if(hasMT) glClientActiveTexture_(GL_TEXTURE0_ARB + n);
}

namespace
{
    // Where the rescale extension is missing, full normalisation does the job. Enabling and
    // disabling both ask this function, so they name the same mode.
    GLenum rescalemode() { return hasRN ? GL_RESCALE_NORMAL_EXT : GL_NORMALIZE; }

    void turnonrescale()
    {
        if(animmodel::enablerescale) return;
        glEnable(rescalemode());
        animmodel::enablerescale = true;
    }

    // A shader looked up by name once for the program.
    Shader *namedshader(Shader *&cached, bool &looked, const char *name)
    {
        // The flag is kept apart from the pointer so that a failed lookup, which leaves null, is
        // remembered too and not repeated at each draw.
        if(!looked)
        {
            cached = useshaderbyname(name);
            looked = true;
        }
        return cached;
    }

    float minlight(const animmodel::animstate *as)
    {
        // Only draws carrying ANIM_FULLBRIGHT get a minimum: a setting of 150 gives 1.5, other
        // draws 0.
        return as->cur.anim & ANIM_FULLBRIGHT ? fullbrightmodels / 100.0f : 0.0f;
    }

    // Each colour component at least m.
    vec atleast(const vec &c, float m) { return vec(max(c.x, m), max(c.y, m), max(c.z, m)); }

    // A light colour brightened towards full when its brightest part is dim.
    void brightened(vec &c)
    {
        float mx = max(c.x, max(c.y, c.z));
        // The factor stops at 1.5, so a dim light keeps some of its dimness: a brightest part of
        // 0.8 rises by 1.25 to 1, but 0.5 rises only to 0.75. Almost black colours are left alone,
        // which also avoids dividing by zero.
        if(mx > 0.001f && mx < 1) c.mul(min(1 / mx, 1.5f));
    }
}

// ---------------------------------------------------------------------------
// The state cache

bool animmodel::bindskinstreams(const skin &s, uchar *base, int vertsize, int tangentoffset)
{
    // With glow on, units 0 and 1 both sample a texture, so unit 1 needs the same texture
    // coordinates. This must run after bind has settled enableglow and after bindstreams has set
    // lastvbuf.
    if(enableglow)
    {
        if(!enablemtc)
        {
            clienttmu(1);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            clienttmu(0);
            enablemtc = true;
        }
        if(lastmtcbuf != lastvbuf)
        {
            clienttmu(1);
            // A vertex starts with three floats of position, 12 bytes, so its texture coordinates
            // begin at 12; their 8 bytes put the normal at 20, as bindstreams uses it.
            glTexCoordPointer(2, GL_FLOAT, vertsize, base + 12);
            clienttmu(0);
            lastmtcbuf = lastvbuf;
        }
    }
    else if(enablemtc) disablemtc();
    if(shaderpath() && s.normalmap && bumpmodels)
    {
        if(!enabletangents)
        {
            glEnableVertexAttribArray_(1);
            enabletangents = true;
        }
        if(lastxbuf != lastvbuf)
        {
            glVertexAttribPointer_(1, 4, GL_FLOAT, GL_FALSE, vertsize, base + tangentoffset);
            lastxbuf = lastvbuf;
        }
    }
    else if(enabletangents) disabletangents();
    // The result tells whether texture matrices were pushed and has to reach drawtriangles as
    // scrolled, or the pushes are not undone. The shader path pushes none; it gets the scroll
    // through the texscroll parameter.
    if(shaderpath() || (!s.scrollu && !s.scrollv)) return false;
    glMatrixMode(GL_TEXTURE);
    loopk(enableglow ? 2 : 1)
    {
        // With glow the loop takes unit 1 and then unit 0, so unit 0 is the active one again
        // afterwards, as the rest of the code expects.
        activetmu(enableglow ? 1 - k : 0);
        glPushMatrix();
        // The scroll is in texture widths per second: 0.5 at 3000 milliseconds shifts by 1.5.
        glTranslatef(lastmillis * s.scrollu / 1000.0f, lastmillis * s.scrollv / 1000.0f, 0);
    }
    return true;
}

void animmodel::drawtriangles(const ushort *edata, int eoffset, int elen, ushort minvert, ushort maxvert, bool scrolled)
{
    // With a buffer object bound the pointer argument is a byte offset, so index 6 becomes 12;
    // without one it is a real address in edata.
    const void *indices = hasVBO ? (const void *)(size_t(eoffset) * sizeof(ushort)) : (const void *)&edata[eoffset];
    if(hasDRE) glDrawRangeElements_(GL_TRIANGLES, minvert, maxvert, elen, GL_UNSIGNED_SHORT, indices);
    else glDrawElements(GL_TRIANGLES, elen, GL_UNSIGNED_SHORT, indices);
    if(!scrolled) return;
    // These pops mirror the pushes in bindskinstreams, so enableglow must not change between the
    // two calls. The matrix mode returns to the modelview.
    if(enableglow)
    {
        activetmu(1);
        glPopMatrix();
        activetmu(0);
    }
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void animmodel::disabletc()
{
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // The second coordinate set goes off along with the first, so unit 1 does not keep reading an
    // old array.
    if(enablemtc) disablemtc();
    enabletc = false;
}

void animmodel::disablemtc()
{
    clienttmu(1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    clienttmu(0);
    enablemtc = false;
}

void animmodel::disablenormals()
{
    glDisableClientState(GL_NORMAL_ARRAY);
    enablenormals = false;
}

void animmodel::disabletangents()
{
    glDisableVertexAttribArray_(1);
    enabletangents = false;
}

void animmodel::disablebones()
{
    glDisableVertexAttribArray_(6);
    glDisableVertexAttribArray_(7);
    enablebones = false;
}

void animmodel::disablevbo()
{
    if(hasVBO)
    {
        glBindBuffer_(GL_ARRAY_BUFFER_ARB, 0);
        glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    if(enabletc) disabletc();
    if(enablenormals) disablenormals();
    if(enabletangents) disabletangents();
    if(enablebones) disablebones();
    // Clearing the record makes the next bindstreams enable the vertex array and set every pointer
    // again; a leftover value would make it skip that.
    lastvbuf = lasttcbuf = lastmtcbuf = lastnbuf = lastxbuf = lastbbuf = nullptr;
    lastebuf = 0;
}

// source identifies the vertex data, while base is what the pointer calls receive. The vertex
// buffer is bound before the pointers are set, because OpenGL ties each pointer to the buffer
// bound at that moment.
void animmodel::bindstreams(GLuint ebuf, GLuint vbuf, uchar *base, void *source, int vertsize, bool noskin, bool normals)
{
    if(hasVBO && lastebuf != ebuf)
    {
        glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, ebuf);
        lastebuf = ebuf;
    }
    if(lastvbuf != source)
    {
        if(hasVBO) glBindBuffer_(GL_ARRAY_BUFFER_ARB, vbuf);
        // The array is enabled only when none was set before; moving from one source to another
        // just moves the pointer.
        if(!lastvbuf) glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, vertsize, base);
        lastvbuf = source;
    }
    // A draw without a skin needs positions alone, so the other arrays are switched off.
    if(noskin)
    {
        if(enabletc) disabletc();
        if(enablenormals) disablenormals();
        return;
    }
    if(normals)
    {
        if(!enablenormals)
        {
            glEnableClientState(GL_NORMAL_ARRAY);
            enablenormals = true;
        }
        if(lastnbuf != lastvbuf)
        {
            glNormalPointer(GL_FLOAT, vertsize, base + 20);
            lastnbuf = lastvbuf;
        }
    }
    else if(enablenormals) disablenormals();
    if(!enabletc)
    {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        enabletc = true;
    }
    if(lasttcbuf != lastvbuf)
    {
        glTexCoordPointer(2, GL_FLOAT, vertsize, base + 12);
        lasttcbuf = lastvbuf;
    }
}

void animmodel::disableglow()
{
    resettmu(0);
    activetmu(1);
    resettmu(1);
    glDisable(GL_TEXTURE_2D);
    activetmu(0);
    // Without glow the skin moves from unit 1 back to unit 0, so the remembered bindings no longer
    // hold and both textures must be bound again.
    lasttex = lastmasks = nullptr;
    enableglow = false;
}

void animmodel::disableoverbright()
{
    resettmu(0);
    enableoverbright = false;
}

// Without cleanup, only the cube map is switched off and the coordinate generation stays set for
// the next skin that reflects. lastenvmaptex is left as it is, which is how endrender knows that a
// full cleanup is still due.
void animmodel::disableenvmap(bool cleanup)
{
    activetmu(envmaptmu);
    if(enableenvmap) glDisable(GL_TEXTURE_CUBE_MAP_ARB);
    if(cleanup && !shaderpath())
    {
        resettmu(envmaptmu);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
    }
    activetmu(0);
    enableenvmap = false;
}

// This resets the record without making the matching graphics calls, so the previous batch must
// have been closed by endrender. enablelight0 is left out on purpose: the light's fixed setup
// outlasts a batch.
void animmodel::startrender()
{
    enabletc = enablemtc = enablealphatest = enablealphablend = enableenvmap = enableglow = enableoverbright =
        enablelighting = enablenormals = enabletangents = enablebones = enablerescale = enabledepthoffset = false;
    enablecullface = true;
    lastalphatest = -1;
    lastvbuf = lasttcbuf = lastmtcbuf = lastnbuf = lastxbuf = lastbbuf = lastsdata = lastbdata = nullptr;
    lastebuf = lastenvmaptex = closestenvmaptex = 0;
    lasttex = lastmasks = lastnormalmap = nullptr;
    envmaptmu = -1;
    transparent = 1;
    if(!shaderpath() && lightmodels && !enablelight0)
    {
        glEnable(GL_LIGHT0);
        static const GLfloat zero[4] = { 0, 0, 0, 0 };
        // Global ambient, specular and emission are zeroed so that the ambient and diffuse terms
        // set for each skin are the whole of the lighting.
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
        glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
        glMaterialfv(GL_FRONT, GL_SPECULAR, zero);
        glMaterialfv(GL_FRONT, GL_EMISSION, zero);
        enablelight0 = true;
    }
}

void animmodel::endrender()
{
    // Arrays and buffers go first, while the flags still tell which are on. Culling is the reverse
    // case: it is switched back on if a two-sided skin left it off.
    if(lastvbuf || lastebuf) disablevbo();
    if(enablealphatest) glDisable(GL_ALPHA_TEST);
    if(enablealphablend) glDisable(GL_BLEND);
    if(enableglow) disableglow();
    if(enableoverbright) disableoverbright();
    if(enablelighting) glDisable(GL_LIGHTING);
    if(lastenvmaptex) disableenvmap(true);
    if(enablerescale) glDisable(rescalemode());
    if(!enablecullface) glEnable(GL_CULL_FACE);
    if(enabledepthoffset) disablepolygonoffset(GL_POLYGON_OFFSET_FILL);
    enablealphatest = enablealphablend = enableglow = enableoverbright = enablelighting = enablerescale =
        enabledepthoffset = false;
    enablecullface = true;
    lastenvmaptex = 0;
}

void animmodel::cleanup()
{
    loopv(parts) parts[i]->cleanup();
    // Makes the next startrender set up the light again.
    enablelight0 = false;
}

void animmodel::preloadshaders()
{
    loopv(parts) parts[i]->preloadshaders();
}

void animmodel::part::preloadshaders()
{
    loopv(skins) skins[i].preloadshader();
}

// ---------------------------------------------------------------------------
// Skins

bool animmodel::skin::envmapped() const
{
    // The fixed path needs a third texture unit, since skin and mask already take two.
    return hasCM && envmapmax > 0 && envmapmodels && (shaderpath() || maxtmus > 2);
}

bool animmodel::skin::bumpmapped() const { return shaderpath() && normalmap && bumpmodels; }

// The fixed path needs normals for lighting or for reflection coordinates; a fullbright skin
// without reflections does without them.
bool animmodel::skin::normals() const { return shaderpath() || (lightmodels && !fullbright) || envmapped(); }

Shader *animmodel::skin::loadshader(bool shouldenvmap, bool masked)
{
    // The bits add up to an index into names: a lit, bump-mapped skin with a mask is 1 + 4 = 5,
    // bumpmasksmodel. Reordering the table or the bits breaks this. The environment cases do not
    // set MASKS, and the table's entries for both bits repeat the names without it.
    enum { BUMP = 1, ENVMAP = 2, MASKS = 4, NOSPEC = 8 };
    static Shader *cache[16];
    static bool looked[16];
    static const char *const names[16] =
    {
        "stdmodel", "bumpmodel", "envmapmodel", "bumpenvmapmodel", "masksmodel", "bumpmasksmodel", "envmapmodel",
        "bumpenvmapmodel", "nospecmodel", "bumpnospecmodel", "envmapnospecmodel", "bumpenvmapnospecmodel",
        "masksnospecmodel", "bumpmasksnospecmodel", "envmapnospecmodel", "bumpenvmapnospecmodel",
    };
    bool bump = bumpmapped(), lit = lightmodels && !fullbright, specular = spec >= 0.01f;
    int kind = bump ? BUMP : 0;
    if(shouldenvmap)
    {
        kind |= ENVMAP;
        // A reflecting skin keeps its specular variant only when it is lit and has a mask or
        // enough specular strength.
        if(!(lit && (masked || specular))) kind |= NOSPEC;
    }
    else if(masked && lit) kind |= MASKS;
    else if(masked && glowmodels) kind |= MASKS | NOSPEC;
    else if(!(specular && lit)) kind |= NOSPEC;
    return namedshader(cache[kind], looked[kind], names[kind]);
}

void animmodel::skin::preloadshader()
{
    bool shouldenvmap = envmapped();
    if(masks && masks->type & Texture::STUB && !strncmp(masks->name, "<stub>", 6))
    {
        // The glow is split into a factor of 1, 2 or 4 and a remainder, in the steps setuptmus
        // scales by: glow 3 gives k = 4 and g = 0.75. Both values are then rounded to sixteenths,
        // so near-equal settings produce the same mask name: 0.3 becomes 5/16, written as 0.31.
        float k = glow > 2 ? 4 : (glow > 1 ? 2 : 1), g = glow / k,
              e = envmapmax > 0 ? 0.2f * envmapmax + 0.8f * envmapmin : 0;
        g = floorf(g * 16 + 0.5f) / 16;
        e = floorf(e * 16 + 0.5f) / 16;
        defformatstring(ffmask)("<ffmask:%.2f,%.2f>", g, e);
        // Adding 6 skips the "<stub>" prefix, leaving the real file name for the mask command to
        // work on.
        masks = textureload(makerelpath(nullptr, masks->name + 6, nullptr, ffmask), 0, true, false);
    }
    bool masked = masks != notexture && !(masks->type & Texture::STUB) && (lightmodels || glowmodels || shouldenvmap);
    // The result is dropped because the call is made to fill loadshader's cache, so the lookup
    // does not fall in the middle of drawing. A skin with its own shader needs none.
    if(!shader) loadshader(shouldenvmap, masked);
}

void animmodel::skin::setshaderparams(mesh *m, const animstate *as, bool masked)
{
    if(fullbright)
    {
        // The halved colour goes with the constant 2 in lightscale, whose other two values are
        // zero: fullbright 1 sends 0.5.
        glColor4f(fullbright / 2, fullbright / 2, fullbright / 2, transparent);
        setenvparamf("lightscale", SHPARAM_VERTEX, 2, 0, 0, 2);
        setenvparamf("lightscale", SHPARAM_PIXEL, 2, 0, 0, 2);
    }
    else
    {
        // Without a minimum light, bias is 0.2 and scale 0.3, which add up to 0.5. A minimum of 2
        // gives bias 1 and scale 0, so the shading terms vanish and just the constant is left.
        float mincolor = minlight(as), bias = max(mincolor - 1, 0.2f), scale = 0.5f * max(0.8f - bias, 0.0f),
              minshade = scale * max(ambient, mincolor);
        vec color = atleast(lightcolor, mincolor);
        glColor4f(color.x, color.y, color.z, transparent);
        setenvparamf("lightscale", SHPARAM_VERTEX, 2, scale - minshade, scale, minshade + bias);
        setenvparamf("lightscale", SHPARAM_PIXEL, 2, scale - minshade, scale, minshade + bias);
    }
    float curglow = glow;
    if(glowpulse > 0)
    {
        float f = glowpulse * lastmillis;
        // A triangle wave between glow and glow + glowdelta, with one period per whole step of f.
        // At f = 1.25 the fraction 0.25 lies 0.25 from the middle, so half of glowdelta is added.
        curglow += 2 * glowdelta * fabsf(f - floorf(f) - 0.5f);
    }
    setenvparamf("maskscale", SHPARAM_PIXEL, 4, spec / 2 * lightmodels, curglow / 2 * glowmodels, 16 * specglare,
                 4 * glowglare);
    setenvparamf("texscroll", SHPARAM_VERTEX, 5, lastmillis / 1000.0f, scrollu * lastmillis / 1000.0f,
                 scrollv * lastmillis / 1000.0f);
    if(envmaptmu >= 0 && envmapmax > 0)
        setenvparamf("envmapscale", bumpmapped() ? SHPARAM_PIXEL : SHPARAM_VERTEX, 3, envmapmin - envmapmax, envmapmax);
}

void animmodel::skin::setshader(mesh *m, const animstate *as, bool masked)
{
    // Parameters come first because mesh::setshader flushes them to the program it binds.
    setshaderparams(m, as, masked);
    m->setshader(shader ? shader : loadshader(envmaptmu >= 0 && envmapmax > 0, masked));
}

void animmodel::skin::setuptmus(const animstate *as, bool masked)
{
    if(!fullbright && lightmodels && !enablelighting)
    {
        glEnable(GL_LIGHTING);
        enablelighting = true;
        turnonrescale();
    }
    else if(fullbright && enablelighting)
    {
        glDisable(GL_LIGHTING);
        enablelighting = false;
    }
    // Masked drawing puts the mask on unit 0 and the skin on unit 1, plain drawing the skin on
    // unit 0. When the layout changes, the remembered bindings are for the wrong units and are
    // forgotten.
    if(masked != enableglow) lasttex = lastmasks = nullptr;
    float mincolor = minlight(as), f;
    vec color = atleast(lightcolor, mincolor);
    if(masked)
    {
        bool envmap = envmaptmu >= 0 && envmapmax > 0;
        if(enableoverbright) disableoverbright();
        // The combiners are set again only on entering the masked layout or when reflection goes
        // on or off, since that changes the alpha they pass on. enableenvmap still describes the
        // previous skin here, as bind updates it later.
        if(!enableglow || envmap != enableenvmap) setuptmu(0, "1 , C @ T", envmap ? "= Ta" : "= Ca");
        int glowscale = glow > 2 ? 4 : (glow > 1 || mincolor > 1 ? 2 : 1);
        activetmu(1);
        if(!enableglow)
        {
            glEnable(GL_TEXTURE_2D);
            setuptmu(1, "P * T", envmap ? "= Pa" : "Pa * Ta");
        }
        else if(envmap != enableenvmap) setuptmu(1, "P * T", envmap ? "= Pa" : "Pa * Ta");
        scaletmu(1, glowscale, 0);
        activetmu(0);
        enableglow = true;
        // The light is lowered by what unit 1 multiplies back: at glowscale 4, f is 0.25. This
        // leaves room for glow above 1 although colours are clamped between units.
        f = 1.0f / glowscale;
    }
    else
    {
        if(enableglow) disableglow();
        if(mincolor > 1 && maxtmus > 0)
        {
            if(!enableoverbright)
            {
                setuptmu(0, "C * T x 2", nullptr);
                enableoverbright = true;
            }
            // A minimum light of 1.5 would be clamped at 1, so 0.75 is sent and the unit doubles
            // it.
            f = 0.5f;
        }
        else
        {
            if(enableoverbright) disableoverbright();
            f = 1;
        }
    }
    if(fullbright) glColor4f(f * fullbright, f * fullbright, f * fullbright, transparent);
    else if(lightmodels)
    {
        // Under OpenGL lighting the alpha comes from the material's diffuse colour, so the
        // transparency has to be given here.
        GLfloat material[4] = { f, f, f, transparent };
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
    }
    else glColor4f(f * color.x, f * color.y, f * color.z, transparent);
    if(lightmodels && !fullbright)
    {
        // Splits the light between ambient and diffuse so that the shares add up to 1. A minimum
        // light of 2 would give 1.5 ambient, so it is capped at 1 and the diffuse share becomes 0.
        float a = 0.75f * max(ambient, mincolor), d = 1 - a;
        if(a >= 1) { a = 1; d = 0; }
        vec amb = vec(color).mul(a), dif = vec(color).mul(d);
        brightened(amb);
        brightened(dif);
        GLfloat ambcolor[4] = { amb.x, amb.y, amb.z, 1 }, difcolor[4] = { dif.x, dif.y, dif.z, 1 };
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambcolor);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, difcolor);
    }
}

void animmodel::skin::bind(mesh *b, const animstate *as)
{
    if(cullface != enablecullface)
    {
        if(cullface) glEnable(GL_CULL_FACE);
        else glDisable(GL_CULL_FACE);
        enablecullface = cullface;
    }
    // A draw without a skin, as for a shadow map, drops the state an earlier skin may have left
    // and takes a plain shader. It returns before any texture is bound.
    if(as->cur.anim & ANIM_NOSKIN)
    {
        if(enablealphatest) { glDisable(GL_ALPHA_TEST); enablealphatest = false; }
        if(enablealphablend) { glDisable(GL_BLEND); enablealphablend = false; }
        if(enableglow) disableglow();
        if(enableenvmap) disableenvmap();
        if(enablelighting) { glDisable(GL_LIGHTING); enablelighting = false; }
        if(enablerescale) { glDisable(rescalemode()); enablerescale = false; }
        static Shader *caster = nullptr, *plain = nullptr;
        static bool lookedcaster = false, lookedplain = false;
        b->setshader(shadowmapping ? namedshader(caster, lookedcaster, "shadowmapcaster") : namedshader(plain, lookedplain, "notexturemodel"));
        return;
    }
    // The unlit texture replaces the skin only while bump mapping is in effect; without one the
    // ordinary texture serves.
    Texture *s = shaderpath() && normalmap && bumpmodels && unlittex ? unlittex : tex, *m = masks ? masks : notexture,
            *nm = shaderpath() && bumpmodels ? normalmap : nullptr;
    if(!s) s = notexture;
    if(m->type & Texture::STUB) m = notexture;
    // A mask that no lighting, glow or reflection would read is treated as absent, which spares
    // its unit and the costlier shader or combiners.
    if(!((shaderpath() && lightmodels) || glowmodels || (envmapmodels && envmaptmu >= 0 && envmapmax > 0))) m = notexture;
    bool masked = m != notexture;
    // This has to precede the texture binds: setuptmus decides whether the skin belongs on unit 1
    // and may clear lasttex to force a new bind.
    if(shaderpath()) setshader(b, as, masked);
    else setuptmus(as, masked);
    if(s != lasttex)
    {
        if(enableglow) activetmu(1);
        glBindTexture(GL_TEXTURE_2D, s->id);
        if(enableglow) activetmu(0);
        lasttex = s;
    }
    if(nm && nm != lastnormalmap)
    {
        activetmu(3);
        glBindTexture(GL_TEXTURE_2D, nm->id);
        activetmu(0);
        lastnormalmap = nm;
    }
    // Blending and alpha test are considered only for a skin texture of four bytes per pixel, one
    // that has an alpha channel.
    if(s->bpp == 4)
    {
        if(alphablend)
        {
            if(!enablealphablend && !reflecting && !refracting)
            {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                enablealphablend = true;
            }
        }
        else if(enablealphablend) { glDisable(GL_BLEND); enablealphablend = false; }
        if(alphatest > 0)
        {
            if(!enablealphatest) { glEnable(GL_ALPHA_TEST); enablealphatest = true; }
            if(lastalphatest != alphatest)
            {
                glAlphaFunc(GL_GREATER, alphatest);
                lastalphatest = alphatest;
            }
        }
        else if(enablealphatest) { glDisable(GL_ALPHA_TEST); enablealphatest = false; }
    }
    else
    {
        if(enablealphatest) { glDisable(GL_ALPHA_TEST); enablealphatest = false; }
        if(enablealphablend && transparent >= 1) { glDisable(GL_BLEND); enablealphablend = false; }
    }
    if(m != lastmasks && m != notexture)
    {
        activetmu(enableglow ? 0 : 1);
        glBindTexture(GL_TEXTURE_2D, m->id);
        activetmu(0);
        lastmasks = m;
    }
    if((shaderpath() || m != notexture) && envmaptmu >= 0 && envmapmax > 0)
    {
        // The skin's own map comes first, else the one chosen as closest. Returning early is
        // possible because nothing follows this step.
        GLuint emtex = envmap ? envmap->id : closestenvmaptex;
        if(enableenvmap && emtex == lastenvmaptex) return;
        activetmu(envmaptmu);
        if(!enableenvmap)
        {
            glEnable(GL_TEXTURE_CUBE_MAP_ARB);
            // Coordinate generation is set up once per batch: lastenvmaptex stays nonzero after a
            // plain disableenvmap, which leaves the generation enabled.
            if(!shaderpath() && !lastenvmaptex)
            {
                glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB);
                glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB);
                glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB);
                glEnable(GL_TEXTURE_GEN_S);
                glEnable(GL_TEXTURE_GEN_T);
                glEnable(GL_TEXTURE_GEN_R);
            }
            enableenvmap = true;
            turnonrescale();
        }
        if(lastenvmaptex != emtex)
        {
            glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, emtex);
            lastenvmaptex = emtex;
        }
        activetmu(0);
    }
    else if(enableenvmap) disableenvmap();
}

void animmodel::mesh::setshader(Shader *s)
{
    if(!s || !s->detailshader || !shaderpath()) return;
    Shader *d = s->detailshader, *use = d;
    // While glare is drawn, the first shader of variant list 2 is used if it exists and is valid,
    // otherwise the ordinary detail shader.
    if(glaring && !d->variants[2].empty() && !(d->variants[2][0]->type & SHADER_INVALID)) use = d->variants[2][0];
    if(use != Shader::lastshader) use->bindprograms();
    // The flush happens even when the program was already bound, because the parameters may differ
    // from skin to skin.
    Shader::lastshader->flushenvparams();
}
