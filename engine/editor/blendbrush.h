// Painting the blend map with brushes: grey-scale images kept in a list
// under names, stamped centred on the point under the mouse in the current
// paint mode, repeated while the paint key is held; and clearing or
// inverting the blend map under the selection or everywhere.
#ifndef KORVEX_BLENDBRUSH_H
#define KORVEX_BLENDBRUSH_H

#include "cube.h"
#include "editor.h"

struct BlendBrush
{
    char *name;
    int w, h;
    uchar *data;        // w x h values, rows of w
    uint tex;           // the preview texture, 0 until drawn

    BlendBrush(const char *name, int w, int h);
    ~BlendBrush();
    void reorient(bool flipx, bool flipy, bool swapxy);
};

enum { MAXBLENDBRUSHSIZE = 4096 };

extern vector<BlendBrush *> brushes;
extern int curbrush, paintingblendmap, lastpaintblendmap;
extern int &paintblendmapdelay, &paintblendmapinterval;

void addblendbrush(const char *name, const char *imgname);
void delblendbrush(const char *name);
void clearblendbrushes();
void nextblendbrush(int dir);
void setblendbrush(const char *name);
const char *getblendbrushname(int n);
int curblendbrush();
void rotateblendbrush(int val);
bool canpaintblendmap(bool brush, bool sel, bool msg);
void paintblendmap(bool msg);
void stoppaintblendmap();
void trypaintblendmap();
void clearblendmapsel();
void invertblendmapsel();
void invertblendmap();
void showblendmap();
// The brush's preview texture: (re)filled from its values, or released
// (blendpreview.cpp; the server keeps no textures). The current brush over
// the world while painting, drawn by the HUD in edit mode.
void updatebrushpreview(BlendBrush &b);
void freebrushpreview(BlendBrush &b);
void renderblendbrush();

#endif
