// The full-screen pictures drawn while the main loop is not drawing frames
// (the background of menus and map loading, the progress screen with its
// bar) and the console as the HUD draws it.
#ifndef KORVEX_SCREENDRAW_H
#define KORVEX_SCREENDRAW_H

#include "cube.h"

struct Texture;

// The background kept for restorebackground(): empty texts for none.
extern string backgroundcaption, backgroundmapname;
extern Texture *backgroundmapshot;
extern char *backgroundmapinfo;
// Random texture offsets of the background, each in 0..1.
extern float backgroundu, backgroundv, detailu, detailv;

// The virtual screen the pictures are laid out on: at least 1024 x 768 with
// the window's aspect ratio.
void getbackgroundres(int &w, int &h);

void renderbackground(const char *caption = nullptr, Texture *mapshot = nullptr, const char *mapname = nullptr,
                      const char *mapinfo = nullptr, bool restore = false, bool force = false);
void restorebackground();
// The main menu's background, drawn under its windows in a frame: the logo
// stands where the interface leaves room for it.
void rendermenubackground();
// renderprogress() is declared in iengine.h.

// Called by the HUD: the console lines, and the command line with its bottom
// at y. Both return the height they used. The recent lines start below the
// windows along the top edge and below below.
int renderconsole(int w, int h, int abovehud, int below = 0);
// How far down a console h high the recent lines reach at most, when nothing
// stands above them.
int conlinesreach(int h);
int rendercommand(int x, int y, int w);
// The console and the command line over the whole window, in window pixels.
void drawconsolehud(int w, int h);

#endif
