// The table of loaded textures and the making of GL textures: sizing,
// automatic compression, upload with mip levels, filtering, and the release
// and re-creation of everything when the GL context is reset.
#include "texture.h"
#include "cube.h"
#include "glcaps.h"
#include "renderdata.h"
#include "shadersetup.h"
#include "startup.h"
#include "video.h"

// The loading screen's fraction, shared with the other long loads.

static void texturequality() { initwarning("texture quality", INIT_LOAD, CHANGE_GFX); }
static void texturefiltering() { initwarning("texture filtering", INIT_LOAD, CHANGE_GFX); }

// The sizing code clamps edges to these limits, so they must hold real values before the first
// texture is made: at the initial 0, resizetexture would turn each edge into 0.
VAR(hwtexsize, 1, 0, 0);
VAR(hwcubetexsize, 1, 0, 0);
VAR(hwmaxaniso, 1, 0, 0);
// 0 means no cap beyond the driver's. Otherwise resizetexture applies it only to mip-mapped
// textures.
VARFN(maxtexsize, 0, 0, 1 << 12, texturequality, VAR_PERSIST);
VARFN(reducefilter, 0, 1, 1, texturequality, VAR_PERSIST);
// Counts halvings, not texels: 2 turns a 512 edge into 128. It touches only textures made with
// canreduce set.
VARFN(texreduce, 0, 0, 12, texturequality, VAR_PERSIST);
// The smallest longer edge that gets compressed automatically. 0 turns compression off, even where
// a caller forces it.
VARFN(texcompress, 0, 1 << 10, 1 << 12, texturequality, VAR_PERSIST);
VARFP(texcompressquality, -1, -1, 1, setuptexcompress());
VARFN(trilinear, 0, 1, 1, texturefiltering, VAR_PERSIST);
VARFN(bilinear, 0, 1, 1, texturefiltering, VAR_PERSIST);
VARFN(aniso, 0, 0, 16, texturefiltering, VAR_PERSIST);
VARFN(hwmipmap, 0, 0, 1, texturefiltering, VAR_PERSIST);
VARFN(usenp2, 0, 0, 1, texturequality, VAR_PERSIST);

// Each key is the record's own name string, so a name may be freed only after its entry is removed
// or when the table is no longer searched.
hashtable<const char *, Texture> textures(1024);
Texture *notexture = nullptr;

// Names that could not be loaded: asked for again (every frame, by a slot or
// a HUD image), they get the placeholder without touching the disk. A GL
// reset forgets them, so files added meanwhile are found then.
static hashset<const char *> failedtextures(256);

// The set owns heap copies of its names. They are freed first and the set is emptied straight
// after, with no lookup in between that could read a freed key.
static void forgetfailedtextures()
{
    enumerate(failedtextures, const char *, name, delete[] name);
    failedtextures.clear();
}

// The table lives for the whole run; its names go with it at exit.
static struct texturenames
{
    // Objects in one source file are destroyed in reverse order of definition, so this runs while
    // textures and failedtextures still exist. It must stay defined below both.
    ~texturenames()
    {
        enumerate(textures, Texture, t, DELETEA(t.name));
        forgetfailedtextures();
    }
} texturenamesatexit;

void forgetfailedtexture(const char *name)
{
    // access returns a pointer into the set, which is no use after the removal, so the string's
    // address is copied first. The string itself is freed last because remove still has to compare
    // it.
    const char **failed = failedtextures.access(name);
    if(!failed) return;
    const char *copy = *failed;
    failedtextures.remove(name);
    delete[] copy;
}

// ---------------------------------------------------------------------------
// Formats

int formatsize(GLenum format)
{
    // Bytes per texel at one byte per channel. A format not listed counts as 4.
    switch(format)
    {
        case GL_ALPHA: case GL_LUMINANCE: return 1;
        case GL_LUMINANCE_ALPHA: return 2;
        case GL_RGB: return 3;
        default: return 4;
    }
}

static bool iscompressedformat(GLenum format)
{
    switch(format)
    {
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        case GL_COMPRESSED_RGB_ARB: case GL_COMPRESSED_RGBA_ARB:
            return true;
        default:
            return false;
    }
}

// Returns 0 for a format that is not one of the compressed ones, so the result also tells whether
// there was anything to translate.
GLenum uncompressedformat(GLenum format)
{
    switch(format)
    {
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: case GL_COMPRESSED_RGB_ARB:
            return GL_RGB;
        case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: case GL_COMPRESSED_RGBA_ARB:
            return GL_RGBA;
        default:
            return 0;
    }
}

GLenum textarget(GLenum subtarget)
{
    // The six cube face constants are consecutive, so a range test finds them. Binding and
    // parameters take the cube map as a whole, while image uploads name a single face.
    if(subtarget >= GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB && subtarget <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB)
        return GL_TEXTURE_CUBE_MAP_ARB;
    return subtarget;
}

static bool isfloatformat(GLenum component)
{
    switch(component)
    {
        case GL_RGBA16F_ARB: case GL_RGBA32F_ARB: case GL_RGB16F_ARB: case GL_RGB32F_ARB:
        case GL_FLOAT_RGB16_NV: case GL_FLOAT_RGB32_NV:
            return true;
        default:
            return false;
    }
}

// The external format that goes with an internal one.
static GLenum externalformat(GLenum component)
{
    switch(component)
    {
        case GL_RGB5: case GL_RGB8: case GL_RGB16: case GL_COMPRESSED_RGB_ARB: case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
        case GL_RGB16F_ARB: case GL_RGB32F_ARB: case GL_FLOAT_RGB16_NV: case GL_FLOAT_RGB32_NV:
            return GL_RGB;
        case GL_RGBA8: case GL_RGBA16: case GL_COMPRESSED_RGBA_ARB: case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        case GL_RGBA16F_ARB: case GL_RGBA32F_ARB:
            return GL_RGBA;
        case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32:
            return GL_DEPTH_COMPONENT;
        // Unsized formats such as GL_RGB or GL_LUMINANCE are valid as both internal and external
        // format and pass through unchanged.
        default:
            return component;
    }
}

// The largest of 8, 4, 2 and 1 that divides both the address and the row.
static int rowalign(const void *data, int row)
{
    size_t addr = size_t(data);
    // A tight row of three RGB texels is 9 bytes and gives 1; four texels are 12 bytes and give 4
    // if the address is a multiple of 4.
    for(int a = 8; a > 1; a >>= 1) if(!(addr % a) && !(row % a)) return a;
    return 1;
}

int texalign(const void *data, int w, int bpp)
{
    return rowalign(data, w * bpp);
}

// ---------------------------------------------------------------------------
// Sizing and compression

static bool ispow2(int n) { return n > 0 && !(n & (n - 1)); }

// The nearest power of two: the next one up, unless the edge is below three
// quarters of it.
static int roundpow2(int n)
{
    // For 700, p reaches 1024 and 700 is below 768, so the result is 512; 768 and 800 both give
    // 1024. A power of two comes back unchanged.
    int p = 1;
    while(p < n) p <<= 1;
    return n < p - p / 4 ? p >> 1 : p;
}

// Works out the final size in tw and th: shrink, clamp to the limit, then round to powers of two
// if needed. With texreduce 1 and rounding in force, 1000 x 300 becomes 500 x 150 and then 512 x
// 128.
void resizetexture(int w, int h, bool mipmap, bool canreduce, GLenum target, int compress, int &tw, int &th)
{
    int limit = target == GL_TEXTURE_CUBE_MAP_ARB ? hwcubetexsize : hwtexsize;
    if(mipmap && maxtexsize && maxtexsize < limit) limit = maxtexsize;
    // A positive compress is a divisor here: without hasTC the image is made smaller instead of
    // being compressed.
    if(compress > 0 && !hasTC)
    {
        w = max(w / compress, 1);
        h = max(h / compress, 1);
    }
    if(canreduce && texreduce)
    {
        w = max(w >> texreduce, 1);
        h = max(h >> texreduce, 1);
    }
    w = min(w, limit);
    h = min(h, limit);
    // Rectangle textures are never rounded, since they take any size. Otherwise one odd edge is
    // enough to send both through roundpow2, which leaves the good one alone.
    bool keep = (hasNP2 && usenp2) || target == GL_TEXTURE_RECTANGLE_ARB || (ispow2(w) && ispow2(h));
    tw = keep ? w : roundpow2(w);
    th = keep ? h : roundpow2(h);
}

GLenum compressedformat(GLenum format, int w, int h, int force)
{
    // A negative force vetoes compression, a positive one skips the size test below, and 0 leaves
    // the choice to texcompress.
    if(!hasTC || !texcompress || force < 0) return format;
    // The longer edge decides: at the default of 1024, a 1024 x 16 texture is compressed and a 512
    // x 512 one is not.
    if(force <= 0 && max(w, h) < texcompress) return format;
    switch(format)
    {
        case GL_RGB: case GL_RGB5: case GL_RGB8: case GL_LUMINANCE:
            return GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        // Formats with alpha need DXT5, which stores a full alpha channel; the DXT1 format above
        // has none.
        case GL_RGBA: case GL_LUMINANCE_ALPHA:
            return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        default:
            return format;
    }
}

void setuptexcompress()
{
    // The hint affects only images the driver compresses from now on, not textures already
    // uploaded.
    if(!hasTC) return;
    GLenum hint = texcompressquality == 1 ? GL_NICEST : texcompressquality == 0 ? GL_FASTEST : GL_DONT_CARE;
    glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, hint);
}

// ---------------------------------------------------------------------------
// GL texture objects

static GLenum minfilter(int filter)
{
    // filter is 0 for nearest, 1 for smooth without mip levels and 2 for mip-mapped. The bilinear
    // and trilinear settings can only lower what the caller asks for.
    if(!filter) return GL_NEAREST;
    if(filter < 2) return bilinear ? GL_LINEAR : GL_NEAREST;
    if(trilinear) return bilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    return bilinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
}

void setuptexparameters(int tnum, const void *pixels, int clamp, int filter, GLenum format, GLenum target)
{
    // The texture stays bound afterwards, and the upload that follows in createtexture and
    // createcompressedtexture relies on that.
    glBindTexture(target, tnum);
    // Bit 1 of clamp stops repetition along S and bit 2 along T, so 3 clamps both.
    glTexParameteri(target, GL_TEXTURE_WRAP_S, clamp & 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    if(target != GL_TEXTURE_1D) glTexParameteri(target, GL_TEXTURE_WRAP_T, clamp & 2 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    int anisotropy = min(aniso, hwmaxaniso);
    if(target == GL_TEXTURE_2D && hasAF && filter > 1 && anisotropy > 0)
        glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter && bilinear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minfilter(filter));
    // The driver builds the levels when level 0 arrives, so this has to be set before the upload.
    // uploadtexture stops after level 0 on the same hasGM and hwmipmap test; change the two
    // together.
    if(hasGM && hwmipmap && filter > 1 && pixels && !iscompressedformat(format))
        glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
}

// The alignment that lets GL step rows of pitch bytes that hold row bytes
// of texels, or 0 when none does.
static int pitchalign(const void *data, int row, int pitch)
{
    size_t addr = size_t(data);
    // GL rounds each row up to a multiple of the alignment, so the padding must be exactly what
    // that rounding adds. A 9 byte row with pitch 12 gives 4; a 12 byte row with pitch 64 fits
    // none and gives 0.
    for(int a = 8; a >= 1; a >>= 1)
        if(!(addr % a) && !(pitch % a) && (row + a - 1) / a * a == pitch) return a;
    return 0;
}

static uchar *tightcopy(const uchar *src, int w, int h, int bpp, int pitch)
{
    // The caller owns the buffer. Widening to size_t before multiplying keeps large images from
    // overflowing int.
    uchar *buf = newarray<uchar>(size_t(w) * h * bpp);
    loopi(h) memcpy(&buf[size_t(i) * w * bpp], &src[size_t(i) * pitch], size_t(w) * bpp);
    return buf;
}

static void teximage(GLenum target, int level, GLenum internal, int w, int h, GLenum format, GLenum type, const void *data)
{
    // With ati_teximage_bug set, level 0 of a plain RGB image is allocated empty first and then
    // filled by a separate sub-image call.
    bool subimage = ati_teximage_bug && level == 0 && data && (internal == GL_RGB || internal == GL_RGB8);
    const void *initial = subimage ? nullptr : data;
    if(target == GL_TEXTURE_1D) glTexImage1D(target, level, internal, w, 0, format, type, initial);
    else glTexImage2D(target, level, internal, w, h, 0, format, type, initial);
    if(!subimage) return;
    if(target == GL_TEXTURE_1D) glTexSubImage1D(target, level, 0, w, format, type, data);
    else glTexSubImage2D(target, level, 0, 0, w, h, format, type, data);
}

// Uploads level 0 and, when mip-mapped, the levels made from it by halving.
static void uploadtexture(GLenum target, GLenum internal, int tw, int th, GLenum format, GLenum type,
                          const void *pixels, int pw, int ph, int pitch, bool mipmap)
{
    int bpp = formatsize(format);
    if(!pitch) pitch = pw * bpp;
    const uchar *src = (const uchar *)pixels;
    uchar *buf = nullptr;
    int rowlength = 0, lengthalign = 0;
    // Without pixels, src stays null and a single level is allocated with no contents. A source of
    // another size is scaled into buf, whose rows are tight.
    if(src && (pw != tw || ph != th))
    {
        buf = newarray<uchar>(size_t(tw) * th * bpp);
        scaletexture(src, pw, ph, bpp, pitch, buf, tw, th);
    }
    else if(src && pitch != pw * bpp)
    {
        lengthalign = pitchalign(src, pw * bpp, pitch);
        // The division may round down: with a 30 byte RGB row and pitch 32 it gives 10 texels, and
        // alignment 8 brings those 30 bytes back up to 32.
        if(lengthalign) rowlength = pitch / bpp;
        else buf = tightcopy(src, pw, ph, bpp, pitch);
    }
    // Starting lastalign at 0, which rowalign never returns, makes the first level set the
    // alignment whatever GL held before.
    for(int level = 0, lastalign = 0;; level++)
    {
        const uchar *data = buf ? buf : src;
        int align = rowlength ? lengthalign : rowalign(data, buf ? tw * bpp : pitch);
        if(align != lastalign) glPixelStorei(GL_UNPACK_ALIGNMENT, lastalign = align);
        if(rowlength) glPixelStorei(GL_UNPACK_ROW_LENGTH, rowlength);
        teximage(target, level, internal, tw, th, format, type, data);
        // Resets both GL's state and the local value. Later levels come from tight rows in buf,
        // and a leftover row length would skew other uploads.
        if(rowlength) glPixelStorei(GL_UNPACK_ROW_LENGTH, rowlength = 0);
        if(!mipmap || (hasGM && hwmipmap) || max(tw, th) <= 1) break;
        int sw = tw, sh = th;
        // Each edge stops at 1 on its own, so 8 x 2 goes on as 4 x 1, 2 x 1 and 1 x 1.
        if(tw > 1) tw /= 2;
        if(th > 1) th /= 2;
        // Shrinks in place, so scaletexture has to cope with source and destination being the same
        // buffer.
        if(buf) scaletexture(buf, sw, sh, bpp, sw * bpp, buf, tw, th);
        else
        {
            // Allocated once at the size of level 1, which is enough for the smaller levels after
            // it. The source is read with its own pitch and is never written to.
            buf = newarray<uchar>(size_t(tw) * th * bpp);
            scaletexture(src, sw, sh, bpp, pitch, buf, tw, th);
        }
    }
    delete[] buf;
}

void createtexture(int tnum, int w, int h, const void *pixels, int clamp, int filter, GLenum component,
                   GLenum subtarget, int pw, int ph, int pitch, bool resize, GLenum format)
{
    GLenum target = textarget(subtarget), type = isfloatformat(component) ? GL_FLOAT : GL_UNSIGNED_BYTE;
    if(!format) format = externalformat(component);
    // With tnum 0 nothing is bound and no parameter is set; the image goes to whatever texture is
    // already bound to the target.
    if(tnum) setuptexparameters(tnum, pixels, clamp, filter, format, target);
    // A zero pw or ph means the pixels have the size of the texture itself.
    if(!pw) pw = w;
    if(!ph) ph = h;
    bool mipmap = filter > 1 && pixels;
    int tw = w, th = h;
    // Without resize, w and h are taken as final, as newtexture needs after doing its own sizing.
    // The pixels are still scaled if pw and ph differ.
    if(resize && pixels)
    {
        resizetexture(w, h, mipmap, false, target, 0, tw, th);
        if(mipmap) component = compressedformat(component, tw, th);
    }
    uploadtexture(subtarget, component, tw, th, format, type, pixels, pw, ph, pitch, mipmap);
}

static int levelbytes(int w, int h, int align, int blocksize)
{
    return int(compressedsize(w, h, blocksize, align, 1));
}

// Uploads the stored levels that fit the driver's limit, the first one that
// fits becoming level 0.
static void uploadcompressedtexture(GLenum target, GLenum subtarget, GLenum format, int w, int h, const uchar *data,
                                    int align, int blocksize, int levels, bool mipmap)
{
    int limit = target == GL_TEXTURE_CUBE_MAP_ARB ? hwcubetexsize : hwtexsize;
    // The user's cap applies only when there is a smaller stored level to fall back on.
    if(levels > 1 && maxtexsize && maxtexsize < limit) limit = maxtexsize;
    // i counts stored levels and level counts uploaded ones. With 2048, 1024 and 512 stored and a
    // limit of 1024, the first is skipped and the other two become levels 0 and 1.
    for(int i = 0, level = 0; i < levels; i++)
    {
        // Taken before w and h are halved, because data must advance by the size of the level just
        // passed.
        int size = levelbytes(w, h, align, blocksize);
        if(w <= limit && h <= limit)
        {
            if(target == GL_TEXTURE_1D) glCompressedTexImage1D_(subtarget, level, format, w, 0, size, data);
            else glCompressedTexImage2D_(subtarget, level, format, w, h, 0, size, data);
            level++;
            if(!mipmap) break;
        }
        if(max(w, h) <= 1) break;
        if(w > 1) w /= 2;
        if(h > 1) h /= 2;
        data += size;
    }
}

void createcompressedtexture(int tnum, int w, int h, const uchar *data, int align, int blocksize, int levels,
                             int clamp, int filter, GLenum format, GLenum subtarget)
{
    GLenum target = textarget(subtarget);
    if(tnum) setuptexparameters(tnum, data, clamp, filter, format, target);
    uploadcompressedtexture(target, subtarget, format, w, h, data, align, blocksize, levels, filter > 1);
}

// ---------------------------------------------------------------------------
// Textures from images

static GLenum texformat(int bpp)
{
    switch(bpp)
    {
        case 1: return GL_LUMINANCE;
        case 2: return GL_LUMINANCE_ALPHA;
        case 3: return GL_RGB;
        case 4: return GL_RGBA;
        default: return 0;
    }
}

// Drops the first stored level of a compressed image being uploaded.
static void skiplevel(Texture *t, const ImageData &s, uchar *&data, int &levels)
{
    // The step over the level uses its size, so it has to come before the halving.
    data += levelbytes(t->w, t->h, s.align, s.bpp);
    if(t->w > 1) t->w /= 2;
    if(t->h > 1) t->h /= 2;
    levels--;
}

static void newcompressedtexture(Texture *t, ImageData &s, int clamp, bool mipit, bool canreduce, int filter)
{
    uchar *data = s.data;
    int levels = s.levels;
    // Compressed data is not rescaled; it is reduced by dropping leading levels, and at least one
    // is kept. t->w and t->h shrink along with it, while xs and ys keep the image's size.
    if(canreduce && texreduce) loopi(min(texreduce, s.levels - 1)) skiplevel(t, s, data, levels);
    int limit = mipit && maxtexsize && maxtexsize < hwtexsize ? maxtexsize : hwtexsize;
    while((t->w > limit || t->h > limit) && levels > 0) skiplevel(t, s, data, levels);
    if(levels > 0) createcompressedtexture(t->id, t->w, t->h, data, s.align, s.bpp, levels, clamp, filter, s.compressed, GL_TEXTURE_2D);
}

static Texture *tableentry(const char *name)
{
    Texture *t = textures.access(name);
    if(t) return t;
    // The caller's string may be a local buffer, as in textureload, so the table gets a heap copy
    // that serves as both key and t->name.
    char *key = newstring(name);
    t = &textures[key];
    t->name = key;
    return t;
}

Texture *newtexture(Texture *t, const char *name, ImageData &s, int clamp, bool mipit, bool canreduce, bool transient, int compress)
{
    // A reload passes the existing record and no name. Refilling it in place keeps pointers to the
    // Texture valid.
    if(!t) t = tableentry(name);
    t->clamp = clamp;
    t->mipmap = mipit;
    t->type = transient ? Texture::TRANSIENT : Texture::IMAGE;
    if(!s.data)
    {
        // No image: a 1 x 1 record, so that code dividing by a texture's
        // size never divides by 0.
        t->type |= Texture::STUB;
        t->w = t->h = t->xs = t->ys = 1;
        t->bpp = 0;
        return t;
    }
    bool dxt1 = s.compressed == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || s.compressed == GL_COMPRESSED_RGB_ARB;
    if(s.compressed) t->type |= Texture::COMPRESSED;
    // For compressed images s.bpp is the block size, so the record gets the number of channels
    // instead.
    t->bpp = s.compressed ? (dxt1 ? 3 : 4) : s.bpp;
    t->xs = t->w = s.w;
    t->ys = t->h = s.h;

    // Textures that may be reduced drop to nearest filtering when reducefilter is off; the others
    // always get smooth filtering.
    int filter = !canreduce || reducefilter ? (mipit ? 2 : 1) : 0;
    glGenTextures(1, &t->id);
    if(s.compressed)
    {
        newcompressedtexture(t, s, clamp, mipit, canreduce, filter);
        return t;
    }
    // The size goes in by value and comes back through the references. xs and ys still describe
    // the source, which createtexture then scales.
    resizetexture(t->w, t->h, mipit, canreduce, GL_TEXTURE_2D, compress, t->w, t->h);
    GLenum format = texformat(s.bpp);
    createtexture(t->id, t->w, t->h, s.data, clamp, filter, compressedformat(format, t->w, t->h, compress),
                  GL_TEXTURE_2D, t->xs, t->ys, s.pitch, false, format);
    return t;
}

Texture *textureload(const char *name, int clamp, bool mipit, bool msg)
{
    string tname;
    copystring(tname, name);
    path(tname);
    // A texture already in the table is returned as it is; clamp and mipit count only on the first
    // load.
    Texture *t = textures.access(tname);
    if(t) return t;
    if(failedtextures.access(tname)) return notexture;
    int compress = 0;
    ImageData s;
    if(texturedata(s, tname, nullptr, msg, &compress)) return newtexture(nullptr, tname, s, clamp, mipit, false, false, compress);
    // tname is a local buffer, so the set needs a heap copy. forgetfailedtextures or
    // forgetfailedtexture frees it.
    const char *failed = newstring(tname);
    failedtextures.access(failed, failed);
    return notexture;
}

bool settexture(const char *name, int clamp)
{
    Texture *t = textureload(name, clamp, true, false);
    // The placeholder is bound too when the load fails; only the return value tells the caller.
    glBindTexture(GL_TEXTURE_2D, t ? t->id : 0);
    return t != notexture;
}

// ---------------------------------------------------------------------------
// Release and reload

void cleanuptexture(Texture *t)
{
    DELETEA(t->alphamask);
    if(t->id)
    {
        glDeleteTextures(1, &t->id);
        t->id = 0;
    }
    // Other records stay in the table with id 0, keeping the name, clamp and mipmap that
    // reloadtexture needs to rebuild them.
    if(!(t->type & Texture::TRANSIENT)) return;
    // t lies inside the table entry and is gone after remove, so the name is saved first. It is
    // freed last because remove compares it.
    char *name = t->name;
    textures.remove(name);
    delete[] name;
}

void cleanuptextures()
{
    clearenvmaps();
    cleanupslots();
    forgetfailedtextures();
    enumerate(textures, Texture, t, cleanuptexture(&t));
}

bool reloadtexture(Texture &t)
{
    // A live GL object means there is nothing to do, so callers who want a fresh load must set id
    // to 0 first, as reloadtex does.
    if(t.id) return true;
    switch(t.type & Texture::TYPE)
    {
        case Texture::IMAGE:
        {
            int compress = 0;
            ImageData s;
            return texturedata(s, t.name, nullptr, true, &compress) &&
                   newtexture(&t, nullptr, s, t.clamp, t.mipmap, false, false, compress);
        }
        case Texture::CUBEMAP:
            return cubemaploadwildcard(&t, t.name, t.mipmap, true, false) != nullptr;
        // Other types are not rebuilt here, and that does not count as a failure.
        default:
            return true;
    }
}

bool reloadtexture(const char *name)
{
    Texture *t = textures.access(path(name, true));
    // A name that is not loaded counts as success.
    return t ? reloadtexture(*t) : true;
}

void reloadtextures()
{
    // Counts entries visited, not successes: with 200 in the table, the 51st shows 50 / 200, or
    // 0.25.
    int reloaded = 0;
    enumerate(textures, Texture, t,
    {
        loadprogress = float(reloaded++) / textures.numelems;
        reloadtexture(t);
    });
    loadprogress = 0;
}

void reloadtex(const char *name)
{
    if(!name) name = "";
    Texture *t = textures.access(path(name, true));
    if(!t)
    {
        conoutf(CON_ERROR, "texture %s is not loaded", name);
        return;
    }
    if(t->type & Texture::TRANSIENT)
    {
        conoutf(CON_ERROR, "can't reload transient texture %s", name);
        return;
    }
    // Freed before the record is copied, so that putting old back after a failure can't revive a
    // pointer to the freed mask.
    DELETEA(t->alphamask);
    Texture old = *t;
    // Makes reloadtexture do the work instead of returning at once. The old GL object lives on in
    // old until the outcome is known.
    t->id = 0;
    if(reloadtexture(*t))
    {
        // The new image has its own GL object now.
        if(old.id) glDeleteTextures(1, &old.id);
        return;
    }
    // A failed attempt may have made a GL object already; it has to go before the old record
    // overwrites its id.
    if(t->id) glDeleteTextures(1, &t->id);
    *t = old;
    conoutf(CON_ERROR, "failed to reload texture %s", name);
}
