// This frame's HUD queue: rectangles, images and texts the scripts ask for,
// drawn and emptied at the end of the frame. The scripts' texts may be
// collected before then, so every item keeps its own copy. A frame holds at
// most MAXHUDITEMS of each kind and texts of at most MAXHUDTEXT bytes: what
// a script adds beyond that in one frame is not kept.
#include "hud_queue.h"
#include "client_system.h"
#include "cube.h"

namespace ClientSystem
{
    vector<queuedHUDRect> queuedHUDRects;
    vector<queuedHUDImage> queuedHUDImages;
    vector<queuedHUDText> queuedHUDTexts;

    static bool warned = false;

    // Whether one more item fits into the frame's queue; the first one that
    // does not is reported, once a frame.
    template<class T> static bool room(const vector<T> &queue, const char *kind)
    {
        if(queue.length() < MAXHUDITEMS) return true;
        if(!warned) logger::log(logger::WARNING, "The HUD takes at most %d %s a frame; the rest are not shown.\r\n", int(MAXHUDITEMS), kind);
        warned = true;
        return false;
    }

    // An owned copy of at most max bytes of text.
    static char *keep(const char *text, size_t max)
    {
        if(!text) text = "";
        size_t len = strlen(text);
        return newstring(text, len < max ? len : max);
    }

    void addHUDRect(float x1, float y1, float x2, float y2, int color, float alpha)
    {
        if(!room(queuedHUDRects, "rectangles")) return;
        queuedHUDRect &r = queuedHUDRects.add();
        r.x1 = x1; r.y1 = y1; r.x2 = x2; r.y2 = y2;
        r.color = color;
        r.alpha = alpha;
    }

    void addHUDImage(const char *tex, float centerX, float centerY, float width, float height, int color, float alpha)
    {
        if(!room(queuedHUDImages, "images")) return;
        queuedHUDImage &q = queuedHUDImages.add();
        // No file's name is longer.
        q.tex = keep(tex, MAXSTRLEN - 1);
        q.centerX = centerX; q.centerY = centerY;
        q.width = width; q.height = height;
        q.color = color;
        q.alpha = alpha;
    }

    void addHUDText(const char *text, float x, float y, float scale, int color)
    {
        if(!room(queuedHUDTexts, "texts")) return;
        queuedHUDText &q = queuedHUDTexts.add();
        q.text = keep(text, MAXHUDTEXT);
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
        warned = false;
    }
}
