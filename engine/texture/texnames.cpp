// Texture names: a chain of modifier blocks in front of a file name, as in
// <mad:0.5/0.5/0.5><rotate:1>textures/stone.png. Resolving a name decides
// whether a compressed DDS file is read instead of the image, decodes the
// image (imagedecode.cpp) into one of four texel layouts, and applies the
// modifiers in order.
//
// A block is '<', a command word, optionally ':' and up to four arguments
// separated by ',', and '>'. Command words match by prefix, each pass with
// its own list of keywords, the first keyword in list order winning.
#include "cube.h"
#include "glcaps.h"
#include "renderdata.h"
#include "safename.h"
#include "texture.h"

#include "SDL.h"

VAR(usedds, 0, 1, 1);
VAR(dbgdds, 0, 0, 1);

// The loading screen's fraction, shared with the other long loads.

// Decoded textures are limited to this edge.
static const int MAXTEXTURESIZE = 1 << 12;

// ---------------------------------------------------------------------------
// Modifier blocks

struct texcommand
{
    const char *word;
    int wordlen;
    const char *args[4];   // each runs to the end of the name; "" when absent
};

// The block starting at '<'; false when it has no '>'.
static bool parseblock(const char *start, texcommand &c)
{
    const char *close = strchr(start, '>');
    if(!close) return false;
    c.word = start + 1;
    c.wordlen = (int)strcspn(c.word, ":,><");
    loopi(4) c.args[i] = "";
    const char *colon = strchr(start, ':');
    if(!colon || colon > close) return true;
    c.args[0] = colon + 1;
    for(int i = 1; i < 4; i++)
    {
        const char *comma = strchr(c.args[i - 1], ',');
        if(!comma || comma > close) break;
        c.args[i] = comma + 1;
    }
    return true;
}

// Any prefix of a keyword selects it, the empty word too; a longer word never does.
static bool matchword(const texcommand &c, const char *keyword)
{
    int len = (int)strlen(keyword);
    return !strncmp(c.word, keyword, min(c.wordlen, len + 1));
}

template<size_t N> static int findkeyword(const texcommand &c, const char *const (&keywords)[N])
{
    loopi(int(N)) if(matchword(c, keywords[i])) return i;
    return -1;
}

// Up to three numbers separated by '/': x gives (x, x, x), x/y (x, y, 0).
static vec parsevec(const char *arg)
{
    vec v(0, 0, 0);
    int n = 0;
    for(const char *p = arg; n < 3 && *p && !strchr(",><", *p);)
    {
        v[n++] = atof(p);
        p += strcspn(p, "/,><");
        if(*p != '/') break;
        p++;
    }
    if(n == 1) v.y = v.z = v.x;
    return v;
}

static int intarg(const char *arg) { return atoi(arg); }
static float floatarg(const char *arg) { return atof(arg); }
// An empty argument is "no channel".
static int chanarg(const char *arg) { return *arg && !strchr(",>", *arg) ? atoi(arg) : -1; }

// The blocks of a name in order, from the first '<' on.
template<class F> static void eachblock(const char *cmds, F f)
{
    for(const char *p = cmds; p; p = strchr(p + 1, '<'))
    {
        texcommand c;
        if(!parseblock(p, c) || !f(c)) return;
    }
}

// ---------------------------------------------------------------------------
// Surfaces

static bool checkgrayscale(SDL_Surface *s)
{
    SDL_Palette *pal = s->format->palette;
    if(!pal) return true;
    if(pal->ncolors != 256 || (s->flags & SDL_SRCCOLORKEY)) return false;
    loopi(256)
    {
        const SDL_Color &c = pal->colors[i];
        if(c.r != i || c.g != i || c.b != i) return false;
    }
    return true;
}

static SDL_Surface *convertsurface(SDL_Surface *os, int depth, uint amask)
{
    SDL_Surface *ns = SDL_CreateRGBSurface(SDL_SWSURFACE, os->w, os->h, depth, 0x0000FF, 0x00FF00, 0xFF0000, amask);
    if(ns)
    {
        // Copy alpha rather than blending with it.
        if(amask) SDL_SetAlpha(os, 0, 0);
        SDL_BlitSurface(os, nullptr, ns, nullptr);
    }
    SDL_FreeSurface(os);
    return ns;
}

static SDL_Surface *creatergbsurface(SDL_Surface *os) { return convertsurface(os, 24, 0); }
static SDL_Surface *creatergbasurface(SDL_Surface *os) { return convertsurface(os, 32, 0xFF000000); }

static bool hasmasks(SDL_Surface *s, uint r, uint g, uint b, uint a)
{
    const SDL_PixelFormat *f = s->format;
    return f->Rmask == r && f->Gmask == g && f->Bmask == b && f->Amask == a;
}

// Red in the low byte, green the high one, nothing else within the pixel:
// no packed colour layout is like that.
static bool luminancealpha(SDL_Surface *s)
{
    const SDL_PixelFormat *f = s->format;
    return f->Rmask == 0xFF && f->Gmask == 0xFF00 && !(f->Bmask & 0xFFFF) && !f->Amask;
}

SDL_Surface *fixsurfaceformat(SDL_Surface *s)
{
    if(!s) return nullptr;
    if(!s->pixels || min(s->w, s->h) <= 0 || !s->format->BytesPerPixel)
    {
        SDL_FreeSurface(s);
        return nullptr;
    }
    switch(s->format->BytesPerPixel)
    {
        case 1:
            if(checkgrayscale(s)) return s;
            return s->flags & SDL_SRCCOLORKEY ? creatergbasurface(s) : creatergbsurface(s);
        case 2:
            // A grey PNG with a transparency chunk decodes to a byte of
            // luminance and a byte of alpha, which its masks give as red
            // and green; its key is that alpha already.
            if(luminancealpha(s))
            {
                SDL_SetColorKey(s, 0, 0);
                return s;
            }
            // Anything else of 16 bits is packed colour (BMP and TGA files,
            // whose readers widen it themselves, give none).
            return s->format->Amask ? creatergbasurface(s) : creatergbsurface(s);
        case 3:
            return hasmasks(s, 0xFF, 0xFF00, 0xFF0000, 0) ? s : creatergbsurface(s);
        case 4:
            if(hasmasks(s, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return s;
            return s->format->Amask ? creatergbasurface(s) : creatergbsurface(s);
        default:
            return s;
    }
}

SDL_Surface *wrapsurface(void *data, int width, int height, int bpp)
{
    switch(bpp)
    {
        case 3: return SDL_CreateRGBSurfaceFrom(data, width, height, 24, width * 3, 0xFF, 0xFF00, 0xFF0000, 0);
        case 4: return SDL_CreateRGBSurfaceFrom(data, width, height, 32, width * 4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
        default: return nullptr;
    }
}

// Images whose header claims more than this are refused before decoding:
// a damaged or hostile header must not make the decoder allocate gigabytes.
static const int MAXDECODEEDGE = 1 << 14;
static const long long MAXDECODEPIXELS = 1LL << 26;

// Decodes an image from a stream; the extension tells formats without a
// signature (TGA) apart. Only the kinds whose size the header check reads
// are decoded: SDL_image knows more (PCX, XCF, TIFF and others, by their
// signature whatever the file's name), which passed unchecked, and so did
// PNM before the check read its size (a PNM of 12 bytes claimed
// 12135x12135 pixels).
static SDL_Surface *decodestream(stream *f, const char *name)
{
    int w = 0, h = 0;
    if(!imagefilesize(f, name, w, h))
    {
        conoutf(CON_ERROR, "image %s is no PNG, JPEG, BMP, TGA, GIF or PNM file, refusing to decode it", name);
        return nullptr;
    }
    if(w > MAXDECODEEDGE || h > MAXDECODEEDGE || (long long)w * h > MAXDECODEPIXELS)
    {
        conoutf(CON_ERROR, "image %s claims %dx%d pixels, refusing to decode it", name, w, h);
        return nullptr;
    }
    return decodeimage(f, name);
}

SDL_Surface *loadsurface(stream *f, const char *name)
{
    SDL_Surface *decoded = decodestream(f, name);
    if(!decoded) return nullptr;
    SDL_Surface *s = fixsurfaceformat(decoded);
    if(!s) conoutf(CON_ERROR, "image %s decodes to pixels that could not be converted, refusing it", name);
    return s;
}

SDL_Surface *loadsurface(const char *name)
{
    stream *f = openzipfile(name, "rb");
    if(!f) f = openrawfile(name, "rb");
    if(!f) return nullptr;
    SDL_Surface *s = loadsurface(f, name);
    delete f;
    return s;
}

bool canloadsurface(const char *name)
{
    stream *f = openfile(name, "rb");
    if(!f) return false;
    delete f;
    return true;
}

// A three-letter extension is replaced; a dot in a folder name is no
// extension ("a.b/c" becomes "a.b/c.dds").
void ddsname(char *dst, const char *src, size_t len)
{
    copystring(dst, src, len);
    size_t n = strlen(dst);
    bool extension = n > 4 && dst[n - 4] == '.' && !strpbrk(&dst[n - 3], "/\\");
    if(extension) copystring(&dst[n - 4], ".dds", len - (n - 4));
    else concatstring(dst, ".dds", len);
}

// ---------------------------------------------------------------------------
// Resolving a name

// The first pass decides what is read; it may finish the load early.
enum { FIRST_NOFF = 0, FIRST_FFMASK, FIRST_FFSKIP, FIRST_DECAL, FIRST_DDS, FIRST_THUMBNAIL, FIRST_STUB };
static const char *const firstpass[] = { "noff", "ffmask", "ffskip", "decal", "dds", "thumbnail", "stub" };

struct nameparts
{
    const char *cmds;  // the first block, or null
    const char *file;  // the file name proper
    int layertype;
    string filebuf;
};

// Splits a path or a slot layer's name into its blocks and its file.
static bool splitname(const char *tname, Slot::Tex *layer, bool msg, nameparts &n)
{
    const char *name = tname ? tname : layer ? layer->name : nullptr;
    if(!name) return false;
    n.cmds = name[0] == '<' ? name : nullptr;
    n.layertype = layer && !tname ? layer->type : 0;
    n.file = name;
    if(n.cmds)
    {
        const char *close = strrchr(name, '>');
        if(!close)
        {
            if(msg) conoutf(CON_ERROR, tname ? "could not load texture %s" : "could not load texture data/%s", name);
            return false;
        }
        n.file = close + 1;
    }
    if(!tname)
    {
        formatstring(n.filebuf)("data/%s", n.file);
        n.file = path(n.filebuf);
    }
    // Names come from maps and scripts: they may only name files inside the
    // data tree.
    if(!saferelativename(n.file))
    {
        conoutf(CON_ERROR, "could not load texture %s: the name leaves the data tree", name);
        return false;
    }
    return true;
}

struct firstpassresult
{
    bool done = false, ok = false;   // done: the load ends here with ok
    bool preferdds = false, wantdds = false;
};

static void runfirstpass(const nameparts &n, firstpassresult &r)
{
    bool ff = renderpath == R_FIXEDFUNCTION;
    eachblock(n.cmds, [&](const texcommand &c)
    {
        switch(findkeyword(c, firstpass))
        {
            case FIRST_NOFF: if(ff) { r.done = r.ok = true; return false; } break;
            case FIRST_FFMASK: case FIRST_FFSKIP: if(ff) r.preferdds = false; break;
            case FIRST_DECAL: if(ff && !hasTE) r.preferdds = false; break;
            case FIRST_DDS: r.wantdds = true; break;
            case FIRST_THUMBNAIL: r.preferdds = false; break;
            case FIRST_STUB: r.done = true; r.ok = canloadsurface(n.file); return false;
        }
        return true;
    });
}

// A DDS file in place of the image: true when the outcome is decided (ok
// tells which), false to go on with the image file.
static bool trydds(ImageData &d, const nameparts &n, const firstpassresult &r, bool msg, bool &ok)
{
    size_t len = strlen(n.file);
    if(len < 4 || (strcasecmp(n.file + len - 4, ".dds") && !r.wantdds)) return false;
    string dfile;
    ddsname(dfile, n.file);
    if(r.preferdds && hasTC && loaddds(dfile, d)) return ok = true;
    if(r.wantdds && !dbgdds) return false;
    if(msg) conoutf(CON_ERROR, "could not load texture %s", dfile);
    ok = false;
    return true;
}

static bool readimagefile(ImageData &d, const char *file, bool msg)
{
    SDL_Surface *s = loadsurface(file);
    if(!s)
    {
        if(msg) conoutf(CON_ERROR, "could not load texture %s", file);
        return false;
    }
    int bits = s->format->BitsPerPixel;
    if(bits != 8 && bits != 16 && bits != 24 && bits != 32)
    {
        SDL_FreeSurface(s);
        conoutf(CON_ERROR, "texture must be 8, 16, 24, or 32 bpp: %s", file);
        return false;
    }
    if(max(s->w, s->h) > MAXTEXTURESIZE)
    {
        SDL_FreeSurface(s);
        conoutf(CON_ERROR, "texture size exceeded %dx%d pixels: %s", MAXTEXTURESIZE, MAXTEXTURESIZE, file);
        return false;
    }
    d.wrap(s);
    return true;
}

// The second pass changes the image.
enum
{
    MOD_MAD = 0, MOD_COLORIFY, MOD_FFMASK, MOD_NORMAL, MOD_DUP, MOD_DECAL, MOD_OFFSET, MOD_ROTATE, MOD_REORIENT,
    MOD_MIX, MOD_GREY, MOD_BLUR, MOD_PREMUL, MOD_AGRAD, MOD_COMPRESS, MOD_DDS, MOD_NOCOMPRESS, MOD_THUMBNAIL,
    MOD_FFSKIP
};
static const char *const modifiers[] =
{
    "mad", "colorify", "ffmask", "normal", "dup", "decal", "offset", "rotate", "reorient", "mix", "grey", "blur",
    "premul", "agrad", "compress", "dds", "nocompress", "thumbnail", "ffskip"
};

// Channels a modifier names must exist in the image.
static bool checkchannels(const ImageData &d, const int *chans, int num, const char *file)
{
    loopi(num) if(chans[i] >= d.bpp)
    {
        conoutf(CON_ERROR, "texture channel %d does not exist in %s (%d bytes per texel)", chans[i], file, d.bpp);
        return false;
    }
    return true;
}

static void thumbnail(ImageData &d, const texcommand &c)
{
    int w = intarg(c.args[0]), h = intarg(c.args[1]);
    if(w <= 0 || w > MAXTEXTURESIZE) w = 64;
    if(h <= 0 || h > MAXTEXTURESIZE) h = w;
    if(w < d.w || h < d.h) scaleimage(d, w, h);
}

// Applies one modifier; false ends the pass (the image is final).
static bool applymodifier(ImageData &d, const texcommand &c, const nameparts &n, int *compress)
{
    const char *const *a = c.args;
    switch(findkeyword(c, modifiers))
    {
        case MOD_MAD: texmad(d, parsevec(a[0]), parsevec(a[1])); break;
        case MOD_COLORIFY: texcolorify(d, parsevec(a[0]), parsevec(a[1])); break;
        case MOD_FFMASK: texffmask(d, floatarg(a[0]), floatarg(a[1])); if(!d.data) return false; break;
        case MOD_NORMAL: { int e = intarg(a[0]); texnormal(d, e > 0 ? e : 3); break; }
        case MOD_DUP:
        {
            int chans[2] = { intarg(a[0]), intarg(a[1]) };
            if(checkchannels(d, chans, 2, n.file)) texdup(d, chans[0], chans[1]);
            break;
        }
        case MOD_DECAL: texdecal(d); break;
        case MOD_OFFSET: texoffset(d, intarg(a[0]), intarg(a[1])); break;
        case MOD_ROTATE: texrotate(d, intarg(a[0]), n.layertype); break;
        case MOD_REORIENT: texreorient(d, intarg(a[0]) > 0, intarg(a[1]) > 0, intarg(a[2]) > 0, n.layertype); break;
        case MOD_MIX:
        {
            int chans[4] = { chanarg(a[0]), chanarg(a[1]), chanarg(a[2]), chanarg(a[3]) };
            int used = chans[1] < 0 ? 1 : chans[2] < 0 ? 2 : chans[3] < 0 ? 3 : 4;
            if(chans[0] < 0 || checkchannels(d, chans, used, n.file)) texmix(d, chans[0], chans[1], chans[2], chans[3]);
            break;
        }
        case MOD_GREY: texgrey(d); break;
        case MOD_BLUR:
        {
            int kernel = intarg(a[0]), passes = intarg(a[1]);
            texblur(d, kernel <= 1 ? 1 : 2, passes > 0 ? passes : 1);
            break;
        }
        case MOD_PREMUL: texpremul(d); break;
        case MOD_AGRAD: texagrad(d, floatarg(a[0]), floatarg(a[1]), floatarg(a[2]), floatarg(a[3])); break;
        case MOD_COMPRESS: case MOD_DDS:
        {
            int scale = intarg(a[0]);
            if(compress) *compress = scale > 0 ? scale : 2;
            break;
        }
        case MOD_NOCOMPRESS: if(compress) *compress = -1; break;
        case MOD_THUMBNAIL: thumbnail(d, c); break;
        case MOD_FFSKIP: if(renderpath == R_FIXEDFUNCTION) return false; break;
    }
    return true;
}

bool texturedata(ImageData &d, const char *tname, Slot::Tex *layer, bool msg, int *compress)
{
    nameparts n;
    if(!splitname(tname, layer, msg, n)) return false;

    firstpassresult r;
    r.preferdds = usedds && compress;
    runfirstpass(n, r);
    if(r.done) return r.ok;

    if(msg) renderprogress(loadprogress, n.file);

    bool ok = false;
    if(trydds(d, n, r, msg, ok)) return ok;
    if(!readimagefile(d, n.file, msg)) return false;
    eachblock(n.cmds, [&](const texcommand &c) { return applymodifier(d, c, n, compress); });
    return true;
}

// ---------------------------------------------------------------------------
// Alpha masks for alpha-tested picking

// Readers index the mask by the texture's source size, so an image that
// changed on disk since the texture was made gives no mask.
void loadalphamask(Texture *t)
{
    if(t->alphamask || t->bpp != 4 || (t->type & Texture::COMPRESSED)) return;
    ImageData s;
    if(!texturedata(s, t->name, nullptr, false) || !s.data || s.bpp != 4 || s.compressed) return;
    if(s.w != t->xs || s.h != t->ys) return;
    int rowbytes = (s.w + 7) / 8;
    t->alphamask = newarray<uchar>(size_t(rowbytes) * s.h);
    memset(t->alphamask, 0, size_t(rowbytes) * s.h);
    loop(y, s.h) loop(x, s.w)
    {
        if(s.data[y * s.pitch + x * 4 + 3]) t->alphamask[y * rowbytes + x / 8] |= 1 << (x % 8);
    }
}

// Names that maps and scripts give for images (sky boxes, cloud layers, cube
// maps) may only name files of the data tree, as they are: a relative path
// that stays inside it and carries no modifier blocks of its own.
bool dataimagename(const char *setting, const char *name)
{
    if(saferelativename(name) && !strpbrk(name, "<>")) return true;
    conoutf(CON_ERROR, "%s refused: \"%s\" is no image of the data tree", setting, name);
    return false;
}
