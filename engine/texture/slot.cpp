// Texture slots and material slots: the texture command that defines them
// layer by layer, lookup with fallbacks, background loading, the
// combination of layers into one GL texture on either render path,
// thumbnails for the texture browser, and the hidden-face repair.
#include "cube.h"
#include "environment.h"
#include "glcaps.h"
#include "octa.h"
#include "gameprotocol.h"
#include "shader.h"
#include "texture.h"
#include "vaneeds.h"
#include "vslot.h"

namespace
{
    // Slot indices waiting for dobgload, oldest first. lookupslot adds an index only when it is
    // not queued yet. An index can outlive its slot after texturereset, so dobgload checks the
    // range again.
    vector<int> requested_slots;
    // The material the latest diffuse layer named, or -1 for an ordinary slot. Layers of other
    // types carry no target of their own and follow it.
    int lastmaterial = -1;

    // The layer letters of the texture command, in type order.
    const char *const LAYERLETTERS[] = { "c", "u", "d", "n", "g", "s", "z", "e" };

    // A word that is neither a listed letter nor a number, such as a material name, becomes 0
    // through atoi, the same type as "c".
    int layertype(const char *type)
    {
        loopi(sizeof(LAYERLETTERS) / sizeof(LAYERLETTERS[0])) if(!strcmp(type, LAYERLETTERS[i])) return i;
        return atoi(type);
    }

    // The slot a layer goes into, or null when the command must be refused.
    Slot *targetslot(int matslot, int tnum, int forcedindex)
    {
        // The order decides: a material wins over a forced index, and only an ordinary diffuse
        // layer without one opens a new slot. The caller has checked both ranges and that a last
        // slot exists.
        if(matslot >= 0) return &materialslots[matslot];
        if(forcedindex > 0) return slots[forcedindex];
        if(tnum != TEX_DIFFUSE) return slots.last();
        return slots.add(new Slot(slots.length()));
    }

    // The first unchanged variant after the last claimed one becomes the
    // slot's base, with the variants chained behind it: the map's variant
    // section created them before the slot definitions ran.
    void claimbasevariant(Slot &s)
    {
        // The search starts behind the base of the nearest other slot that has variants: if that
        // base has index 4, it starts at 5. Changed variants in between are passed over, as they
        // belong to some base's chain.
        int start = 0;
        for(int i = slots.length() - 1; i >= 0; i--)
            if(slots[i] != &s && slots[i]->variants) { start = slots[i]->variants->index + 1; break; }
        for(int i = max(start, 0); i < vslots.length(); i++)
        {
            if(vslots[i]->changed) continue;
            s.variants = vslots[i];
            // The whole chain moves to this slot, and clearing linked makes each variant link its
            // shader again for the new owner.
            for(VSlot *vs = vslots[i]; vs; vs = vs->next)
            {
                vs->slot = &s;
                vs->linked = false;
            }
            return;
        }
        // With no unchanged variant left, a new one goes to the end of vslots. It is chained at
        // the tail unless it already heads the slot's list.
        VSlot *vs = vslots.add(new VSlot(&s, vslots.length()));
        if(s.variants != vs)
        {
            VSlot **tail = &s.variants;
            while(*tail) tail = &(*tail)->next;
            *tail = vs;
        }
    }

    // Out-of-range values are corrected, not refused: negative offsets become 0 and a scale of
    // zero or less becomes 1.
    void resetbasevariant(VSlot &vs, int rot, int xoffset, int yoffset, float scale)
    {
        vs.reset();
        vs.rotation = clamp(rot, 0, int(MAXVSLOTROTATION));
        vs.xoffset = max(xoffset, 0);
        vs.yoffset = max(yoffset, 0);
        vs.scale = scale <= 0 ? 1 : scale;
        propagatevslot(&vs, (1 << VSLOT_NUM) - 1);
    }
}

// Names that would leave the data tree are refused here as well as by the
// loader, so that no slot ever holds one.
static bool safelayername(const char *name)
{
    const char *file = name;
    // Only what follows the last '>' names a file, so "<mad:0.5>../x.png" is judged as "../x.png"
    // and refused.
    if(*file == '<')
    {
        const char *close = strrchr(file, '>');
        if(close) file = close + 1;
    }
    if(*file == '/' || *file == '\\' || strstr(file, "..")) return false;
    return true;
}

// A diffuse layer opens or replaces a slot and sets its shader and base variant; the layers after
// it are added to the same slot. The refusals come before any slot is touched, so a refused
// command leaves the slots as they were.
void texture(const char *type, const char *name, int rot, int xoffset, int yoffset, float scale, int forcedindex)
{
    if(slots.length() >= MAXSLOTS) return;
    int matslot = findmaterial(type), tnum = layertype(type);
    if(tnum == TEX_DIFFUSE) lastmaterial = matslot;
    else if(lastmaterial >= 0) matslot = lastmaterial;
    else if(slots.empty()) return;
    // This also catches layers that took over lastmaterial from a refused diffuse layer, and it
    // keeps the index into materialslots within bounds.
    if(matslot >= MATF_VOLUMESLOTS)
    {
        conoutf(CON_ERROR, "texture: material %s has no material slot", type);
        return;
    }
    if(forcedindex > 0 && forcedindex >= slots.length())
    {
        conoutf(CON_ERROR, "texture: no slot %d to replace (%d slots)", forcedindex, slots.length());
        return;
    }
    if(!safelayername(name))
    {
        conoutf(CON_ERROR, "texture: refusing a name outside the data tree: %s", name);
        return;
    }
    // Only the diffuse layer empties a replaced slot; layers that follow with the same index add
    // to it.
    if(forcedindex > 0 && tnum == TEX_DIFFUSE && matslot < 0) slots[forcedindex]->reset();
    Slot &s = *targetslot(matslot, tnum, forcedindex);
    // Clearing loaded makes the next loading lookup take in the new layer.
    s.loaded = false;
    // The type may be any number from atoi, so the range is checked before shifting.
    if(tnum >= 0 && tnum < 32) s.texmask |= 1 << tnum;
    if(s.sts.length() >= 8) conoutf(CON_WARN, "warning: too many textures in slot %d", slots.length() - 1);
    Slot::Tex &st = s.sts.add();
    st.type = tnum;
    st.combined = -1;
    st.t = nullptr;
    copystring(st.name, name);
    path(st.name);
    // Rotation, offsets and scale belong to the base variant, so those given with other layers are
    // ignored.
    if(tnum != TEX_DIFFUSE) return;
    setslotshader(s);
    if(matslot < 0) claimbasevariant(s);
    resetbasevariant(*s.variants, rot, xoffset, yoffset, scale);
}

// ---------------------------------------------------------------------------
// Lookup

Slot &lookupslot(int index, bool load)
{
    // An index out of range falls back to slot 1, or to the dummy slot when there are fewer than
    // two slots.
    Slot *s = slots.inrange(index) ? slots[index] : slots.length() > 1 ? slots[1] : &dummyslot;
    if(!load || s->loaded) return *s;
    // A fallback has no valid index to queue, so it is loaded at once.
    if(!slots.inrange(index))
    {
        loadslot(*s, false);
        return *s;
    }
    if(requested_slots.find(index) < 0) requested_slots.add(index);
    // Until dobgload reaches the slot, its layers show the placeholder instead of a null texture.
    loopv(s->sts) s->sts[i].t = notexture;
    return *s;
}

// Unlike lookupslot this loads at once. The index is clamped, and linked is set only after both
// the layers and the shader are ready.
MSlot &lookupmaterialslot(int index, bool load)
{
    MSlot &s = materialslots[clamp(index, 0, MATF_VOLUMESLOTS - 1)];
    if(load && !s.linked)
    {
        if(!s.loaded) loadslot(s, true);
        linkvslotshader(s);
        s.linked = true;
    }
    return s;
}

void resetbgload() { requested_slots.setsize(0); }

// Loads one slot per call unless all is set. Stale indices do not count: with 100 slots and 3,
// 900, 5 queued, the first call loads 3 and the second drops 900 and loads 5.
void dobgload(bool all)
{
    while(requested_slots.length())
    {
        int index = requested_slots.remove(0);
        if(!slots.inrange(index)) continue;
        loadslot(*slots[index], false);
        if(!all) break;
    }
}

int numrequestedslots() { return requested_slots.length(); }

// ---------------------------------------------------------------------------
// Loading and combining layers

static bool ffenvmapping(Slot &s)
{
    return !shaderpath() && s.shader && s.shader->type & SHADER_ENVMAP && s.ffenv && hasCM && maxtmus > 1;
}

// Appends one layer without a terminating zero, which the callers add last. A merged layer follows
// '&', as in data/stone.png&data/stone_s.png.
static void addname(vector<char> &key, Slot &slot, Slot::Tex &t, bool combined = false, const char *prefix = nullptr)
{
    if(combined) key.add('&');
    if(prefix) key.put(prefix, strlen(prefix));
    defformatstring(tname)("data/%s", t.name);
    path(tname);
    key.put(tname, strlen(tname));
}

// Marks the layers merged into layer index and appends them to the key.
static void choosemerged(vector<char> &key, Slot &s, int index, bool ffenv)
{
    Slot::Tex &t = s.sts[index];
    loopv(s.sts)
    {
        Slot::Tex &b = s.sts[i];
        // A layer goes into one other layer at most, so one that is already merged is passed over.
        if(i == index || b.combined >= 0) continue;
        bool merge = false;
        const char *prefix = nullptr;
        if(shaderpath())
            merge = (t.type == TEX_DIFFUSE && b.type == TEX_SPEC) || (t.type == TEX_NORMAL && b.type == TEX_DEPTH);
        else if(t.type == TEX_DIFFUSE)
        {
            merge = b.type == TEX_DECAL || b.type == TEX_NORMAL || (b.type == TEX_SPEC && ffenv);
            if(b.type == TEX_NORMAL || b.type == TEX_SPEC) prefix = "<ffenv>";
        }
        if(!merge) continue;
        b.combined = index;
        addname(key, s, b, true, prefix);
        // A shader-path texture takes one extra layer, as its alpha channel is the only room left.
        if(shaderpath()) break;
    }
}

// Widening as the merges need it: to three bytes, or to four with an
// opaque alpha.
static void widen(ImageData &d, int bpp)
{
    if(bpp >= 4) forcergbaimage(d);
    else forcergbimage(d);
}

// The loops run over the size of d, so s must be at least as large; callers scale it first. A body
// must have no comma outside parentheses, because braces do not stop the preprocessor from
// splitting it into another argument.
#define readwritetex(d, s, body) do { loop(y, d.h) loop(x, d.w) \
    { uchar *dst = &d.data[y * d.pitch + x * d.bpp]; const uchar *src = &s.data[y * s.pitch + x * s.bpp]; body; } } while(0)

static void mergedepth(ImageData &base, ImageData &depth)
{
    // The base needs its fourth byte before the height, the depth layer's first channel, can be
    // stored there.
    widen(base, 4);
    readwritetex(base, depth, dst[3] = src[0]);
}

// Bakes the normal map into the colours as light from straight ahead: f = max(2 * blue - 255, 0),
// so blue 255 keeps a texel, 200 gives 145 and 127 or less gives black. With environment mapping,
// alpha is scaled by f too, or filled with it when the base has none and a specular layer exists
// or the map is flat.
static void mergenormal(ImageData &base, ImageData &normal, bool ffenv, bool hasspec)
{
    if(normal.bpp < 3) return;
    bool allflat = true;
    loop(y, normal.h) loop(x, normal.w) if(normal.data[y * normal.pitch + x * normal.bpp + 2] < 248) allflat = false;
    if(ffenv && base.bpp >= 4)
    {
        readwritetex(base, normal, { int f = max(2 * src[2] - 255, 0); loopk(4) dst[k] = dst[k] * f / 255; });
    }
    else if(ffenv && (hasspec || allflat))
    {
        widen(base, 4);
        readwritetex(base, normal, { int f = max(2 * src[2] - 255, 0); loopk(3) dst[k] = dst[k] * f / 255; dst[3] = f; });
    }
    else
    {
        widen(base, 3);
        readwritetex(base, normal, { int f = max(2 * src[2] - 255, 0); loopk(3) dst[k] = dst[k] * f / 255; });
    }
}

static void mergedecal(ImageData &base, ImageData &decal)
{
    if(decal.bpp != 4) return;
    widen(base, 3);
    // Decal alpha weighs the two colours: base 100, decal 200 and alpha 51 give (100 * 204 + 200 *
    // 51) / 255 = 120.
    readwritetex(base, decal, loopk(3) dst[k] = (dst[k] * (255 - src[3]) + src[k] * src[3]) / 255);
}

static void mergelayers(Slot &s, int index, ImageData &base, bool ffenv)
{
    // Looked up ahead of the merging, because the specular layer may come after the normal layer
    // that needs to know of it.
    bool hasspec = false;
    loopv(s.sts) if(s.sts[i].combined == index && s.sts[i].type == TEX_SPEC) hasspec = true;
    loopv(s.sts)
    {
        Slot::Tex &b = s.sts[i];
        if(b.combined != index) continue;
        ImageData layer;
        // A layer that cannot be read is left out and the base is still used.
        if(!texturedata(layer, nullptr, &b)) continue;
        if(layer.compressed) continue;
        if(layer.w != base.w || layer.h != base.h) scaleimage(layer, base.w, base.h);
        switch(b.type)
        {
            case TEX_SPEC: mergespec(base, layer, !shaderpath() && ffenv); break;
            case TEX_DEPTH: mergedepth(base, layer); break;
            case TEX_NORMAL: mergenormal(base, layer, ffenv, hasspec); break;
            case TEX_DECAL: mergedecal(base, layer); break;
        }
        if(shaderpath()) break;
    }
}

static void texcombine(Slot &s, int index, Slot::Tex &t, bool forceload)
{
    // The fixed-function path binds only diffuse and glow layers by themselves; the others get the
    // placeholder unless loading is forced.
    if(!shaderpath() && t.type != TEX_DIFFUSE && t.type != TEX_GLOW && !forceload)
    {
        t.t = notexture;
        return;
    }
    bool ffenv = ffenvmapping(s);
    vector<char> key;
    addname(key, s, t);
    // Merging is decided before the table lookup: the key must name all the merged layers, and
    // they must be marked even when the texture already exists, or loadslot would load them
    // separately.
    if(!forceload) choosemerged(key, s, index, ffenv);
    key.add('\0');
    t.t = textures.access(key.getbuf());
    if(t.t) return;
    ImageData base;
    int compress = 0;
    // Passing compress lets texturedata prefer a DDS file, and brings back what the compress and
    // nocompress modifiers ask for.
    if(!texturedata(base, nullptr, &t, true, &compress))
    {
        t.t = notexture;
        return;
    }
    if(!base.compressed) mergelayers(s, index, base, ffenv);
    t.t = newtexture(nullptr, key.getbuf(), base, 0, true, true, false, compress);
}

void loadslot(Slot &s, bool forceload)
{
    // The shader comes first, since the environment map tests below read it.
    linkslotshader(s);
    loopv(s.sts)
    {
        Slot::Tex &t = s.sts[i];
        if(t.combined >= 0) continue;
        if(t.type == TEX_ENVMAP)
        {
            bool usable = shaderpath() || (s.shader && s.shader->type & SHADER_ENVMAP && s.ffenv && maxtmus > 1) || forceload;
            if(hasCM && usable) t.t = cubemapload(t.name, true, true, false);
        }
        else texcombine(s, i, t, forceload);
    }
    // Set even when layers failed, so that a missing file is not read again on each lookup.
    s.loaded = true;
}

void firstlayersize(Slot &s, int &xs, int &ys)
{
    xs = ys = 0;
    if(s.sts.empty() || !s.sts[0].t) return;
    xs = s.sts[0].t->xs;
    ys = s.sts[0].t->ys;
}

// The layer-mask images that loaded slots name, made ready for the
// lightmapper's blend alpha; one that cannot be read stays absent.
void loadlayermasks()
{
    loopv(slots)
    {
        Slot &s = *slots[i];
        if(!s.loaded || !s.layermaskname || s.layermask) continue;
        ImageData *mask = new ImageData;
        if(texturedata(*mask, s.layermaskname, nullptr, false) && mask->data && !mask->compressed && mask->w > 0 &&
           mask->h > 0)
            s.layermask = mask;
        else delete mask;
    }
}

void freeslotimages(Slot &s)
{
    // The slot owns its mask. Clearing the pointer lets loadlayermasks read the image again.
    delete s.layermask;
    s.layermask = nullptr;
}

void linkslotshaders()
{
    loopv(slots) if(slots[i]->loaded) linkslotshader(*slots[i]);
    loopv(vslots) if(vslots[i]->linked) linkvslotshader(*vslots[i]);
    loopi(MATF_VOLUMESLOTS) if(materialslots[i].loaded)
    {
        linkslotshader(materialslots[i]);
        linkvslotshader(materialslots[i]);
    }
}

// Only forgets the textures, without freeing them. The merge marks must go too, or choosemerged
// would pass over those layers at the next load.
static void unloadslot(Slot &s)
{
    s.loaded = false;
    s.grasstex = s.thumbnail = nullptr;
    loopv(s.sts)
    {
        s.sts[i].t = nullptr;
        s.sts[i].combined = -1;
    }
}

void cleanupslots()
{
    loopv(slots) unloadslot(*slots[i]);
    loopi(MATF_VOLUMESLOTS)
    {
        unloadslot(materialslots[i]);
        materialslots[i].linked = false;
    }
    loopv(vslots) vslots[i]->linked = false;
}

int texturereset(int n)
{
    // A refused reset returns the unchanged slot count.
    if(!var::overridevars && !game::allowedittoggle()) return slots.length();
    resetslotshader();
    int limit = clamp(n, 0, slots.length());
    for(int i = limit; i < slots.length(); i++)
    {
        Slot *s = slots[i];
        // Variants outlive their slot, so they are pointed at the dummy slot before the delete
        // would leave them dangling.
        for(VSlot *vs = s->variants; vs; vs = vs->next) vs->slot = &dummyslot;
        delete s;
    }
    slots.setsize(limit);
    return limit;
}

// ---------------------------------------------------------------------------
// Thumbnails

static void addglow(ImageData &base, ImageData &glow, const vec &color)
{
    if(glow.w != base.w || glow.h != base.h) scaleimage(glow, base.w, base.h);
    widen(base, 3);
    // The sum is capped at 255: 230 plus a glow of 100 at 0.5 would be 280. A glow of fewer than
    // three channels uses its first byte for all colours.
    if(glow.bpp >= 3) readwritetex(base, glow, loopk(3) dst[k] = min(255, dst[k] + int(src[k] * color[k])));
    else readwritetex(base, glow, loopk(3) dst[k] = min(255, dst[k] + int(src[0] * color[k])));
}

// The blend layer, at half size, fills the quarter from the middle on.
static void addlayerquarter(ImageData &base, ImageData &layer)
{
    forcergbimage(base);
    forcergbimage(layer);
    int w = base.w / 2, h = base.h / 2;
    // An edge of one texel halves to zero and leaves no quarter to fill.
    if(w <= 0 || h <= 0) return;
    scaleimage(layer, w, h);
    loop(y, h) loop(x, w) memcpy(&base.data[(y + h) * base.pitch + (x + w) * base.bpp], &layer.data[y * layer.pitch + x * layer.bpp], 3);
}

static bool isunitcolor(const vec &c) { return c.x == 1 && c.y == 1 && c.z == 1; }

Texture *loadthumbnail(Slot &slot)
{
    if(slot.thumbnail) return slot.thumbnail;
    if(!slot.variants || slot.sts.empty())
    {
        slot.thumbnail = notexture;
        return slot.thumbnail;
    }
    VSlot &vs = *slot.variants;
    linkslotshader(slot, false);
    linkvslotshader(vs, false);
    vector<char> key;
    // The colours are part of the key, so slots that share an image but differ in colour get
    // separate thumbnails.
    defformatstring(prefix)("<thumbnail:%.2f/%.2f/%.2f>", vs.colorscale.x, vs.colorscale.y, vs.colorscale.z);
    addname(key, slot, slot.sts[0], false, isunitcolor(vs.colorscale) ? "<thumbnail>" : prefix);
    int glow = -1;
    loopv(slot.sts) if(slot.sts[i].type == TEX_GLOW) { glow = i; break; }
    if(glow >= 0)
    {
        formatstring(prefix)("<glow:%.2f/%.2f/%.2f>", vs.glowcolor.x, vs.glowcolor.y, vs.glowcolor.z);
        addname(key, slot, slot.sts[glow], true, prefix);
    }
    VSlot *layer = vs.layer ? &lookupvslot(vs.layer, false) : nullptr;
    Slot *layerslot = layer && layer->slot && layer->slot->sts.length() ? layer->slot : nullptr;
    if(layerslot)
    {
        formatstring(prefix)("<layer:%.2f/%.2f/%.2f>", layer->colorscale.x, layer->colorscale.y, layer->colorscale.z);
        addname(key, slot, layerslot->sts[0], true, isunitcolor(layer->colorscale) ? "<layer>" : prefix);
    }
    key.add('\0');
    path(key.getbuf());
    if((slot.thumbnail = textures.access(key.getbuf()))) return slot.thumbnail;
    ImageData image;
    if(!texturedata(image, nullptr, &slot.sts[0], false))
    {
        slot.thumbnail = notexture;
        return slot.thumbnail;
    }
    if(!isunitcolor(vs.colorscale)) texmad(image, vs.colorscale, vec(0, 0, 0));
    // The source size is kept before shrinking and stored in the texture later: a 512x256 image
    // becomes 64x64 texels but still reports 512x256.
    int xs = image.w, ys = image.h;
    if(image.w > 64 || image.h > 64) scaleimage(image, min(image.w, 64), min(image.h, 64));
    ImageData glowimage;
    if(glow >= 0 && texturedata(glowimage, nullptr, &slot.sts[glow], false)) addglow(image, glowimage, vs.glowcolor);
    ImageData layerimage;
    if(layerslot && texturedata(layerimage, nullptr, &layerslot->sts[0], false))
    {
        if(!isunitcolor(layer->colorscale)) texmad(layerimage, layer->colorscale, vec(0, 0, 0));
        // Drawn after the glow, so the quarter shows the blend layer alone.
        addlayerquarter(image, layerimage);
    }
    Texture *t = newtexture(nullptr, key.getbuf(), image, 0, false, false, true);
    t->xs = xs;
    t->ys = ys;
    slot.thumbnail = t;
    return t;
}

// ---------------------------------------------------------------------------
// Hidden faces

void fixinsidefaces(cube *c, const ivec &o, int size, int tex)
{
    loopi(8)
    {
        ivec co(i, o.x, o.y, o.z, size);
        // size is the edge of these eight cubes and halves with each level down. Only faces
        // without visible triangles are changed.
        if(c[i].children) fixinsidefaces(c[i].children, co, size >> 1, tex);
        else loopj(6) if(!visibletris(c[i], j, co.x, co.y, co.z, size)) c[i].texture[j] = ushort(tex);
    }
}
