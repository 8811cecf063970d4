// The GL lightmap textures the world is drawn with: the six reserved ids
// (ambient, bright and dark, each a pair) as single texels, then the pages,
// batched up to batchlightmaps to a texture (1, 2, 4, 8 ... pages in a 1x1,
// 2x1, 2x2, 4x2 ... arrangement), those with and without alpha apart. On
// the fixed-function path bump pages are drawn as plain colour and their
// direction pages get no texture.
#include "cube.h"
#include "glcaps.h"
#include "lighting.h"
#include "lightmap.h"
#include "lightmaptex.h"
#include "octa.h"
#include "renderdata.h"
#include "texture.h"

// Uploads the lightmap pages as GL textures and notes in each page, as tex, offsetx and offsety,
// where its texels landed. Readers go through updatelightmaptexs, which compares madeversion with
// lightmapversion and, when they differ, deletes everything and runs genlightmaptexs once per
// alpha group. A page with tex below 0 is still to be placed, so dropping textures and resetting
// the pages must happen together, as in cleanuplightmaps. A single changed face takes the shorter
// way through updatelightmap, which overwrites only its block.
static void lightmaptexschanged()
{
    cleanuplightmaps();
    initlights();
    allchanged();
}
VARFN(convertlms, 0, 1, 1, lightmaptexschanged, 0);
VARFN(roundlightmaptex, 0, 4, 16, lightmaptexschanged, 0);
VARFN(batchlightmaps, 0, 4, 256, lightmaptexschanged, 0);

vector<LightMapTexture> lightmaptexs;
// The page set the textures were made from.
static int madeversion = -1;

static bool fixedfunction() { return renderpath == R_FIXEDFUNCTION; }

// The reference points into lightmaptexs, so it holds only until the next entry is added.
static LightMapTexture &addlightmaptex(int w, int h, int type)
{
    LightMapTexture &t = lightmaptexs.add();
    t.w = w;
    t.h = h;
    t.type = type;
    t.unlitx = t.unlity = -1;
    glGenTextures(1, &t.id);
    return t;
}

static void genreservedlightmaptexs()
{
    while(lightmaptexs.length() < LMID_RESERVED)
    {
        int i = lightmaptexs.length();
        // The condition is the whole of "fixedfunction() || i & 1": entry 2 is diffuse and entry 3
        // a direction texture, while on the fixed-function path all six get LM_BUMPMAP1.
        addlightmaptex(1, 1, fixedfunction() || i & 1 ? LM_BUMPMAP1 : LM_DIFFUSE);
    }
    uchar grey = uchar(fullbrightlevel);
    const uchar colours[LMID_RESERVED][3] =
    {
        { ambientcolor.x, ambientcolor.y, ambientcolor.z }, { 128, 128, 255 }, { grey, grey, grey }, { 128, 128, 255 },
        { 0, 0, 0 }, { 128, 128, 255 }
    };
    loopi(LMID_RESERVED) createtexture(lightmaptexs[i].id, 1, 1, colours[i], 0, 1, GL_RGB);
}

// ---------------------------------------------------------------------------
// Unlit texels

static bool isflat(const uchar *dir) { return dir[0] == 128 && dir[1] == 128 && dir[2] == 255; }

// A texel of the first two rows that is black (made the ambient colour) or
// already the ambient colour, with a flat direction on a bump page's
// partner.
static void findunlit(int i)
{
    LightMap &lm = lightmaps[i];
    int kind = lm.type & LM_TYPE;
    LightMap *dirs = nullptr;
    if(kind == LM_BUMPMAP0)
    {
        if(!lightmaps.inrange(i + 1) || (lightmaps[i + 1].type & LM_TYPE) != LM_BUMPMAP1) return;
        dirs = &lightmaps[i + 1];
    }
    else if(kind != LM_DIFFUSE) return;
    if(!lm.data || (dirs && !dirs->data)) return;
    loop(y, 2) loop(x, LM_PACKW)
    {
        uchar *c = &lm.data[lm.bpp * (x + y * LM_PACKW)], *d = dirs ? &dirs->data[3 * (x + y * LM_PACKW)] : nullptr;
        bool black = !c[0] && !c[1] && !c[2];
        // An ambient texel counts only if its direction is flat too; a black one is taken whatever
        // its direction, since both are rewritten below.
        bool ambient = c[0] == ambientcolor.x && c[1] == ambientcolor.y && c[2] == ambientcolor.z && (!d || isflat(d));
        if(!black && !ambient) continue;
        if(black)
        {
            // This changes the page's own texels, so the search has to run before the page is
            // copied or uploaded.
            loopk(3) c[k] = ambientcolor[k];
            if(d)
            {
                d[0] = d[1] = 128;
                d[2] = 255;
            }
        }
        lm.unlitx = x;
        lm.unlity = y;
        return;
    }
}

// ---------------------------------------------------------------------------
// Batching pages into textures

namespace
{
    bool takespart(const LightMap &lm, int flagmask, int flagval)
    {
        // A page that has been placed no longer qualifies, which is how genlightmaptexs moves on
        // from batch to batch.
        return lm.tex < 0 && (lm.type & flagmask) == flagval && lm.data;
    }

    bool inbatch(const LightMap &lm, int kind)
    {
        int k = lm.type & LM_TYPE;
        if(fixedfunction()) return k != LM_BUMPMAP1;
        return k == kind;
    }

    int texlimit()
    {
        // The result counts pages, not texels: a side of 2048 gives 4 * 4 = 16, and batchlightmaps
        // may lower that. A limit of 0 still lets one page through, because log2floor(0) is 0 and
        // the batch takes 1 << 0 pages.
        int side = maxtexsize ? min(maxtexsize, hwtexsize) : hwtexsize;
        int pages = (side / LM_PACKW) * (side / LM_PACKW);
        return min(pages, int(batchlightmaps));
    }

    int log2floor(int n)
    {
        // For n = 5 the loop passes 2 and 4 and stops at 8, giving 2; 0 and 1 both give 0.
        int used = 0;
        while(n > 1 && (2 << used) <= n) used++;
        return n > 1 ? used : 0;
    }

    void copylightmap(const LightMap &lm, uchar *dst, int w, int x, int y)
    {
        // Rows are w texels apart in the staging image but LM_PACKW apart in the page. Both use
        // the page's bpp, so all pages of a batch must have the same one.
        loop(row, LM_PACKH) memcpy(&dst[lm.bpp * ((y + row) * w + x)], &lm.data[lm.bpp * row * LM_PACKW], lm.bpp * LM_PACKW);
    }

    // Bump lighting baked into the colour for the fixed-function path.
    void convertlightmap(const LightMap &lm, const LightMap &dirs, uchar *dst, int w, int x, int y)
    {
        loop(row, LM_PACKH) loop(col, LM_PACKW)
        {
            const uchar *src = &lm.data[lm.bpp * (row * LM_PACKW + col)];
            // Maps the direction's third byte from 0..255 to -255..255. A colour of 200 with byte
            // 192 gives z = 129 and 200 * 129 / 255 = 101; a negative z ends at the ambient colour
            // through the max below.
            int z = 2 * int(dirs.data[3 * (row * LM_PACKW + col) + 2]) - 255;
            uchar *out = &dst[lm.bpp * ((y + row) * w + x + col)];
            loopk(3) out[k] = uchar(max(int(src[k]) * z / 255, int(ambientcolor[k])));
            if(lm.bpp > 3) out[3] = src[3];
        }
    }

    void placepage(int i, int texindex, LightMapTexture &t, int x, int y, uchar *staging)
    {
        LightMap &lm = lightmaps[i];
        lm.tex = texindex;
        lm.offsetx = x;
        lm.offsety = y;
        // The first page placed with an unlit texel supplies the one for the whole texture,
        // shifted by the page's offset: texel 3 of a page at x 512 becomes 515.
        if(t.unlitx < 0 && lm.unlitx >= 0)
        {
            t.unlitx = x + lm.unlitx;
            t.unlity = y + lm.unlity;
        }
        if(!staging) return;
        bool convert = fixedfunction() && (lm.type & LM_TYPE) == LM_BUMPMAP0 && convertlms && lightmaps.inrange(i + 1) &&
                       lightmaps[i + 1].data;
        if(convert) convertlightmap(lm, lightmaps[i + 1], staging, t.w, x, y);
        else copylightmap(lm, staging, t.w, x, y);
    }
}

void genlightmaptexs(int flagmask, int flagval)
{
    // The reserved entries must exist before any page texture is added, or a page would take one
    // of their indices.
    if(lightmaptexs.length() < LMID_RESERVED) genreservedlightmaptexs();
    int remaining[3] = { 0, 0, 0 }, total = 0;
    loopv(lightmaps)
    {
        LightMap &lm = lightmaps[i];
        if(!takespart(lm, flagmask, flagval)) continue;
        int kind = lm.type & LM_TYPE;
        if(kind > LM_BUMPMAP1) continue;
        remaining[kind]++;
        total++;
        if(lm.unlitx < 0) findunlit(i);
    }
    if(fixedfunction())
    {
        // Here bump pages count as diffuse ones, and direction pages leave the total because no
        // batch will take them.
        remaining[LM_DIFFUSE] += remaining[LM_BUMPMAP0];
        total -= remaining[LM_BUMPMAP1];
        remaining[LM_BUMPMAP0] = remaining[LM_BUMPMAP1] = 0;
    }
    int sizelimit = texlimit();
    while(total > 0)
    {
        // Each batch starts at the lowest page not yet placed. If every bump page is followed by
        // its partner, the batch after a colour batch is therefore that of its directions, with
        // the same count and layout and the next texture index.
        int first = -1;
        loopv(lightmaps) if(takespart(lightmaps[i], flagmask, flagval) &&
                            (!fixedfunction() || (lightmaps[i].type & LM_TYPE) != LM_BUMPMAP1))
        {
            first = i;
            break;
        }
        if(first < 0) break;
        const LightMap &firstlm = lightmaps[first];
        int kind = fixedfunction() ? LM_DIFFUSE : firstlm.type & LM_TYPE;
        // Takes the largest power of two that the pages left and the limit allow: 7 pages with a
        // limit of 4 give used = 2 and taken = 4.
        int used = log2floor(min(remaining[kind], sizelimit)), taken = 1 << used;
        remaining[kind] -= taken;
        // Doubles the texture to hold the leftovers too, if roundlightmaptex and the limit permit.
        // With 7 pages, a limit of 16 and roundlightmaptex 8, the first 4 are joined by the other
        // 3 in a texture of 8 places; with roundlightmaptex 4 they stay for later textures.
        if(remaining[kind] > 0 && (2 << used) <= min(int(roundlightmaptex), sizelimit))
        {
            int more = min(remaining[kind], 1 << used);
            remaining[kind] -= more;
            taken += more;
            used++;
        }
        total -= taken;
        int texindex = lightmaptexs.length();
        // Width doubles first, then height: used = 3 gives 2048x1024.
        LightMapTexture &t = addlightmaptex(LM_PACKW << ((used + 1) / 2), LM_PACKH << (used / 2), firstlm.type);
        // A lone page that needs no conversion is uploaded straight from its own texels; otherwise
        // the image is put together in a staging buffer first.
        bool staged = used > 0 || (fixedfunction() && (firstlm.type & LM_TYPE) == LM_BUMPMAP0 && convertlms);
        int bpp = firstlm.bpp;
        uchar *staging = staged ? new uchar[bpp * t.w * t.h] : nullptr;
        // Places that no page fills, as after rounding up, stay black.
        if(staging) memset(staging, 0, bpp * t.w * t.h);
        int x = 0, y = 0, placed = 0;
        for(int i = first; i < lightmaps.length() && placed < taken && y < t.h; i++)
        {
            if(!takespart(lightmaps[i], flagmask, flagval) || !inbatch(lightmaps[i], kind)) continue;
            placepage(i, texindex, lightmaptexs[texindex], x, y, staging);
            placed++;
            x += LM_PACKW;
            if(x >= t.w)
            {
                x = 0;
                y += LM_PACKH;
            }
        }
        LightMapTexture &made = lightmaptexs[texindex];
        createtexture(made.id, made.w, made.h, staging ? staging : firstlm.data, 3, 1, bpp == 4 ? GL_RGBA : GL_RGB,
                      GL_TEXTURE_2D, 0, 0, 0, false);
        delete[] staging;
    }
    // Set after either alpha group, so a caller must go through both groups before
    // updatelightmaptexs is asked again, or the pages of the other group stay without a texture.
    madeversion = lightmapversion;
}

bool haslightmaptextures() { return lightmaptexs.length() > 0; }

void setfullbrightlevel(int level)
{
    // Without textures there is nothing to replace; genreservedlightmaptexs takes the grey from
    // fullbrightlevel when it makes them.
    if(lightmaptexs.length() > LMID_BRIGHT)
    {
        uchar grey[3] = { uchar(level), uchar(level), uchar(level) };
        createtexture(lightmaptexs[LMID_BRIGHT].id, 1, 1, grey, 0, 1, GL_RGB);
    }
    initlights();
}

void cleanuplightmaps()
{
    loopv(lightmaps) lightmaps[i].tex = lightmaps[i].offsetx = lightmaps[i].offsety = -1;
    loopv(lightmaptexs) if(lightmaptexs[i].id) glDeleteTextures(1, &lightmaptexs[i].id);
    lightmaptexs.setsize(0);
    cleanupprogresstexture();
    // lightmapversion starts at 0 and counts up, so -1 makes the next updatelightmaptexs build
    // everything again.
    madeversion = -1;
}

// The pages changed (a load, a test) without a lighting run making their
// textures: all of them are made again.
void updatelightmaptexs()
{
    if(madeversion == lightmapversion && lightmaptexs.length() >= LMID_RESERVED) return;
    // Has to come first: genlightmaptexs passes over pages that still name a texture.
    cleanuplightmaps();
    genlightmaptexs(LM_ALPHA, 0);
    genlightmaptexs(LM_ALPHA, LM_ALPHA);
}

// Although it reads like a plain query, it may delete and create textures, so it needs a current
// GL context. info is left untouched when the result is false.
bool getlightmaptex(int tex, lightmaptexinfo &info)
{
    updatelightmaptexs();
    if(!lightmaptexs.inrange(tex)) return false;
    const LightMapTexture &t = lightmaptexs[tex];
    info.w = t.w;
    info.h = t.h;
    info.type = t.type;
    info.unlitx = t.unlitx;
    info.unlity = t.unlity;
    return true;
}

uint lightmaptexture(int tex)
{
    // The argument is used directly as an index into lightmaptexs, the same numbering as a page's
    // tex.
    updatelightmaptexs();
    return lightmaptexs.inrange(tex) ? lightmaptexs[tex].id : 0;
}

// ---------------------------------------------------------------------------
// One face's texels, uploaded after a blend preview changed them

static void uploadblock(const LightMap &lm, const surfaceinfo &s, GLenum format)
{
    if(!lightmaptexs.inrange(lm.tex) || !lm.data || !LightMap::blockfits(s.x, s.y, s.w, s.h)) return;
    glBindTexture(GL_TEXTURE_2D, lightmaptexs[lm.tex].id);
    // For a 3-byte page at offset 512, 0 and a block at 10, 3, the target is 522, 3 and the source
    // starts at byte (3 * 512 + 10) * 3 = 4638.
    glTexSubImage2D(GL_TEXTURE_2D, 0, lm.offsetx + s.x, lm.offsety + s.y, s.w, s.h, format, GL_UNSIGNED_BYTE,
                    &lm.data[(s.y * LM_PACKW + s.x) * lm.bpp]);
}

static void givetexture(LightMap &lm, int type, GLenum format)
{
    lm.offsetx = lm.offsety = 0;
    // Read before the entry is added, so it is the index the new texture will get. The page has
    // this texture to itself, hence the zero offsets.
    lm.tex = lightmaptexs.length();
    LightMapTexture &t = addlightmaptex(LM_PACKW, LM_PACKH, type);
    t.unlitx = lm.unlitx;
    t.unlity = lm.unlity;
    createtexture(t.id, LM_PACKW, LM_PACKH, nullptr, 3, 1, format, GL_TEXTURE_2D, 0, 0, 0, false);
}

void updatelightmap(const surfaceinfo &surface)
{
    if(hwtexsize < LM_PACKW) return;
    // A reserved lmid gives a negative page and ends at the range check, as its texture belongs to
    // no page.
    int page = surface.lmid - LMID_RESERVED;
    if(!lightmaps.inrange(page)) return;
    if(lightmaptexs.length() < LMID_RESERVED) genreservedlightmaptexs();
    LightMap &lm = lightmaps[page];
    LightMap *dirs = lightmaps.inrange(page + 1) ? &lightmaps[page + 1] : nullptr;
    bool bump = !fixedfunction() && (lm.type & LM_TYPE) == LM_BUMPMAP0 && dirs;
    if(lm.tex < 0)
    {
        givetexture(lm, fixedfunction() ? lm.type & ~LM_TYPE : lm.type, lm.type & LM_ALPHA ? GL_RGBA : GL_RGB);
        if(bump) givetexture(*dirs, lm.type, GL_RGB);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The block is read in place from the page, so GL must step a full page row between the
    // block's rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, LM_PACKW);
    uploadblock(lm, surface, lm.type & LM_ALPHA ? GL_RGBA : GL_RGB);
    if(bump) uploadblock(*dirs, surface, GL_RGB);
    // The row length is GL state that outlives this call; left set, it would make later uploads
    // step by 512 texels.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}
