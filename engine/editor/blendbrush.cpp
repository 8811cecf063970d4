// Blend brushes and painting the blend map with them.
#include "blendbrush.h"
#include "blend.h"
#include "cube.h"
#include "editor.h"
#include "iengine.h"
#include "lighting.h"
#include "netclient.h"
#include "octa.h"
#include "renderer.h"
#ifdef CLIENT
#include "renderpasses.h"
#include "texture.h"
#include "ui.h"
#endif

// Keeps a list of blend brushes, byte images of weights, and stamps the selected one onto the
// blend map at the mouse's world position. The list owns its brushes, and curbrush is an index
// into it, or -1 when it is empty. On the client, tryedit runs once conditions allow and hands
// over to trypaintblendmap, which paces the strokes by two time stamps and calls paintblendmap.
// The selection commands work on a rectangle of texels instead of a brush. Whatever changes the
// map then calls previewblends for the touched region.
vector<BlendBrush *> brushes;
// The two paint variables are times on the totalmillis clock, and 0 means not painting or no
// stroke painted yet.
int curbrush = -1, paintingblendmap = 0, lastpaintblendmap = 0;

VAR(paintblendmapdelay, 1, 500, 3000);
// The minimum of 1 also protects the remainder taken in trypaintblendmap from a division by zero.
VAR(paintblendmapinterval, 1, 30, 3000);

// The weights are left uninitialised, so the caller has to fill all w * h bytes, as loadbrush
// does.
BlendBrush::BlendBrush(const char *name, int w, int h)
    : name(newstring(name)), w(w), h(h), data(new uchar[w * h]), tex(0)
{
}

BlendBrush::~BlendBrush()
{
    freebrushpreview(*this);
    delete[] name;
    delete[] data;
}

// Writes the brush into a new buffer walked by strides, mirrored and
// transposed as asked.
void BlendBrush::reorient(bool flipx, bool flipy, bool swapxy)
{
    uchar *rdata = new uchar[w * h];
    int stridex = 1, stridey = 1;
    // When transposed, a step along a source row moves a whole new row, which is h long. For w = 3
    // and h = 2 the source texel (2, 1) lands at 2 * 2 + 1 = 5.
    if(swapxy) stridex = h;
    else stridey = w;
    uchar *src = data, *dst = rdata;
    if(flipx)
    {
        // A mirrored axis starts at its far end and walks back.
        dst += (w - 1) * stridex;
        stridex = -stridex;
    }
    if(flipy)
    {
        dst += (h - 1) * stridey;
        stridey = -stridey;
    }
    loopi(h)
    {
        uchar *curdst = dst;
        loopj(w)
        {
            *curdst = *src++;
            curdst += stridex;
        }
        dst += stridey;
    }
    // The sizes are swapped only now, because the strides and loops above count in the old ones.
    if(swapxy) swap(w, h);
    delete[] data;
    data = rdata;
    if(tex) updatebrushpreview(*this);
}

// ---------------------------------------------------------------------------
// The brush list

static void clampcurbrush()
{
    curbrush = brushes.empty() ? -1 : clamp(curbrush, 0, brushes.length() - 1);
}

void delblendbrush(const char *name)
{
    // Walking backwards keeps the remaining indices valid while entries are removed.
    loopvrev(brushes) if(!strcmp(brushes[i]->name, name))
    {
        delete brushes[i];
        brushes.remove(i);
    }
    clampcurbrush();
}

#ifdef CLIENT
static BlendBrush *loadbrush(const char *name, const char *imgname)
{
    ImageData s;
    if(!loadimage(imgname, s))
    {
        conoutf(CON_ERROR, "could not load blend brush image %s", imgname);
        return nullptr;
    }
    // Checked before the brush is allocated, so this return has nothing to free.
    if(max(s.w, s.h) > MAXBLENDBRUSHSIZE)
    {
        conoutf(CON_ERROR, "blend brush image size exceeded %dx%d pixels: %s", MAXBLENDBRUSHSIZE, MAXBLENDBRUSHSIZE, imgname);
        return nullptr;
    }
    BlendBrush *brush = new BlendBrush(name, s.w, s.h);
    uchar *dst = brush->data, *srcrow = s.data;
    loopi(s.h)
    {
        // Only the first channel becomes the weight. Rows advance by pitch, which may be larger
        // than w * bpp.
        for(uchar *src = srcrow, *end = &srcrow[s.w * s.bpp]; src < end; src += s.bpp) *dst++ = src[0];
        srcrow += s.pitch;
    }
    return brush;
}
#else
static BlendBrush *loadbrush(const char *name, const char *imgname)
{
    conoutf(CON_ERROR, "could not load blend brush image %s", imgname);
    return nullptr;
}
#endif

void addblendbrush(const char *name, const char *imgname)
{
    // A brush of the same name goes first, even if the new image then fails to load.
    delblendbrush(name);
    BlendBrush *brush = loadbrush(name, imgname);
    if(!brush) return;
    brushes.add(brush);
    if(curbrush < 0) curbrush = 0;
    else if(curbrush >= brushes.length()) curbrush = brushes.length() - 1;
}

void clearblendbrushes()
{
    while(brushes.length()) delete brushes.pop();
    curbrush = -1;
}

void nextblendbrush(int dir)
{
    curbrush += dir < 0 ? -1 : 1;
    // Stepping past either end wraps around: with three brushes, 2 goes forward to 0 and 0 goes
    // back to 2. A dir of 0 counts as forward.
    if(brushes.empty()) curbrush = -1;
    else if(!brushes.inrange(curbrush)) curbrush = dir < 0 ? brushes.length() - 1 : 0;
}

void setblendbrush(const char *name)
{
    // An unknown name leaves the selection as it was.
    loopv(brushes) if(!strcmp(brushes[i]->name, name))
    {
        curbrush = i;
        break;
    }
}

const char *getblendbrushname(int n)
{
    return brushes.inrange(n) ? brushes[n]->name : "";
}

int curblendbrush() { return curbrush; }

void cleanupblendmap()
{
    // Only forgets the texture handles and releases nothing. With tex at 0, reorient skips its
    // preview update.
    loopv(brushes) brushes[i]->tex = 0;
}

// ---------------------------------------------------------------------------
// Painting

bool canpaintblendmap(bool brush, bool sel, bool msg)
{
    if(noedit(!sel, msg) || (nompedit && multiplayer(true))) return false;
    if(!blendpaintmode)
    {
        if(msg) conoutf(CON_ERROR, "operation only allowed in blend paint mode");
        return false;
    }
    // Callers index brushes with curbrush unchecked after this test has passed.
    if(brush && !brushes.inrange(curbrush))
    {
        if(msg) conoutf(CON_ERROR, "no blend brush selected");
        return false;
    }
    return true;
}

void rotateblendbrush(int val)
{
    if(!canpaintblendmap(true, false, true)) return;
    // Any negative value selects row 3, 0 becomes 1 and anything above 5 becomes 5.
    int n = val < 0 ? 3 : clamp(val, 1, 5);
    // The columns are flipx, flipy and swapxy. Row 1 sends (x, y) to (h - 1 - y, x), a quarter
    // turn, row 2 is a half turn and row 3 undoes row 1. Rows 4 and 5 mirror x and y.
    static const bool turns[5][3] = {
        { false, true, true }, { true, true, false }, { true, false, true }, { true, false, false }, { false, true, false },
    };
    brushes[curbrush]->reorient(turns[n - 1][0], turns[n - 1][1], turns[n - 1][2]);
}

void paintblendmap(bool msg)
{
    if(!canpaintblendmap(true, false, msg)) return;
    BlendBrush *brush = brushes[curbrush];
    // A texel spans two world units, and the brush is centred on the point: position 100 with
    // width 8 gives 50 - 4 = 46. Near the world's edge the result is negative, where floorf rounds
    // down and a plain cast would round towards zero.
    int x = int(floorf(clamp(worldpos.x, 0.0f, float(worldsize)) / 2 - brush->w / 2.0f)),
        y = int(floorf(clamp(worldpos.y, 0.0f, float(worldsize)) / 2 - brush->h / 2.0f));
    blitblendmap(brush->data, x, y, brush->w, brush->h);
    // The region is one texel wider on every side than the stamp: x = 46 and w = 8 give origin 90
    // and size 20.
    previewblends(ivec((x - 1) * 2, (y - 1) * 2, 0), ivec((brush->w + 2) * 2, (brush->h + 2) * 2, worldsize));
}

void stoppaintblendmap()
{
    paintingblendmap = 0;
    lastpaintblendmap = 0;
}

void trypaintblendmap()
{
    if(!paintingblendmap || totalmillis - paintingblendmap < paintblendmapdelay) return;
    if(lastpaintblendmap)
    {
        int diff = totalmillis - lastpaintblendmap;
        if(diff < paintblendmapinterval) return;
        // Subtracting the remainder keeps strokes on a steady beat. With interval 30, last stroke
        // 1000 and time 1070, the stamp becomes 1060; the missed beat is not made up.
        lastpaintblendmap = totalmillis - diff % paintblendmapinterval;
    }
    else lastpaintblendmap = totalmillis;
    // Silent, because a refused stroke would otherwise repeat its message at every attempt.
    paintblendmap(false);
}

#ifdef CLIENT
void tryedit()
{
    // Every client lights what its edits and the others' left stale.
    relightedits(false);
    // Painting goes on only where the user sees it.
    if(!editmode || hidehud || gui::mainmenu || !blendpaintmode) return;
    trypaintblendmap();
}
#else
// The server has no user who paints.
void tryedit() {}
#endif

// The blend texels under the selection: x, y, w, h.
static void selblendrect(int &x, int &y, int &w, int &h)
{
    x = sel.o.x >> BM_SCALE;
    y = sel.o.y >> BM_SCALE;
    // The far edge is rounded up before the shift so that a partly covered texel counts. With a
    // BM_SCALE of 1, a selection from 3 to 7 gives x = 1 and w = 3.
    w = ((sel.o.x + sel.grid * sel.s.x + 1) >> BM_SCALE) - x;
    h = ((sel.o.y + sel.grid * sel.s.y + 1) >> BM_SCALE) - y;
}

// Unlike canpaintblendmap, this needs neither blend paint mode nor a brush.
static bool canchangeblendmap()
{
    return !noedit(false, true) && !(nompedit && multiplayer(true));
}

void clearblendmapsel()
{
    if(!canchangeblendmap()) return;
    int x, y, w, h;
    selblendrect(x, y, w, h);
    // A cleared texel holds 0xFF, not 0.
    fillblendmap(x, y, w, h, 0xFF);
    // The blend map has no height, so the region spans the world's full z range.
    previewblends(ivec(x << BM_SCALE, y << BM_SCALE, 0), ivec(w << BM_SCALE, h << BM_SCALE, worldsize));
}

void invertblendmapsel()
{
    if(!canchangeblendmap()) return;
    int x, y, w, h;
    selblendrect(x, y, w, h);
    invertblendmap(x, y, w, h);
    previewblends(ivec(x << BM_SCALE, y << BM_SCALE, 0), ivec(w << BM_SCALE, h << BM_SCALE, worldsize));
}

void invertblendmap()
{
    if(!canchangeblendmap()) return;
    invertblendmap(0, 0, worldsize >> BM_SCALE, worldsize >> BM_SCALE);
    previewblends(ivec(0, 0, 0), ivec(worldsize, worldsize, worldsize));
}

void showblendmap()
{
    // Nothing in the blend map is changed here; only the preview is requested, for the whole
    // world.
    if(noedit(true, true) || (nompedit && multiplayer(true))) return;
    previewblends(ivec(0, 0, 0), ivec(worldsize, worldsize, worldsize));
}
