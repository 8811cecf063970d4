// What the server program has in place of the client's view until its own
// substitutes exist: no player of its own, no camera, and the view mode the
// shared movement code reads, and the game speed of its physics pacing.
#include "physics.h"
#include "gameseam.h"
#include "renderdataseam.h"

dynent *player = nullptr, *camera1 = nullptr;
// Where the view looks and the point under the cursor: nowhere in particular.
vec worldpos(0, 0, 0), camdir(0, 1, 0);
// No outline to draw, and every sphere counts as in view.
VAR(outline, 0, 0, 1);
int isvisiblesphere(float rad, const vec &cv) { return 0; }
VAR(thirdperson, 0, 1, 2);
// The server runs at full speed.
VAR(gamespeed, 0, 100, 100);
