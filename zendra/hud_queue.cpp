// This frame's HUD queue: rectangles, images and texts the scripts ask for,
// drawn and emptied at the end of the frame. The scripts' texts may be
// collected before then, so every item keeps its own copy.
#include "hud_queue.h"
#include "client_system.h"
#include "cube.h"

namespace ClientSystem
{
    vector<queuedHUDRect> queuedHUDRects;
    vector<queuedHUDImage> queuedHUDImages;
    vector<queuedHUDText> queuedHUDTexts;

    void addHUDRect(float x1, float y1, float x2, float y2, int color, float alpha)
    {
        queuedHUDRect &r = queuedHUDRects.add();
        r.x1 = x1; r.y1 = y1; r.x2 = x2; r.y2 = y2;
        r.color = color;
        r.alpha = alpha;
    }

    void addHUDImage(const char *tex, float centerX, float centerY, float width, float height, int color, float alpha)
    {
        queuedHUDImage &q = queuedHUDImages.add();
        q.tex = newstring(tex ? tex : "");
        q.centerX = centerX; q.centerY = centerY;
        q.width = width; q.height = height;
        q.color = color;
        q.alpha = alpha;
    }

    void addHUDText(const char *text, float x, float y, float scale, int color)
    {
        queuedHUDText &q = queuedHUDTexts.add();
        q.text = newstring(text ? text : "");
        q.x = x; q.y = y;
        q.scale = scale;
        q.color = color;
    }

    void cleanupHUD()
    {
        loopv(queuedHUDImages) delete[] queuedHUDImages[i].tex;
        loopv(queuedHUDTexts) delete[] queuedHUDTexts[i].text;
        queuedHUDRects.setsize(0);
        queuedHUDImages.setsize(0);
        queuedHUDTexts.setsize(0);
    }
}
