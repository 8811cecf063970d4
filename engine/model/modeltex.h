// The textures and shaders a model's skins take, as each program has them:
// the client loads them (modeltex.cpp); the server, which draws nothing,
// has none, and its skins hold null (modelserver.cpp).
#ifndef KORVEX_MODELTEX_H
#define KORVEX_MODELTEX_H

#include "cube.h"

struct Texture;
struct Shader;

// The placeholder of a missing image (null in the server).
Texture *modelnotexture();
// The texture of file under dir (see makerelpath), not clamped, mipmapped,
// loaded without a message; the placeholder when it cannot be loaded.
Texture *loadmodeltexture(const char *dir, const char *file, const char *prefix = nullptr);
// A cube map by name (null for an empty name or in the server).
Texture *loadmodelcubemap(const char *name);
Shader *findmodelshader(const char *name);
// The texture has an alpha channel (four bytes a texel).
bool modeltexalpha(Texture *t);
void loadmodelalphamask(Texture *t);
// The skin and masks of a model without a script: "skin.jpg" or "skin.png"
// in data/models/dir, then in data/models/altdir, and the masks beside the
// skin that was found.
void loadskin(const char *dir, const char *altdir, Texture *&skin, Texture *&masks);

#endif
