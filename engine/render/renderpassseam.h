// The renderer's own passes that other targets or effects deliver: the glare
// and depth-effect textures with their debug views, grass, and the motion
// blur of earlier frames. The frame calls each at its place. Grass is
// grass.cpp's; until the others exist, renderpassstub.cpp draws nothing in
// their place.
#ifndef KORVEX_RENDERPASSSEAM_H
#define KORVEX_RENDERPASSSEAM_H

// Off-screen: the glare and depth-effect textures of this frame.
void drawglaretex();
void drawdepthfxtex();
// Grass: collected from the arrays in view, then drawn.
void generategrass();
void rendergrass();
// Full-screen, over the finished world.
void addmotionblur();
void addglare();
// The HUD's views of the targets, when their debug variables are on.
void viewglaretex();
void viewdepthfxtex();

#endif
