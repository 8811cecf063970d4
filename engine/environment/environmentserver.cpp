// The server draws neither sky nor water and renders no environment maps;
// the world code it shares with the client still asks to release and make
// them.
#include "cube.h"
#include "environment.h"

void cleanupsky() {}
void cleanreflections() {}
void genenvmaps() {}
const char *skyenvmapname() { return ""; }
