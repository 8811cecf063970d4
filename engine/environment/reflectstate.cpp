// Whether a water view is being drawn and how: the renderers of the world,
// models, particles and materials read it to draw their part of the view.
// Idle outside the water views.
#include "cube.h"
#include "environment.h"
#include "kx_vars.h"

bool reflecting = false, fogging = false;
int refracting = 0;
float reflectz = 1e16f;
VAR(reflectclip, 0, 6, 64);
glmatrixf fogmatrix, invfogmatrix, clipmatrix;
#ifdef CLIENT
bool fading = false;
#endif
