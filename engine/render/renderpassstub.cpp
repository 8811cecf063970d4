// Stand-in for the glare, depth-effect and motion-blur passes until they
// exist: the frame calls each at its place and each draws nothing, so the
// frame is the world without those effects.
#include "renderpassseam.h"

void drawglaretex() {}
void drawdepthfxtex() {}
void addmotionblur() {}
void addglare() {}
void viewglaretex() {}
void viewdepthfxtex() {}
