// The sky's parts that its drawing shares: the fog dome drawn with the
// boxes, and the checks of the image names a map gives them.
#ifndef KORVEX_SKY_H
#define KORVEX_SKY_H

struct Texture;

// The dome's opacity at the horizon ring: 0 draws no dome.
extern float &fogdomemax;
extern int &fogdomeclouds;
void drawfogdome(int farplane);

// Turns the six side bits of a face mask (lf, rt, ft, bk) with a box's yaw
// and spin; dn and up stay.
int yawskyfaces(int faces, int yaw, float spin);
// The six textures of a box named name (data/NAME_lf.jpg and so on, each
// falling back to .png); the placeholder for a side missing in both.
void loadsky(const char *name, Texture **texs);

#endif
