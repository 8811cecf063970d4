// What the logic-entity and message code needs of the client session
// (clientsession.h), and the HUD queue the scripts fill each frame.
#ifndef KORVEX_CLIENT_SYSTEM_H
#define KORVEX_CLIENT_SYSTEM_H

#include "gamehooks.h"

namespace ClientSystem
{
    // This frame's HUD queue; each item keeps its own copy of the texts.
    void addHUDRect(float x1, float y1, float x2, float y2, int color, float alpha);
    void addHUDImage(const char *tex, float centerX, float centerY, float width, float height, int color, float alpha);
    void addHUDText(const char *text, float x, float y, float scale, int color);
    // Draws the queue over a w by h screen (nothing while a window holds the cursor).
    void drawHUD(int w, int h);
    // The world's minimap round the HUD player, turned with the camera.
    void drawMinimap(int w, int h);
}

#endif
