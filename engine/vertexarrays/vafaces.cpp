// Cube face geometry: the faces of a subtree's leaves and its merged faces
// become textured, lightmapped vertices with normals, tangents and shadow
// masks in the collector; their triangles go to the t-joint filer, grass
// faces also become grass triangles.
#include "cube.h"
#include "lighting.h"
#include "lightmap.h"
#include "mapfile.h"
#include "octa.h"
#include "vabuild.h"
#include "vaneeds.h"
#include "vslot.h"
#include "vtxarray.h"


// World axes along which s and t run on faces of each dimension.
static const int si[3] = { 1, 0, 0 }, ti[3] = { 2, 2, 1 };

// World direction in which the texture's s runs, by slot rotation and face dimension. The signs
// have to match those texgen produces: rotation 1 on dimension 0 gives s along -z in both. A
// change to one needs the same change in the other.
const vec orientation_tangent[MAXVSLOTROTATION + 1][3] =
{
    { vec(0, 1, 0), vec(1, 0, 0), vec(1, 0, 0) },
    { vec(0, 0, -1), vec(0, 0, -1), vec(0, 1, 0) },
    { vec(0, -1, 0), vec(-1, 0, 0), vec(-1, 0, 0) },
    { vec(0, 0, 1), vec(0, 0, 1), vec(0, -1, 0) },
    { vec(0, -1, 0), vec(-1, 0, 0), vec(-1, 0, 0) },
    { vec(0, 1, 0), vec(1, 0, 0), vec(1, 0, 0) },
};
// The same for the texture's t. cornernormal compares against it only to find which way round the
// tangent frame goes.
const vec orientation_binormal[MAXVSLOTROTATION + 1][3] =
{
    { vec(0, 0, -1), vec(0, 0, -1), vec(0, 1, 0) },
    { vec(0, -1, 0), vec(-1, 0, 0), vec(-1, 0, 0) },
    { vec(0, 0, 1), vec(0, 0, 1), vec(0, -1, 0) },
    { vec(0, 1, 0), vec(1, 0, 0), vec(1, 0, 0) },
    { vec(0, 0, -1), vec(0, 0, -1), vec(0, 1, 0) },
    { vec(0, 0, 1), vec(0, 0, 1), vec(0, -1, 0) },
};

// ---------------------------------------------------------------------------
// Per-corner attributes

// The slot's texture generation: u and v as linear functions of position.
struct texgen
{
    vec s, t;
    float soff, toff;

    // Rotations 1 and 3 swap the axes and the slot offsets with them; the other rotations only
    // flip signs through xs and ys. With scale 1 and a 512 wide texture, sk is 8 / 512 = 1 / 64,
    // so the image repeats every 64 world units, and scale 2 stretches that to 128.
    texgen(const VSlot &vslot, const faceslot &fs, int dim)
    {
        // Values from a map are taken as they are, but never divided by zero.
        float scale = vslot.scale > 0 && vslot.scale < 1e30f ? vslot.scale : 1;
        int rot = vslot.rotation >= 0 && vslot.rotation <= MAXVSLOTROTATION ? vslot.rotation : 0;
        float k = 8.0f / scale,
              xs = (rot >= 2 && rot <= 4) ? -fs.xs : fs.xs,
              ys = ((rot >= 1 && rot <= 2) || rot == 5) ? -fs.ys : fs.ys,
              sk = k / xs, tk = k / ys;
        s = t = vec(0, 0, 0);
        if(rot == 1 || rot == 3)
        {
            s[ti[dim]] = dim < 2 ? -sk : sk;
            soff = -vslot.yoffset / xs;
            t[si[dim]] = tk;
            toff = -vslot.xoffset / ys;
        }
        else
        {
            s[si[dim]] = sk;
            soff = -vslot.xoffset / xs;
            t[ti[dim]] = dim < 2 ? -tk : tk;
            toff = -vslot.yoffset / ys;
        }
    }
};

// The lightmap page and texture a surface is drawn with, if any.
struct facelightmap
{
    const LightMap *page;
    lightmaptexinfo tex;

    // page stays null whenever the surface cannot be drawn with a lightmap: lights are off, the id
    // is reserved or out of range, a direction lightmap lacks its second page right after it, or
    // the texture is unknown or has no size. Callers must test page before using coords, which
    // divides by the texture size.
    explicit facelightmap(const surfaceinfo *surface) : page(nullptr)
    {
        if(!surface || !lightsenabled()) return;
        int p = surface->lmid - LMID_RESERVED;
        if(!lightmaps.inrange(p)) return;
        const LightMap &lm = lightmaps[p];
        int type = lm.type & LM_TYPE;
        bool usable = type == LM_DIFFUSE ||
                      (type == LM_BUMPMAP0 && lightmaps.inrange(p + 1) && (lightmaps[p + 1].type & LM_TYPE) == LM_BUMPMAP1);
        if(usable && getlightmaptex(lm.tex, tex) && tex.w > 0 && tex.h > 0) page = &lm;
    }

    // The surface's bytes 0 to 255 span the middles of its first and last texels, so filtering
    // stays within its own rectangle: with w 8 they map to x + 0.5 and x + 7.5. The result is
    // scaled so that 32767 is the full texture.
    void coords(const surfaceinfo &surface, int k, short &lmu, short &lmv) const
    {
        lmu = short(ceil((page->offsetx + surface.x + (surface.texcoords[2 * k] / 255.0f) * (surface.w - 1) + 0.5f) * 32767.0f / tex.w));
        lmv = short(ceil((page->offsety + surface.y + (surface.texcoords[2 * k + 1] / 255.0f) * (surface.h - 1) + 0.5f) * 32767.0f / tex.h));
    }
};

static inline float decodenormal(uchar b) { return b * (2.0f / 255.0f) - 1.0f; }

// Normal and tangent of one corner.
static void cornernormal(vertex &v, const surfacenormals *normals, int k, int rot, int dim, int envmap)
{
    // 128 encodes zero in each component. It remains for faces without stored normals, so that
    // their corners do not differ in these fields and can still merge.
    v.norm = v.tangent = bvec(128, 128, 128);
    v.bitangent = 128;
    if(!normals) return;
    if(!shaderpath())
    {
        // Without shaders only environment mapped faces get their normals. Elsewhere the neutral
        // value stays, which lets corners that differ only in their normal share a vertex.
        if(envmap != EMID_NONE) v.norm = normals->normals[k];
        return;
    }
    v.norm = normals->normals[k];
    vec n(decodenormal(v.norm.x), decodenormal(v.norm.y), decodenormal(v.norm.z));
    vec t = orientation_tangent[rot][dim];
    // Takes the part along the normal out of the texture direction, leaving a tangent at right
    // angles to it. If nothing is left, the zero vector is kept rather than divided by its length.
    t.sub(vec(n).mul(n.dot(t)));
    float mag = t.magnitude();
    if(mag > 0) t.div(mag);
    loopi(3) v.tangent[i] = uchar((t[i] + 1) * 255 * 0.5f);
    vec b;
    b.cross(n, t);
    // Only the side is stored: 255 when the cross product of normal and tangent goes with the
    // texture's t direction, 0 when it goes against it, as on mirrored rotations.
    v.bitangent = b.dot(orientation_binormal[rot][dim]) < 0 ? 0 : 255;
}

// ---------------------------------------------------------------------------
// Shadow mask and grass

static inline void extendshadowbox(const vec &p)
{
    vab->shadowmapmin.min(p);
    vab->shadowmapmax.max(p);
}

// Bit 1 stands for triangle 0, 1, 2 and bit 2 for triangle 0, 2, 3, each set when the triangle
// faces the shadow direction. Equal corners mean a triangle that is not there, and equal corners 0
// and 2 leave neither. Facing triangles also widen the builder's shadow box.
int calcshadowmask(const vec *pos)
{
    if(pos[2] == pos[0]) return 0;
    int mask = 0;
    vec e1 = vec(pos[2]).sub(pos[0]);
    if(pos[1] != pos[0] && pos[1] != pos[2])
    {
        vec n;
        n.cross(vec(pos[1]).sub(pos[0]), e1);
        if(n.dot(shadowdir) > 0)
        {
            mask |= 1;
            loopk(3) extendshadowbox(pos[k]);
        }
    }
    if(pos[3] != pos[0] && pos[3] != pos[2])
    {
        vec n;
        n.cross(e1, vec(pos[3]).sub(pos[0]));
        if(n.dot(shadowdir) > 0)
        {
            mask |= 2;
            extendshadowbox(pos[0]);
            extendshadowbox(pos[2]);
            extendshadowbox(pos[3]);
        }
    }
    return mask;
}

// The linear function of a point's two non-dominant coordinates that gives
// the lightmap coordinate c at the three corners; false when they are
// collinear in that projection.
static bool lightmapplane(const vec *g, const float *c, int a, int b, vec4 &out)
{
    float ax = g[1][a] - g[0][a], ay = g[1][b] - g[0][b], bx = g[2][a] - g[0][a], by = g[2][b] - g[0][b];
    // Twice the signed area of the projected triangle, used to solve for both slopes at once.
    // Corners (0,0), (8,0), (0,8) with values 0.1, 0.5, 0.3 give det 64, slopes 0.05 and 0.025,
    // and a constant of 0.1.
    float det = ax * by - ay * bx;
    out = vec4(0, 0, 0, 0);
    if(det == 0) return false;
    float dc1 = c[1] - c[0], dc2 = c[2] - c[0];
    float ka = (dc1 * by - dc2 * ay) / det, kb = (dc2 * ax - dc1 * bx) / det;
    out[a] = ka;
    out[b] = kb;
    out.w = c[0] - ka * g[0][a] - kb * g[0][b];
    return true;
}

static void addgrasstri(int face, const vertex *verts, int numv, ushort texture, ushort lmid)
{
    grasstri g;
    // Face 0 uses corners 0, 1, 2 and face 1 corners 2, 3, 0. A quad is passed as face 0 with numv
    // 4 and adds corner 3; a triangle repeats its last corner so that g.v[3] is always set.
    int i1 = 2 * face, i2 = 2 * face + 1, i3 = (2 * face + 2) % 4;
    g.v[0] = verts[i1].pos;
    g.v[1] = verts[i2].pos;
    g.v[2] = verts[i3].pos;
    g.v[3] = numv == 4 ? verts[3].pos : g.v[2];
    g.numv = numv;
    vec n;
    n.cross(vec(g.v[1]).sub(g.v[0]), vec(g.v[2]).sub(g.v[0]));
    float mag = n.magnitude();
    if(mag > 0) n.div(mag);
    g.surface = plane(n, -n.dot(g.v[0]));
    // Grass grows only on surfaces that face upwards at least a little. Triangles without area
    // have a zero normal and drop out here as well.
    if(g.surface.z <= 0) return;
    g.minz = g.maxz = g.v[0].z;
    g.center = vec(0, 0, 0);
    loopi(4)
    {
        g.minz = min(g.minz, g.v[i].z);
        g.maxz = max(g.maxz, g.v[i].z);
    }
    loopi(numv) g.center.add(g.v[i]);
    g.center.div(numv);
    g.radius = 0;
    loopi(numv) g.radius = max(g.radius, g.v[i].dist(g.center));
    // Projecting along the normal's largest component leaves the triangle the largest area in the
    // two remaining axes a and b, so a triangle with any area does not collapse to a line in
    // lightmapplane.
    int dom = fabs(n.x) >= fabs(n.y) && fabs(n.x) >= fabs(n.z) ? 0 : (fabs(n.y) >= fabs(n.z) ? 1 : 2);
    int a = dom == 0 ? 1 : 0, b = dom == 2 ? 1 : 2;
    float us[3] = { verts[i1].lmu / 32767.0f, verts[i2].lmu / 32767.0f, verts[i3].lmu / 32767.0f },
          vs[3] = { verts[i1].lmv / 32767.0f, verts[i2].lmv / 32767.0f, verts[i3].lmv / 32767.0f };
    lightmapplane(g.v, us, a, b, g.tcu);
    lightmapplane(g.v, vs, a, b, g.tcv);
    g.texture = texture;
    g.lmid = lmid;
    vab->vc.grasstris.add(g);
}

// ---------------------------------------------------------------------------
// One face

struct facedesc
{
    int orient;
    ushort texture, envmap;
    const surfaceinfo *surface;
    const surfacenormals *normals;
    int tj, grassy;
    bool alpha;
};

// Takes four corners, where a repeated corner means a missing triangle, and files the vertices,
// triangles and grass of one layer of a face. All four vertices must be in before the triangles
// are filed: if the collector runs full, the face is left out as a whole.
static void addcubeverts(const faceslot &fs, const facedesc &f, const vec *pos)
{
    const VSlot &vslot = *fs.vslot;
    int dim = dimension(f.orient);
    bool sky = f.texture == DEFAULT_SKY;
    int shadowmask = sky || f.alpha ? 0 : calcshadowmask(pos);
    facelightmap lm(f.surface);
    texgen tg(vslot, fs, dim);
    // The same limit as in texgen, so the tangent tables are never read outside their rows and
    // agree with the texture coordinates.
    int rot = vslot.rotation >= 0 && vslot.rotation <= MAXVSLOTROTATION ? vslot.rotation : 0;
    vertex verts[4];
    int index[4];
    loopk(4)
    {
        vertex &v = verts[k];
        v.pos = pos[k];
        v.reserved = 0;
        v.u = tg.s.dot(pos[k]) + tg.soff;
        v.v = tg.t.dot(pos[k]) + tg.toff;
        v.lmu = v.lmv = 0;
        if(lm.page) lm.coords(*f.surface, k, v.lmu, v.lmv);
        cornernormal(v, f.normals, k, rot, dim, f.envmap);
        index[k] = vab->vc.addvert(v);
        if(index[k] < 0) return;
    }
    if(sky)
    {
        // Lowers the clip height to the lowest sky corner, cut to whole units: 100.75 * 8 is 806,
        // and shifted by 3 gives 100.
        loopk(4) vab->vc.skyclip = min(vab->vc.skyclip, int(pos[k].z * 8) >> 3);
        // Adds the bits of all sides but the face's own: orientation 2 adds 0x3B. Two sky faces of
        // different orientation therefore set all six.
        vab->vc.skyfaces |= 0x3F & ~(1 << f.orient);
    }
    // A usable lightmap is keyed by its texture, so surfaces on different pages of one texture can
    // share a batch. Reserved ids pass through unchanged, and a missing surface or an unusable
    // page leaves 0.
    ushort lmid = 0;
    if(lm.page) lmid = ushort(lm.page->tex);
    else if(f.surface && f.surface->lmid < LMID_RESERVED) lmid = f.surface->lmid;
    uchar alpha = NO_ALPHA;
    if(f.alpha) alpha = vslot.alphaback ? ALPHA_BACK : (vslot.alphafront ? ALPHA_FRONT : NO_ALPHA);
    // The dimension separates batches only for scrolling textures, whose movement depends on the
    // direction of the face. All others use 3, so their faces batch together whichever way they
    // look.
    sortkey key(f.texture, lmid, f.envmap, vslot.scrollS || vslot.scrollT ? dim : 3,
                f.surface ? f.surface->layer & LAYER_BLEND : LAYER_TOP, alpha);
    addtris(key, f.orient, verts, index, shadowmask, f.tj);
    if(!f.grassy) return;
    // Corners merged into one vertex have equal indices, so a triangle with two equal indices has
    // no area and gets no grass.
    bool tri0 = index[0] != index[1] && index[1] != index[2] && index[0] != index[2],
         tri1 = index[0] != index[2] && index[2] != index[3] && index[0] != index[3];
    if(f.grassy > 1 && tri0 && tri1) addgrasstri(0, verts, 4, f.texture, lmid);
    else
    {
        if(tri0) addgrasstri(0, verts, 3, f.texture, lmid);
        if(tri1) addgrasstri(1, verts, 3, f.texture, lmid);
    }
}

// Environment map of a face drawn with a slot.
static ushort faceenvmap(const faceslot &fs, int orient, int x, int y, int z, int size)
{
    if(!fs.envshader) return EMID_NONE;
    return fs.envtexture ? EMID_CUSTOM : ushort(closestenvmap(orient, x, y, z, size));
}

// The first t-joint of face orient in a chain sorted by edge.
static int facetjoint(int &tj, int orient)
{
    while(tj >= 0 && tjoints.inrange(tj) && tjoints[tj].edge < orient * 4) tj = tjoints[tj].next;
    // tj is advanced in the caller's variable, so faces must be asked for in rising order; the
    // chain is then walked once per cube. An edge number holds the face in its upper part: edge 9
    // belongs to face 2.
    if(!tjoints.inrange(tj)) tj = -1;
    return tj >= 0 && tjoints[tj].edge / 4 == orient ? tj : -1;
}

// The extra surface of a cube's numblends-th blend layer, or null when the
// cube does not hold that many.
static const surfaceinfo *blendsurface(const cube &c, int numblends)
{
    // c must have an extension with surfaces. The first six entries belong to the faces and the
    // blend layers follow in face order, so numblends 1 is entry 6.
    const surfaceinfo *surfs = c.ext->surfaces;
    int index = 6 + numblends - 1;
    return index < numcubesurfaces(surfs) ? &surfs[index] : nullptr;
}

// Sets c.visible and adds to the caller's two masks for all six faces, but makes vertices only for
// visible faces that are not merged; those come from genmergedfaces. In vis, bits 1 and 2 are the
// two triangles and bit 4 asks for the other diagonal.
void gencubeverts(cube &c, int x, int y, int z, int size, int csi, uchar &vismask, uchar &clipmask)
{
    c.visible = 0;
    int tj = c.ext ? c.ext->tjoints : -1, numblends = 0;
    const surfaceinfo *surfs = c.ext ? c.ext->surfaces : nullptr;
    const surfacenormals *normals = c.ext ? c.ext->normals : nullptr;
    loopi(6)
    {
        int vis = facevisibility(c, i, x, y, z, size);
        if(!vis)
        {
            if(touchingface(c, i))
            {
                if(clipvisibility(c, i, x, y, z, size)) c.visible |= 1 << i;
                if(faceedges(c, i) == F_SOLID) clipmask |= 1 << i;
            }
            continue;
        }
        bool sky = c.texture[i] == DEFAULT_SKY;
        if(!sky) vismask |= 1 << i;
        if(touchingface(c, i))
        {
            c.visible |= 1 << i;
            if(!sky && faceedges(c, i) == F_SOLID) clipmask |= 1 << i;
        }
        // Counted before merged faces are skipped, because their blend surfaces take up entries
        // too and later faces would otherwise pick the wrong one.
        if(surfs && surfs[i].layer & LAYER_BLEND) numblends++;
        if(c.merged & (1 << i)) continue;
        // The triangles always split between pos[0] and pos[2], so starting one corner later turns
        // the diagonal: order 1 splits along corners 1 and 3 of the face.
        int convex = faceconvexity(c, i), order = (vis & 4) || convex < 0 ? 1 : 0;
        vec pos[4];
        loopk(4) calcvert(c, x, y, z, size, pos[k], fv[i][(k + order) & 3]);
        // A hidden triangle is folded away by moving its own corner onto corner 0. The equal
        // positions give equal vertices, which calcshadowmask and the grass test take as no
        // triangle.
        if(!(vis & 1)) pos[1] = pos[0];
        if(!(vis & 2)) pos[3] = pos[0];
        faceslot fs, layerfs;
        buildfaceslot(c.texture[i], fs);
        bool haslayer = fs.vslot->layer && !(c.material & MAT_ALPHA);
        if(haslayer) buildfaceslot(fs.vslot->layer, layerfs);
        facedesc f;
        f.orient = i;
        f.texture = c.texture[i];
        f.envmap = faceenvmap(fs, i, x, y, z, size);
        f.surface = surfs ? &surfs[i] : nullptr;
        f.normals = normals ? &normals[i] : nullptr;
        f.tj = facetjoint(tj, i);
        // 2 allows one grass quad, which needs both triangles visible and in one plane; 1 makes
        // grass for each triangle separately.
        f.grassy = fs.grass && i != O_BOTTOM ? (vis == 3 && !convex ? 2 : 1) : 0;
        f.alpha = (c.material & MAT_ALPHA) != 0;
        // LAYER_BOTTOM draws only the slot's lower layer and a blend surface draws both, so this
        // call and the one below may each run alone or together.
        if(!f.surface || f.surface->layer != LAYER_BOTTOM) addcubeverts(fs, f, pos);
        if(f.surface && f.surface->layer)
        {
            facedesc l = f;
            l.texture = ushort(fs.vslot->layer);
            l.envmap = haslayer ? faceenvmap(layerfs, i, x, y, z, size) : EMID_NONE;
            // The lower layer of a blended face has a surface of its own, with its own lightmap; a
            // face showing only the lower layer keeps the face's surface.
            if(f.surface->layer & LAYER_BLEND) l.surface = blendsurface(c, numblends);
            l.grassy = 0;
            l.alpha = false;
            addcubeverts(haslayer ? layerfs : fs, l, pos);
        }
    }
}

// ---------------------------------------------------------------------------
// Merged faces

int genmergedfaces(cube &c, const ivec &co, int size, int minlevel)
{
    // Queues the merged faces whose rectangles start in this cube by size class, for
    // addmergedverts to draw later. Classes up to minlevel are skipped, yet the returned mask has
    // a bit for each face with a merge, queued or not.
    if(!c.ext || !c.ext->merges || isempty(c)) return 0;
    int tj = c.ext->tjoints, maxlevel = -1, numblends = 0, mask = 0;
    const surfaceinfo *surfs = c.ext->surfaces;
    loopi(6)
    {
        if(surfs && surfs[i].layer & LAYER_BLEND) numblends++;
        const mergeinfo &m = c.ext->merges[i];
        if(m.empty()) continue;
        mask |= 1 << i;
        mergedface mf;
        mf.orient = i;
        mf.mat = c.material;
        mf.tex = c.texture[i];
        mf.envmap = EMID_NONE;
        // The queue keeps pointers into the cube's extension, so the extension must stay in place
        // until addmergedverts has drawn the face.
        mf.surface = surfs ? &c.ext->surfaces[i] : nullptr;
        mf.normals = c.ext->normals ? &c.ext->normals[i] : nullptr;
        mf.tjoints = -1;
        genmergedverts(c, i, co, size, m, mf.v);
        int level = calcmergedsize(i, co, size, m, mf.v);
        if(level <= minlevel) continue;
        // A map can claim merges of any size; beyond the largest class the
        // face has no array to be drawn by.
        if(level > MAXMERGELEVEL) continue;
        mf.tjoints = facetjoint(tj, i);
        faceslot fs, layerfs;
        buildfaceslot(mf.tex, fs);
        bool haslayer = fs.vslot->layer && !(c.material & MAT_ALPHA);
        if(haslayer) buildfaceslot(fs.vslot->layer, layerfs);
        int x = co.x, y = co.y, z = co.z;
        mf.envmap = faceenvmap(fs, i, x, y, z, size);
        ushort envmap2 = haslayer ? faceenvmap(layerfs, i, x, y, z, size) : EMID_NONE;
        // A blended face is queued twice, its lower layer first with its own surface. A face
        // showing only the lower layer is queued once, with texture and environment map switched
        // to that layer.
        if(mf.surface && mf.surface->layer & LAYER_BLEND)
        {
            mergedface blend = mf;
            blend.tex = ushort(fs.vslot->layer);
            blend.envmap = envmap2;
            blend.surface = const_cast<surfaceinfo *>(blendsurface(c, numblends));
            vab->vamerges[level].add(blend);
        }
        else if(mf.surface && mf.surface->layer == LAYER_BOTTOM)
        {
            mf.tex = ushort(fs.vslot->layer);
            mf.envmap = envmap2;
        }
        vab->vamerges[level].add(mf);
        maxlevel = max(maxlevel, level);
    }
    if(maxlevel >= 0)
    {
        // Tells the walk the largest class that has faces waiting, and that some began below the
        // current node.
        vab->vamergemax = max(vab->vamergemax, maxlevel);
        vab->vahasmerges |= MERGE_ORIGIN;
    }
    return mask;
}

// Draws the queued faces of one class into the array being collected. The list is emptied
// afterwards, so each face is drawn by a single array, and MERGE_USE is set only if there was
// something to draw.
void addmergedverts(int level)
{
    vector<mergedface> &mfl = vab->vamerges[level];
    if(mfl.empty()) return;
    loopv(mfl)
    {
        const mergedface &mf = mfl[i];
        faceslot fs;
        buildfaceslot(mf.tex, fs);
        facedesc f;
        f.orient = mf.orient;
        f.texture = mf.tex;
        f.envmap = mf.envmap;
        f.surface = mf.surface;
        f.normals = mf.normals;
        f.tj = mf.tjoints;
        // A merged face is a whole flat rectangle, so its grass can be one quad.
        f.grassy = fs.grass && mf.orient != O_BOTTOM && (!mf.surface || mf.surface->layer != LAYER_BOTTOM) ? 2 : 0;
        f.alpha = (mf.mat & MAT_ALPHA) != 0;
        addcubeverts(fs, f, mf.v);
        vab->vahasmerges |= MERGE_USE;
    }
    mfl.setsize(0);
}
