// The material pass: the faces of the visible arrays that are not water
// tops, sorted back to front so that blending is right and grouped so that
// the GL state changes only with the material or orientation. In edit mode
// with the material display on, every volume shows as a tinted box with an
// outline.
#include "environment.h"
#include "editor.h"
#include "glcaps.h"
#include "keepblend.h"
#include "localplayer.h"
#include "material.h"
#include "physics.h"
#include "rendercull.h"
#include "renderer.h"
#include "effectpasses.h"
#include "shader.h"
#include "texture.h"
#include "varray.h"
#include "vslot.h"
#include "vtxarray.h"
#include "waterplanes.h"
#include "watersurface.h"


// Draws the surfaces in three stages: sortmaterials collects pointers to them from the vertex
// arrays and orders them from the eye, then either rendereditvolumes or rendernormal walks the
// list, and varray gathers the faces into batches. In rendernormal a passstate shadows the GL
// state; its change method prepares for a new kind of face and its draw method adds the face. GL
// state applies to a whole batch, so the open batch is flushed before a texture, colour or blend
// changes. The sort keeps its eye and axis order in sortorigin and sortdim, which must be set
// before the comparisons run.
VARP(showmat, 0, 1, 1);
VARP(glassenv, 0, 1, 1);
// The setting takes part in choosing the waterfall shader, so a change runs preloadwatershaders.
VARFP(waterfallenv, 0, 1, 1, preloadwatershaders());

namespace
{
    // Set by sortmaterials for the comparison functions, which receive nothing but the two
    // surfaces.
    ivec sortorigin;
    int sortdim[3];

    bool showingmaterials() { return editmode && showmat && !envmapping; }

    // A surface's extent along axis a.
    void extent(const materialsurface &m, int a, int &start, int &end)
    {
        int dim = dimension(m.orient);
        start = m.o[a];
        // A surface is flat, so along its own axis start and end are equal.
        end = start + (a == C[dim] ? m.csize : a == R[dim] ? m.rsize : 0);
    }

    // Back to front: true when x is drawn before y.
    bool vismatless(const materialsurface *x, const materialsurface *y)
    {
        // Tries the axes in the order of sortdim and decides on the first one that separates the
        // two surfaces.
        loopi(3)
        {
            int a = sortdim[i], xs, xe, ys, ye;
            extent(*x, a, xs, xe);
            extent(*y, a, ys, ye);
            // Extents that overlap cannot tell which surface is in front, so the next axis is
            // tried.
            if(ys < xe && xs < ye) continue;
            int e = sortorigin[a];
            // An extent that holds the eye counts as the nearer one and is drawn later.
            if(e > xs && e < xe) return false;
            if(e > ys && e < ye) return true;
            int xnear = min(abs(xs - e), abs(xe - e)), xfar = max(abs(xs - e), abs(xe - e));
            int ynear = min(abs(ys - e), abs(ye - e)), yfar = max(abs(ys - e), abs(ye - e));
            // With the eye at 0, an x of 64 to 128 and a y of 0 to 64, yfar and xnear are both 64,
            // so x is farther and goes first. Extents at equal distances on opposite sides of the
            // eye decide nothing here.
            if(xfar <= ynear) return false;
            if(yfar <= xnear) return true;
        }
        // No axis separates them, so the material decides, which also keeps equal materials
        // together.
        return x->material > y->material;
    }

    int vismatcmp(materialsurface *const *x, materialsurface *const *y)
    {
        // Asks in both directions, so that a pair with no order between them yields 0.
        return vismatless(*x, *y) ? -1 : (vismatless(*y, *x) ? 1 : 0);
    }

    // Front to back: every decision of the back-to-front order reversed.
    int editmatcmp(materialsurface *const *x, materialsurface *const *y) { return -vismatcmp(x, y); }

    // Passes over arrays with no surfaces, those hidden by occlusion, and those wholly on the
    // wrong side of the plane at reflectz: at or below it when reflecting or when refracting is
    // positive, at or above it otherwise.
    bool skiparray(const vtxarray *va)
    {
        if(!va->matsurfs || va->occluded >= OCCLUDE_BB) return true;
        if(reflecting || refracting > 0) return va->o.z + va->size <= reflectz;
        return va->o.z >= reflectz;
    }

    void sortmaterials(vector<materialsurface *> &vismats)
    {
        sortorigin = ivec(int(camera1->o.x), int(camera1->o.y), int(camera1->o.z));
        float pitch = camera1->pitch;
        if(reflecting)
        {
            // Mirrors the eye in the plane: with the plane at 512 and the camera at 600 the origin
            // is 424. The pitch turns round with it, so that the order fits the mirrored view.
            sortorigin.z = int(reflectz - (camera1->o.z - reflectz));
            pitch = -pitch;
        }
        vec dir;
        vecfromyawpitch(camera1->yaw, pitch, 1, 0, dir);
        // By decreasing share of the view direction; equal shares keep x, y, z.
        loopi(3)
        {
            int j = i;
            // An insertion sort of the axes: a direction of 0.2, -0.9, 0.4 gives the order 1, 2,
            // 0.
            while(j > 0 && fabsf(dir[sortdim[j - 1]]) < fabsf(dir[i])) { sortdim[j] = sortdim[j - 1]; j--; }
            sortdim[j] = i;
        }
        bool edit = showingmaterials();
        for(vtxarray *va = reflecting ? reflectedva : visibleva; va; va = reflecting ? va->rnext : va->next)
        {
            if(skiparray(va)) continue;
            if(edit)
            {
                // The list holds pointers into the arrays' own buffers, so it is good only while
                // those arrays stand; rendermaterials builds it anew on each call.
                if(!glaring) loopi(va->matsurfs) vismats.add(&va->matbuf[i]);
                continue;
            }
            loopi(va->matsurfs)
            {
                materialsurface &m = va->matbuf[i];
                // Water tops are left out of this pass, and surfaces flagged for editing are left
                // out of the normal view.
                if((m.material == MAT_WATER && m.orient == O_TOP) || m.flags & MATSURF_EDIT) continue;
                if(m.material == MAT_WATER && refracting < 0 && reflectz > worldsize) continue;
                // In the glare pass only lava contributes.
                if(glaring && m.material != MAT_LAVA) continue;
                vismats.add(&m);
            }
        }
        vismats.sort(edit ? editmatcmp : vismatcmp);
    }

    // The volume colour is what the blend takes away, the grid colour is drawn as it is. For
    // water, 255, 128, 0 removes the red, about half the green and none of the blue, which leaves
    // a blue tint.
    struct matcolours { int mat; uchar volume[3], grid[3]; };
    const matcolours editcolours[] =
    {
        { MAT_WATER, { 255, 128, 0 }, { 0, 0, 85 } },
        { MAT_LAVA, { 0, 128, 255 }, { 85, 40, 0 } },
        { MAT_GLASS, { 255, 0, 0 }, { 0, 85, 85 } },
        { MAT_NOCLIP, { 255, 0, 255 }, { 0, 85, 0 } },
        { MAT_CLIP, { 0, 255, 255 }, { 85, 0, 0 } },
        { MAT_GAMECLIP, { 0, 0, 255 }, { 85, 85, 0 } },
        { MAT_DEATH, { 192, 192, 192 }, { 40, 40, 40 } },
        { MAT_ALPHA, { 0, 255, 0 }, { 85, 0, 85 } },
    };

    const matcolours *editcolour(int mat)
    {
        for(const matcolours &c : editcolours) if(c.mat == mat) return &c;
        return nullptr;
    }

    // Ends the open batch and adds its vertices to the frame's count. It must run before any state
    // changes that the gathered faces still depend on.
    void flush() { xtraverts += varray::end(); }

    void drawquad(const materialsurface &m, float offset)
    {
        drawmaterial(m.orient, m.o.x, m.o.y, m.o.z, m.csize, m.rsize, offset);
    }

    // The outlines, front to back in the reverse of the volumes' order.
    void rendermatgrid(const vector<materialsurface *> &vismats)
    {
        enablepolygonoffset(GL_POLYGON_OFFSET_LINE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        int lastmat = -1;
        // The list arrives with the nearest surfaces first, so walking it from the end draws the
        // farthest outlines first.
        for(int i = vismats.length() - 1; i >= 0; i--)
        {
            const materialsurface &m = *vismats[i];
            if(m.material != lastmat)
            {
                flush();
                if(const matcolours *c = editcolour(m.material)) glColor3ubv(c->grid);
                lastmat = m.material;
            }
            drawquad(m, -0.1f);
        }
        flush();
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        disablepolygonoffset(GL_POLYGON_OFFSET_LINE);
    }

    // Black fog for blends that multiply by one minus the source colour: a source faded to black
    // leaves the background untouched, so distant faces vanish instead of turning into
    // fog-coloured panes.
    const GLfloat zerofog[4] = { 0, 0, 0, 1 };

    void rendereditvolumes(const vector<materialsurface *> &vismats)
    {
        // Each volume multiplies what is already there by one minus its colour, so overlapping
        // volumes darken one another.
        glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        glEnable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        if(foggednotextureshader) foggednotextureshader->set();
        // The black fog stays set through the outlines as well; rendermaterials puts the old
        // colour back.
        glFogfv(GL_FOG_COLOR, zerofog);
        int lastmat = -1;
        const matcolours *colour = nullptr;
        loopv(vismats)
        {
            const materialsurface *m = vismats[i];
            if(m->material != lastmat)
            {
                flush();
                colour = editcolour(m->material);
                if(colour) glColor3ubv(colour->volume);
                lastmat = m->material;
            }
            if(colour) drawquad(*m, -0.1f);
        }
        flush();
        glDisable(GL_BLEND);
        if(foggedlineshader) foggedlineshader->set();
        // Blending is off by now, so the outlines show their grid colours directly.
        rendermatgrid(vismats);
        glEnable(GL_TEXTURE_2D);
    }

    // The texture of a layer of a material slot, or null.
    Texture *layer(MSlot &slot, int i)
    {
        return i < slot.sts.length() ? slot.sts[i].t : nullptr;
    }

    // If there is no shader of that name, the one already set stays in use.
    Shader *named(const char *name)
    {
        Shader *s = lookupshaderbyname(name);
        if(s) s->set();
        return s;
    }

    // A water or lava side: the liquid's texture scrolling down the face,
    // its head lowered to the liquid's surface where an open top meets it
    // and its foot sunk into liquid below.
    const vec facenormals[6] = { vec(-1, 0, 0), vec(1, 0, 0), vec(0, -1, 0), vec(0, 1, 0), vec(0, 0, -1), vec(0, 0, 1) };

    void renderwaterfall(const materialsurface &m, const Texture &tex, float scale, float offset, int mat,
                         const vec *normal = nullptr)
    {
        // h is the other horizontal axis, 0 for 1 and 1 for 0. The two sizes are sorted into width
        // w and height v by which of them runs along z.
        int dim = dimension(m.orient), h = dim ^ 1, w = C[dim] == 2 ? m.rsize : m.csize, v = R[dim] == 2 ? m.rsize : m.csize;
        // Texture repeats per world unit: at scale 1 a texture 512 wide gives 8/512, one repeat
        // every 64 units.
        float sx = 8.0f / (scale * max(tex.xs, 1)), sy = 8.0f / (scale * max(tex.ys, 1));
        bool shaderpath = renderpath != R_FIXEDFUNCTION;
        float angle = mat == MAT_WATER ? lastmillis / (shaderpath ? 600.0f : 300.0f) : lastmillis / 2000.0f;
        // Added to the height in the texture coordinate, which moves the pattern downwards: 16
        // units a second for water and a third of that for lava.
        float scroll = mat == MAT_WATER ? 16.0f * lastmillis / 1000.0f : 16.0f * lastmillis / 3000.0f;
        // Applies only where bit 2 of ends marks an open liquid top. With vertwater the head
        // swings with the sine, otherwise it sits at a fixed depth.
        float drop = m.ends & 2 ? (vertwater ? sinf(angle) * WATER_AMPLITUDE - WATER_OFFSET : -WATER_OFFSET) : 0;
        // The vertex layout is fixed by the first face of a batch. Faces with and without normals
        // must therefore not share one, which holds because a change of material flushes first.
        if(varray::data.empty())
        {
            varray::defattrib(varray::ATTRIB_VERTEX, 3, GL_FLOAT);
            if(normal) varray::defattrib(varray::ATTRIB_NORMAL, 3, GL_FLOAT);
            varray::defattrib(varray::ATTRIB_TEXCOORD0, 2, GL_FLOAT);
            varray::begin(GL_QUADS);
        }
        loopk(4)
        {
            vec c(m.o.x, m.o.y, m.o.z);
            // Moves the face against its normal, into the volume: with an offset of 0.1 a face
            // towards +x at 64 is drawn at 63.9.
            c[dim] += dimcoord(m.orient) ? -offset : offset;
            // The corners run round the face: 0 and 1 are the head, 2 and 3 the foot, and 1 and 2
            // the far side along h.
            if(k == 1 || k == 2) c[h] += w;
            if(k == 0 || k == 1) c.z += v + drop;
            else if(m.ends & 1) c.z -= 1.9f;
            varray::attrib<float>(c.x, c.y, c.z);
            if(normal) varray::attrib<float>(normal->x, normal->y, normal->z);
            varray::attrib<float>(c[h] * sx, (c.z + scroll) * sy);
        }
    }

    // A glass face that reflects its environment map: each corner carries
    // the view ray mirrored in the glass (the ray with the face's axis
    // negated) for the cube-map lookup, and its normal on the shader path.
    void drawglass(const materialsurface &m, float offset, bool normal)
    {
        int dim = dimension(m.orient);
        if(varray::data.empty())
        {
            varray::defattrib(varray::ATTRIB_VERTEX, 3, GL_FLOAT);
            if(normal) varray::defattrib(varray::ATTRIB_NORMAL, 3, GL_FLOAT);
            varray::defattrib(varray::ATTRIB_TEXCOORD0, 3, GL_FLOAT);
            varray::begin(GL_QUADS);
        }
        vec n(0, 0, 0);
        n[dim] = dimcoord(m.orient) ? 1 : -1;
        loopk(4)
        {
            vec v = materialcorner(m.orient, m.o, m.csize, m.rsize, offset, k), ray = vec(v).sub(camera1->o);
            // On a face across x, a ray of 10, 4, -2 becomes -10, 4, -2.
            ray[dim] = -ray[dim];
            varray::attrib<float>(v.x, v.y, v.z);
            if(normal) varray::attrib<float>(n.x, n.y, n.z);
            varray::attrib<float>(ray.x, ray.y, ray.z);
        }
    }

    // A map id whose map is missing (no sky box to fall back on) leaves the
    // glass plain rather than reflecting black.
    bool glassmapped(const materialsurface &m) { return glassenv && hasCM && m.envmap != EMID_NONE && lookupenvmap(m.envmap); }

    // Remembers which GL state the pass has set, so that unchanged state costs no calls. The
    // starting values must match GL on entry: depth writes and 2D texturing on, blending and cube
    // maps off, and the scene's fog colour, which rendernormal saves in oldfogc. finish returns to
    // that state.
    struct passstate
    {
        int lastmat = -1, lastorient = -1;
        bool depth = true, blended = false, overbright = false, textured = true;
        int lastfogtype = 1;
        GLfloat oldfogc[4];
        MSlot *wslot = nullptr, *lslot = nullptr;
        uchar wfcol[4];
        // Glass: whether the last glass drawn had its map (-1 none drawn
        // yet), the map bound and whether the cube-map target is on.
        int glasskind = -1;
        ushort boundenvmap = EMID_NONE;
        bool cubemapped = false, usedcamera = false;
        // The waterfalls' units are bound once a pass; their refraction
        // leaves its projection in the texture matrix.
        bool usedwaterfall = false, projected = false;

        void cubemapping(bool on)
        {
            if(on == cubemapped) return;
            if(on) glEnable(GL_TEXTURE_CUBE_MAP_ARB);
            else glDisable(GL_TEXTURE_CUBE_MAP_ARB);
            cubemapped = on;
        }

        // Expects the open batch to be flushed already. The camera position goes to the shaders
        // once a pass, shared with the waterfalls through usedcamera.
        void bindenvmap(ushort envmap)
        {
            texturing(false);
            cubemapping(true);
            if(envmap == boundenvmap) return;
            glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, lookupenvmap(envmap));
            boundenvmap = envmap;
            if(renderpath == R_FIXEDFUNCTION || usedcamera) return;
            setenvparamf("camera", SHPARAM_VERTEX, 0, camera1->o.x, camera1->o.y, camera1->o.z);
            usedcamera = true;
        }

        // Glass with its map adds the reflection and keeps most of what
        // lies behind; without, it tints what lies behind.
        void changeglass(const materialsurface &m)
        {
            bool mapped = glassmapped(m);
            // The same kind of glass with the same map can go on in the open batch.
            if(lastmat == MAT_GLASS && glasskind == int(mapped) && (!mapped || boundenvmap == m.envmap)) return;
            flush();
            if(mapped) bindenvmap(m.envmap);
            // Only the map differed, so the blend, colour and shader of the last glass still hold.
            if(lastmat == MAT_GLASS && glasskind == int(mapped)) return;
            blending(true);
            resetoverbright();
            depthwrites(false);
            glasskind = mapped;
            if(!mapped)
            {
                cubemapping(false);
                texturing(false);
                // Tints by multiplication: the background keeps 70 percent of its red, 85 percent
                // of its green and all of its blue.
                glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
                glColor3f(0.3f, 0.15f, 0);
                if(foggednotextureshader) foggednotextureshader->set();
                fogtype(0);
            }
            else if(renderpath != R_FIXEDFUNCTION)
            {
                // The shader's output alpha says how much of the background remains under the
                // added colour.
                glBlendFunc(GL_ONE, GL_SRC_ALPHA);
                glColor3f(0, 0.5f, 1);
                named("glass");
            }
            else
            {
                // The fixed path mixes a quarter of the reflection with three quarters of the
                // background.
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glColor4f(0.8f, 0.9f, 1, 0.25f);
                named("glass");
                fogtype(1);
            }
        }

        // Type 0 selects black fog for the multiplying blends, any other type the scene's own
        // colour.
        void fogtype(int type)
        {
            if(type == lastfogtype) return;
            glFogfv(GL_FOG_COLOR, type ? oldfogc : zerofog);
            lastfogtype = type;
        }

        void depthwrites(bool on)
        {
            if(on != depth) glDepthMask(on ? GL_TRUE : GL_FALSE);
            depth = on;
        }

        void blending(bool on)
        {
            if(on == blended) return;
            if(on) glEnable(GL_BLEND);
            else glDisable(GL_BLEND);
            blended = on;
        }

        void texturing(bool on)
        {
            if(on == textured) return;
            if(on) glEnable(GL_TEXTURE_2D);
            else glDisable(GL_TEXTURE_2D);
            textured = on;
        }

        void resetoverbright()
        {
            if(!overbright) return;
            resettmu(0);
            overbright = false;
        }

        // False when the surface cannot be drawn with what the slots hold.
        bool change(const materialsurface &m)
        {
            if(m.material != MAT_GLASS)
            {
                cubemapping(false);
                glasskind = -1;
            }
            switch(m.material)
            {
                case MAT_WATER:
                {
                    // A missing texture is reported before anything is bound. draw relies on this
                    // and uses the layer without testing it again.
                    Texture *t = layer(*wslot, 1);
                    if(!t) return false;
                    flush();
                    glBindTexture(GL_TEXTURE_2D, t->id);
                    resetoverbright();
                    if(shadedfalls()) shadedwaterfall();
                    else
                    {
                        // Bright texels add light and cover the background, while black ones leave
                        // it as it is; this is why black fog goes with it.
                        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
                        glColor4ubv(wfcol);
                        if(foggedshader) foggedshader->set();
                        blending(true);
                        depthwrites(false);
                        fogtype(0);
                    }
                    cubemapping(false);
                    texturing(true);
                    return true;
                }
                case MAT_LAVA:
                {
                    Texture *t = layer(*lslot, m.orient == O_TOP ? 0 : 1);
                    if(!t) return false;
                    flush();
                    glBindTexture(GL_TEXTURE_2D, t->id);
                    // Only the texture can differ between a top and a side, so after lava the rest
                    // of the state already fits.
                    if(lastmat == MAT_LAVA) return true;
                    depthwrites(true);
                    blending(false);
                    cubemapping(false);
                    texturing(true);
                    if(renderpath == R_FIXEDFUNCTION && !overbright)
                    {
                        // The texture unit doubles the product of colour and texture, so a grey of
                        // 0.5 shows the texture at its own brightness.
                        setuptmu(0, "C * T x 2");
                        overbright = true;
                    }
                    // Takes the fraction of a two-second cycle and folds it into a ramp up and
                    // down. At 2500 ms f is 0.25, pulse 0.5 and grey 0.75, or 0.6625 with glare.
                    float f = lastmillis / 2000.0f;
                    f -= floorf(f);
                    float pulse = 1 - 2 * fabsf(f - 0.5f);
                    // With glare on the lava pulses less: its glare carries the rest.
                    bool glared = renderpath != R_FIXEDFUNCTION && glare;
                    float grey = glared ? 0.625f + 0.075f * pulse : 0.5f + 0.5f * pulse;
                    glColor3f(grey, grey, grey);
                    named(glaring ? "lavaglare" : "lava");
                    fogtype(1);
                    return true;
                }
                case MAT_GLASS:
                    changeglass(m);
                    return true;
                default:
                    return false;
            }
        }

        // The falls refract what lies behind them where the one refraction of
        // the waterfalls is drawn (not in the water views themselves), or
        // mirror the water's environment map.
        bool fallsrefract() const { return waterfallsrefract() && !reflecting && !refracting; }
        bool fallsreflect() const { return renderpath != R_FIXEDFUNCTION && hasCM && waterfallenv; }
        bool shadedfalls() const { return renderpath != R_FIXEDFUNCTION && (fallsrefract() || fallsreflect()); }

        // Falls back to notexture for an absent layer, and to 0 if that is absent too.
        GLuint layerid(int i)
        {
            Texture *t = layer(*wslot, i);
            if(!t) t = notexture;
            return t ? t->id : 0;
        }

        // Leaves the given unit active, so the caller has to return to unit 0 before later binds.
        void bindunit(int unit, GLenum target, GLuint id)
        {
            glActiveTexture_(GL_TEXTURE0_ARB + unit);
            glBindTexture(target, id);
        }

        void shadedwaterfall()
        {
            glColor4ubv(wfcol);
            if(!usedcamera)
            {
                setenvparamf("camera", SHPARAM_VERTEX, 0, camera1->o.x, camera1->o.y, camera1->o.z);
                usedcamera = true;
            }
            bool env = hasCM && waterfallenv;
            if(fallsrefract())
            {
                named(env ? "waterfallenvrefract" : "waterfallrefract");
                // The refraction already brings in what lies behind, so the face is drawn opaque
                // and writes depth.
                blending(false);
                depthwrites(true);
            }
            else
            {
                named("waterfallenv");
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                blending(true);
                depthwrites(false);
            }
            fogtype(1);
            // The textures on the higher units are the same for every fall, so one setup lasts the
            // whole pass.
            if(usedwaterfall) return;
            usedwaterfall = true;
            Texture *dudv = layer(*wslot, 5);
            if(!dudv) dudv = notexture;
            // Matches the 16 units a second of the falling texture: a layer 256 high at scale 1
            // moves 128/256, half a repeat each second.
            float scroll = dudv ? 16.0f * 8 / (max(dudv->ys, 1) * wslot->scale) * lastmillis / 1000.0f : 0;
            setlocalparamf("dudvoffset", SHPARAM_PIXEL, 1, 0, scroll);
            bindunit(1, GL_TEXTURE_2D, layerid(4));
            bindunit(2, GL_TEXTURE_2D, layerid(5));
            if(env) bindunit(3, GL_TEXTURE_CUBE_MAP_ARB, lookupenvmap(*wslot));
            if(waterfallrefract && !(reflecting && refracting))
            {
                setupwaterfallrefract(4, 0);
                // Tells finish that the texture matrix of unit 0 has to be cleared.
                projected = true;
            }
            else glActiveTexture_(GL_TEXTURE0_ARB);
        }

        // Must follow a change that returned true for this kind of face, since that is what proves
        // the texture layers exist.
        void draw(const materialsurface &m)
        {
            switch(m.material)
            {
                case MAT_WATER:
                    // A normal goes along only when the falls mirror the environment map. That
                    // condition does not vary within a pass, so batches of water keep one layout.
                    renderwaterfall(m, *layer(*wslot, 1), wslot->scale, 0.1f, MAT_WATER,
                                    fallsreflect() ? &facenormals[m.orient] : nullptr);
                    break;
                case MAT_LAVA:
                    if(m.orient == O_TOP)
                    {
                        Texture *t = layer(*lslot, 0);
                        renderlava(m, t->xs, t->ys, lslot->scale);
                    }
                    else renderwaterfall(m, *layer(*lslot, 1), lslot->scale, 0.1f, MAT_LAVA);
                    break;
                case MAT_GLASS:
                    if(glassmapped(m)) drawglass(m, 0.1f, renderpath != R_FIXEDFUNCTION);
                    else drawquad(m, 0.1f);
                    break;
            }
        }

        void finish()
        {
            // The last batch still needs the state of its material, so it goes out before anything
            // is reset.
            flush();
            cubemapping(false);
            depthwrites(true);
            blending(false);
            resetoverbright();
            if(lastfogtype == 0) glFogfv(GL_FOG_COLOR, oldfogc);
            texturing(true);
            // The waterfalls' projection leaves the texture matrix of unit 0.
            if(!projected) return;
            glMatrixMode(GL_TEXTURE);
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
        }
    };

    // Lava tops are drawn as waves: their strips must not join a batch of
    // quads, so the open batch ends around each.
    bool ownsbatch(const materialsurface &m) { return m.material == MAT_LAVA && m.orient == O_TOP; }

    void rendernormal(const vector<materialsurface *> &vismats)
    {
        passstate s;
        glGetFloatv(GL_FOG_COLOR, s.oldfogc);
        s.wslot = &lookupmaterialslot(MAT_WATER, false);
        s.lslot = &lookupmaterialslot(MAT_LAVA, false);
        // A waterfall colour of zero means none was chosen, and the water's own colour stands in.
        const uchar *wf = waterfallcolor.iszero() ? watercolor.v : waterfallcolor.v;
        memcpy(s.wfcol, wf, 3);
        // An alpha of 192 out of 255, about three quarters.
        s.wfcol[3] = 192;
        bool drawable = false;
        loopv(vismats)
        {
            const materialsurface *m = vismats[i];
            // Glass may change its environment map from face to face.
            bool same = m->material == s.lastmat && m->orient == s.lastorient && !ownsbatch(*m) && m->material != MAT_GLASS;
            if(!same)
            {
                drawable = s.change(*m);
                // The last material and orientation are recorded only after a change that
                // succeeded.
                if(!drawable) continue;
                s.lastmat = m->material;
                s.lastorient = m->orient;
            }
            else if(!drawable) continue;
            // Closes any quads still open before the lava top adds its strips.
            if(ownsbatch(*m)) flush();
            s.draw(*m);
        }
        s.finish();
    }
}

// Leaves before touching any GL state when there is no camera or nothing to draw.
void rendermaterials()
{
    if(!camera1) return;
    vector<materialsurface *> vismats;
    sortmaterials(vismats);
    if(vismats.empty()) return;
    // Restores the blend function when the function returns, after both kinds of pass have set
    // their own.
    keepblend blend;
    // Faces have to show from inside a volume as well as from outside.
    glDisable(GL_CULL_FACE);
    varray::enable();
    if(showingmaterials())
    {
        // Saved here because rendereditvolumes leaves the fog black; rendernormal looks after its
        // own copy.
        GLfloat oldfogc[4];
        glGetFloatv(GL_FOG_COLOR, oldfogc);
        rendereditvolumes(vismats);
        glFogfv(GL_FOG_COLOR, oldfogc);
    }
    else rendernormal(vismats);
    varray::disable();
    glEnable(GL_CULL_FACE);
}
