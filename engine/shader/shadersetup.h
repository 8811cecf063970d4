// Shaders, the fixed-function texture units and cube maps as the client
// shell, the driver checks and the texture code call them: the shaders' two
// start-up settings, loading and releasing shaders, the test whether the
// driver compiles GLSL, setting up the texture units, and loading a cube
// map. Delivered by the shader code.
#ifndef KORVEX_SHADERSETUP_H
#define KORVEX_SHADERSETUP_H

struct Texture;

extern int &useshaders;
extern int &shaderprecision;

void loadshaders();
void reloadshaders();
void cleanupshaders();
// Whether a trivial fragment shader compiles.
bool checkglslsupport();
void inittmus();
// The six faces of a cube map whose name holds a "*" for each face (or one
// image for all six); with t and no name, t made again from its own name.
Texture *cubemaploadwildcard(Texture *t, const char *name, bool mipit, bool msg, bool transient);

#endif
