// The lightmap pages and the packing of face lightmaps onto them: the free
// space tree of a page, the placement of a block (a bump lightmap's
// directions at the same place on the partner page that follows), the
// sharing of identical small lightmaps, the unlit texel of each page, and
// the life cycle of the pages.
#include "lightmap.h"
#include "cube.h"
#include "lighting.h"
#include "lightworker.h"
#include "editor.h"
#include "octa.h"
#include "renderdata.h"

vector<LightMap> lightmaps;
int lightmapversion = 0;
int lightpageset = 0;
int progresslightmap = -1;
std::atomic<bool> lightmapsfull(false);

// ---------------------------------------------------------------------------
// The free space tree

void PackNode::clear()
{
    DELETEP(child1);
    DELETEP(child2);
}

void PackNode::fill()
{
    clear();
    available = 0;
    loopi(CLASSES) tallest[i] = 0;
}

// A node whose largest free square is smaller than one side of the block is
// still searched when it is not smaller than the other side.
bool PackNode::cannotfit(ushort tw, ushort th) const
{
    if((available < tw && available < th) || w < tw || h < th) return true;
    // A block taller than the classes can tell is searched for.
    if(tw && th <= 2 * MAXTALLEST && 2 * tallest[min(31 - __builtin_clz(tw), int(CLASSES) - 1)] < th) return true;
    return child1 && tw >= missw && th >= missh;
}

void PackNode::sumchildren()
{
    available = max(child1->available, child2->available);
    loopi(CLASSES) tallest[i] = max(child1->tallest[i], child2->tallest[i]);
}

bool PackNode::insert(ushort &tx, ushort &ty, ushort tw, ushort th)
{
    if(cannotfit(tw, th)) return false;
    if(child1)
    {
        bool inserted = child1->insert(tx, ty, tw, th) || child2->insert(tx, ty, tw, th);
        sumchildren();
        if(!available) clear();
        else if(!inserted)
        {
            missw = tw;
            missh = th;
        }
        return inserted;
    }
    if(w == tw && h == th)
    {
        fill();
        tx = x;
        ty = y;
        return true;
    }
    if(w - tw > h - th)
    {
        child1 = new PackNode(x, y, tw, h);
        child2 = new PackNode(x + tw, y, w - tw, h);
    }
    else
    {
        child1 = new PackNode(x, y, w, th);
        child2 = new PackNode(x, y + th, w, h - th);
    }
    bool inserted = child1->insert(tx, ty, tw, th);
    sumchildren();
    return inserted;
}

PackNode *PackNode::clone() const
{
    PackNode *n = new PackNode(x, y, w, h);
    n->available = available;
    n->missw = missw;
    n->missh = missh;
    loopi(CLASSES) n->tallest[i] = tallest[i];
    if(child1)
    {
        n->child1 = child1->clone();
        n->child2 = child2->clone();
    }
    return n;
}

// ---------------------------------------------------------------------------
// Pages

void LightMap::copy(ushort tx, ushort ty, const uchar *src, ushort tw, ushort th)
{
    if(!data || !blockfits(tx, ty, tw, th)) return;
    uchar *dst = data + bpp * (tx + ty * LM_PACKW);
    loopi(th)
    {
        memcpy(dst, src, bpp * tw);
        dst += bpp * LM_PACKW;
        src += bpp * tw;
    }
    lightmaps++;
    lumels += tw * th;
}

bool LightMap::insert(ushort &tx, ushort &ty, const uchar *src, ushort tw, ushort th)
{
    if((type & LM_TYPE) != LM_BUMPMAP1 && (!packroot || !packroot->insert(tx, ty, tw, th))) return false;
    copy(tx, ty, src, tw, th);
    return true;
}

void LightMap::finalize()
{
    if(packroot) packroot->fill();
}

LightMap &newlightmap(int type, bool closed)
{
    LightMap &lm = lightmaps.add();
    lm.type = type;
    lm.bpp = LightMap::bppfor(type);
    lm.tex = lm.offsetx = lm.offsety = -1;
    lm.packroot = new PackNode;
    if(closed) lm.packroot->fill();
    lm.lightmaps = lm.lumels = 0;
    lm.unlitx = lm.unlity = -1;
    lm.data = new uchar[lm.datasize()];
    memset(lm.data, 0, lm.datasize());
    return lm;
}

void freelightmap(LightMap &lm)
{
    DELETEP(lm.packroot);
    DELETEA(lm.data);
}

// ---------------------------------------------------------------------------
// Placing a face lightmap

static void reportfull()
{
    if(lightmapsfull) return;
    lightmapsfull = true;
    conoutf(CON_ERROR, "too many lightmaps: a map holds at most %d pages", int(MAXLIGHTMAPS));
}

bool insertlightmap(lightmapinfo &li, surfaceinfo &si)
{
    bool bump = (li.type & LM_TYPE) == LM_BUMPMAP0;
    loopv(lightmaps)
    {
        if(lightmaps[i].type != li.type || !lightmaps[i].insert(si.x, si.y, li.colorbuf, si.w, si.h)) continue;
        si.lmid = uchar(i + LMID_RESERVED);
        if(bump && lightmaps.inrange(i + 1)) lightmaps[i + 1].insert(si.x, si.y, (const uchar *)li.raybuf, si.w, si.h);
        return true;
    }
    // The one-byte lmid names at most MAXLIGHTMAPS pages; a bump page needs
    // its partner too.
    if(lightmaps.length() + (bump ? 2 : 1) > MAXLIGHTMAPS)
    {
        reportfull();
        return false;
    }
    progresslightmap = lightmaps.length();
    si.lmid = uchar(lightmaps.length() + LMID_RESERVED);
    LightMap &lm = newlightmap(li.type);
    lm.bpp = li.bpp;
    lm.insert(si.x, si.y, li.colorbuf, si.w, si.h);
    if(bump)
    {
        LightMap &dirs = newlightmap(LM_BUMPMAP1 | (li.type & ~LM_TYPE));
        dirs.copy(si.x, si.y, (const uchar *)li.raybuf, si.w, si.h);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Sharing identical small lightmaps

vector<lightmapshare> lightmapshares[LIGHTMAPSHARECHAINS];
int numlightmapshares = 0;

namespace
{
    // Every byte of the texels counts: a hash that folds them together puts
    // all plain lightmaps of one size in one chain, whatever their colour.
    uint compresshash(const lightmapinfo &l, const surfaceinfo &s)
    {
        uint hash = 2166136261u;
        auto add = [&hash](uint b) { hash = (hash ^ b) * 16777619u; };
        add(s.w);
        add(s.h);
        const uchar *color = l.colorbuf;
        loopi(s.w * s.h)
        {
            loopk(3) add(color[k]);
            color += l.bpp;
        }
        return (hash ^ (hash >> 16)) & (LIGHTMAPSHARECHAINS - 1);
    }

    bool samerows(const LightMap &lm, int x, int y, const uchar *src, int w, int h, int bpp)
    {
        if(lm.bpp != bpp || !LightMap::blockfits(x, y, w, h)) return false;
        loopi(h)
        {
            if(memcmp(&lm.data[bpp * (x + (y + i) * LM_PACKW)], src, bpp * w)) return false;
            src += bpp * w;
        }
        return true;
    }

    bool matches(const lightmapshare &v, const lightmapinfo &l, const surfaceinfo &s)
    {
        if(v.w != s.w || v.h != s.h) return false;
        int page = v.lmid - LMID_RESERVED;
        if(!lightmaps.inrange(page) || lightmaps[page].type != l.type) return false;
        if(!samerows(lightmaps[page], v.x, v.y, l.colorbuf, s.w, s.h, l.bpp)) return false;
        if((l.type & LM_TYPE) != LM_BUMPMAP0) return true;
        return lightmaps.inrange(page + 1) && samerows(lightmaps[page + 1], v.x, v.y, (const uchar *)l.raybuf, s.w, s.h, 3);
    }
}

void clearlightmapcompression()
{
    if(!numlightmapshares) return;
    loopi(LIGHTMAPSHARECHAINS) lightmapshares[i].setsize(0);
    numlightmapshares = 0;
}

int packlightmap(lightmapinfo &l, surfaceinfo &surface)
{
    if(surface.w > lightcompress || surface.h > lightcompress) return insertlightmap(l, surface) ? 1 : -1;
    vector<lightmapshare> &chain = lightmapshares[compresshash(l, surface)];
    // Newest first, as a chain grown at its head is searched.
    loopvrev(chain) if(matches(chain[i], l, surface))
    {
        surface.x = chain[i].x;
        surface.y = chain[i].y;
        surface.lmid = uchar(chain[i].lmid);
        return 0;
    }
    if(!insertlightmap(l, surface)) return -1;
    lightmapshare &v = chain.add();
    v.x = surface.x;
    v.y = surface.y;
    v.lmid = surface.lmid;
    v.w = surface.w;
    v.h = surface.h;
    numlightmapshares++;
    return 1;
}

// ---------------------------------------------------------------------------
// Unlit texels and the life cycle

void insertunlit(int i)
{
    LightMap &lm = lightmaps[i];
    if((lm.type & LM_TYPE) == LM_BUMPMAP1)
    {
        lm.unlitx = lm.unlity = -1;
        return;
    }
    ushort x, y;
    uchar texel[4] = { ambientcolor.x, ambientcolor.y, ambientcolor.z, 255 };
    if(!lm.insert(x, y, texel, 1, 1)) return;
    if((lm.type & LM_TYPE) == LM_BUMPMAP0 && lightmaps.inrange(i + 1))
    {
        static const uchar flat[3] = { 128, 128, 255 };
        lightmaps[i + 1].insert(x, y, flat, 1, 1);
    }
    lm.unlitx = x;
    lm.unlity = y;
}

void resetlightmaps(bool fullclean)
{
    cleanuplightmaps();
    loopv(lightmaps) freelightmap(lightmaps[i]);
    lightmaps.setsize(0);
    clearlightmapcompression();
    clearlightcache(-1);
    if(fullclean)
    {
        // A map reset: no surface may name a page that is gone.
        if(worldroot) clearsurfaces(worldroot);
        destroylightmapworkers();
    }
    lightmapversion++;
    lightpageset++;
}

void clearlightmaps()
{
    if(noedit(true, true)) return;
    renderprogress(0, "clearing lightmaps...");
    resetlightmaps(false);
    if(worldroot) clearsurfaces(worldroot);
    initlights();
    allchanged(false);
}
