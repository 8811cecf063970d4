// The records of the HUD queue, for the HUD drawing. Texts are owned copies.
#ifndef KORVEX_HUD_QUEUE_H
#define KORVEX_HUD_QUEUE_H

#include "cube.h"

namespace ClientSystem
{
    enum { MAXHUDITEMS = 1024, MAXHUDTEXT = 4096 };

    struct queuedHUDRect { float x1, y1, x2, y2; int color; float alpha; };
    struct queuedHUDImage { char *tex; float centerX, centerY, width, height; int color; float alpha; };
    struct queuedHUDText { char *text; float x, y, scale; int color; };

    extern vector<queuedHUDRect> queuedHUDRects;
    extern vector<queuedHUDImage> queuedHUDImages;
    extern vector<queuedHUDText> queuedHUDTexts;
}

#endif
