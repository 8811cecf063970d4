// The client's textures and shaders for model skins.
#include "modeltex.h"
#include "shader.h"
#include "texture.h"

#include <initializer_list>

Texture *modelnotexture() { return notexture; }

Texture *loadmodeltexture(const char *dir, const char *file, const char *prefix)
{
    return textureload(makerelpath(dir, file, prefix), 0, true, false);
}

Texture *loadmodelcubemap(const char *name) { return name && *name ? cubemapload(name, true, true, false) : nullptr; }

Shader *findmodelshader(const char *name) { return lookupshaderbyname(name); }

bool modeltexalpha(Texture *t) { return t && t->bpp == 4; }

void loadmodelalphamask(Texture *t)
{
    if(t) loadalphamask(t);
}

// The first of the names in dir, then in altdir, that is no placeholder.
static Texture *firsttexture(const char *dir, const char *altdir, const char *const *names, int n, const char *prefix)
{
    Texture *t = notexture;
    // Both names are tried in dir before altdir is looked at: dir/skin.jpg, dir/skin.png,
    // altdir/skin.jpg, altdir/skin.png. The first that loads ends the search.
    for(const char *d : { dir, altdir }) loopi(n)
    {
        defformatstring(mdir)("data/models/%s", d);
        t = loadmodeltexture(mdir, names[i], prefix);
        if(t != notexture) return t;
    }
    // Reached only when every try gave the placeholder, so the caller can test the result against
    // notexture.
    return t;
}

void loadskin(const char *dir, const char *altdir, Texture *&skin, Texture *&masks)
{
    static const char *const skins[] = { "skin.jpg", "skin.png" }, *const maskfiles[] = { "masks.jpg", "masks.png" };
    // Set before the search because a missing skin returns early, and the caller's masks must hold
    // the placeholder then too. Masks are not looked for without a skin.
    masks = notexture;
    skin = firsttexture(dir, altdir, skins, 2, nullptr);
    if(skin == notexture) return;
    masks = firsttexture(dir, altdir, maskfiles, 2, "<stub>");
}
