// Textures: images in memory, the table of loaded GL textures, the image
// operations behind the modifiers of texture names, and the image files the
// engine reads and writes (DDS, PNG, TGA, BMP) with its screenshots.
#ifndef KORVEX_TEXTURE_H
#define KORVEX_TEXTURE_H

#include "cube.h"
#include "glcaps.h"
#include "octa.h"
#include "replacefile.h"
#include "vslot.h"

struct SDL_Surface;

// ---------------------------------------------------------------------------
// Images in memory

// The texel layers of a texture slot. TEX_NORMAL layers are reoriented as
// normals.
enum { TEX_DIFFUSE = 0, TEX_UNKNOWN, TEX_DECAL, TEX_NORMAL, TEX_GLOW, TEX_SPEC, TEX_DEPTH, TEX_ENVMAP };

// The bytes of all levels of a block-compressed image of w x h texels: each
// level holds ceil(lw / align) x ceil(lh / align) blocks of bpp bytes, down
// to (and not past) the 1 x 1 level. 64 bits, so that sizes read from a
// file can be checked before anything is allocated.
long long compressedsize(int w, int h, int bpp, int align, int levels);

struct ImageData
{
    int w, h;          // texels of the first level
    int bpp;           // bytes per texel, or per block when compressed
    int levels;        // stored mip levels
    int align;         // 0, or the block edge of a compressed image
    int pitch;         // bytes per row (uncompressed only)
    GLenum compressed; // 0, or the GL format of the blocks
    uchar *data;
    void *owner;                  // this record itself when it owns data
    void (*freefunc)(void *);     // releases data through owner otherwise

    ImageData();
    // A new image of that size and format owning calcsize() bytes.
    ImageData(int w, int h, int bpp, int levels = 1, int align = 0, GLenum compressed = 0);
    ~ImageData() { cleanup(); }

    // Releases the old content, then takes data without owning it, or with
    // data null a new buffer of calcsize() bytes that the record owns.
    void setdata(uchar *data, int w, int h, int bpp, int levels = 1, int align = 0, GLenum compressed = 0);
    // Takes over the pixels of a decoded surface, which it frees on cleanup.
    void wrap(SDL_Surface *s);
    int calcsize() const;
    // Releases the data as its owner requires.
    void cleanup();
    // Moves d's content (and its ownership) into this record; d is left empty.
    void replace(ImageData &d);

private:
    ImageData(const ImageData &);
    ImageData &operator=(const ImageData &);
};

// ---------------------------------------------------------------------------
// Loaded textures

struct Texture
{
    enum
    {
        IMAGE = 0, CUBEMAP = 1, TYPE = 0xFF,
        STUB = 1 << 8, TRANSIENT = 1 << 9, COMPRESSED = 1 << 10, FLAGS = 0xFF00
    };

    char *name;         // the normalised name, also the key in textures
    int type;
    int w, h;           // the GL texture's size
    int xs, ys;         // the source image's size
    int bpp;
    int clamp;          // bit 0 clamps s, bit 1 clamps t
    bool mipmap, canreduce;
    GLuint id;
    uchar *alphamask;   // 1 bit per texel, rows padded to bytes; null until asked for

    Texture() : name(nullptr), type(IMAGE), w(0), h(0), xs(0), ys(0), bpp(0), clamp(0),
                mipmap(false), canreduce(false), id(0), alphamask(nullptr) {}
};

extern hashtable<const char *, Texture> textures;
extern Texture *notexture;

extern int &hwtexsize, &hwcubetexsize, &hwmaxaniso;
extern int &maxtexsize, &reducefilter, &texreduce, &texcompress, &texcompressquality;
extern int &trilinear, &bilinear, &aniso, &hwmipmap, &usenp2;
extern int &usedds, &dbgdds;

int formatsize(GLenum format);
GLenum uncompressedformat(GLenum format);
GLenum textarget(GLenum subtarget);
int texalign(const void *data, int w, int bpp);

// The texture of a normalised name, loaded on first use; notexture when the
// image cannot be loaded (a name that failed once is not read again).
Texture *textureload(const char *name, int clamp = 0, bool mipit = true, bool msg = true);
// Loads (cached) and binds a 2D texture; false when it is the placeholder.
bool settexture(const char *name, int clamp = 0);
// Creates the table entry of name (t null) or re-creates t from the image.
Texture *newtexture(Texture *t, const char *name, ImageData &s, int clamp = 0, bool mipit = true,
                    bool canreduce = false, bool transient = false, int compress = 0);

void createtexture(int tnum, int w, int h, const void *pixels, int clamp, int filter, GLenum component = GL_RGB,
                   GLenum subtarget = GL_TEXTURE_2D, int pw = 0, int ph = 0, int pitch = 0, bool resize = true,
                   GLenum format = 0);
void createcompressedtexture(int tnum, int w, int h, const uchar *data, int align, int blocksize, int levels,
                             int clamp, int filter, GLenum format, GLenum subtarget);
void resizetexture(int w, int h, bool mipmap, bool canreduce, GLenum target, int compress, int &tw, int &th);
GLenum compressedformat(GLenum format, int w, int h, int force = 0);
void setuptexparameters(int tnum, const void *pixels, int clamp, int filter, GLenum format = GL_RGB,
                        GLenum target = GL_TEXTURE_2D);
void setuptexcompress();

bool reloadtexture(Texture &t);
bool reloadtexture(const char *name);
void reloadtextures();
void reloadtex(const char *name);
void cleanuptexture(Texture *t);
void cleanuptextures();
// Lets the next textureload of name read the disk again after it failed.
void forgetfailedtexture(const char *name);

// ---------------------------------------------------------------------------
// Image operations (uncompressed images of 1 to 4 bytes per texel)

void scaletexture(const uchar *src, int sw, int sh, int bpp, int pitch, uchar *dst, int dw, int dh);
void texmad(ImageData &s, const vec &mul, const vec &add);
void texcolorify(ImageData &s, const vec &color, vec weights);
void texffmask(ImageData &s, float glowscale, float envscale);
void texdup(ImageData &s, int srcchan, int dstchan);
void texdecal(ImageData &s);
void texoffset(ImageData &s, int xoffset, int yoffset);
void texrotate(ImageData &s, int numrots, int type = TEX_DIFFUSE);
void texreorient(ImageData &s, bool flipx, bool flipy, bool swapxy, int type = TEX_DIFFUSE);
void texmix(ImageData &s, int c1, int c2, int c3, int c4);
void texgrey(ImageData &s);
void texpremul(ImageData &s);
void texagrad(ImageData &s, float x2, float y2, float x1, float y1);
void texnormal(ImageData &s, int emphasis);
void texblur(ImageData &s, int n, int r);
void blurtexture(int n, int bpp, int w, int h, uchar *dst, const uchar *src);
// The same from a source whose rows are srcpitch bytes apart (imageblur.cpp,
// both programs).
void blurimage(int n, int bpp, int w, int h, uchar *dst, const uchar *src, int srcpitch);
void scaleimage(ImageData &s, int w, int h);
void texflip(ImageData &s);
void forcergbimage(ImageData &s);
// Widens to four bytes: grey gives (L, L, L), grey and alpha (L, A, A), and
// a texel without alpha is opaque.
void forcergbaimage(ImageData &s);
void mergespec(ImageData &c, ImageData &s, bool envmap = false);

// ---------------------------------------------------------------------------
// Texture names and their modifiers

// Resolves a name (or, with name null, a slot layer) into an image; false
// when it cannot be loaded. compress, when given, is the compression request
// the modifiers may change: 0 automatic, positive forced, -1 never.
bool texturedata(ImageData &d, const char *name, Slot::Tex *layer = nullptr, bool msg = true, int *compress = nullptr);
SDL_Surface *loadsurface(const char *name);
// The same from a stream the caller keeps; name tells TGA by its extension.
SDL_Surface *loadsurface(stream *f, const char *name);
bool canloadsurface(const char *name);
SDL_Surface *fixsurfaceformat(SDL_Surface *s);
// Decodes an image file whose size was checked, through SDL_image or the
// engine's own readers of the kinds it misreads (imagedecode.cpp); null,
// with the reason logged, when the file is refused.
SDL_Surface *decodeimage(stream *f, const char *name);
SDL_Surface *wrapsurface(void *data, int width, int height, int bpp);
void loadalphamask(Texture *t);
// The DDS file that goes with an image file: its extension (a '.' four
// characters from the end) replaced by ".dds", else ".dds" appended. The
// loader and gendds use this one rule.
void ddsname(char *dst, const char *src, size_t len = MAXSTRLEN);

// Size and kind read from an image file's header, for refusing images too
// large to decode before the decoder allocates them. False when the header
// is not one it knows (the decoder then decides).
bool imagefilesize(stream *f, const char *name, int &w, int &h);

// ---------------------------------------------------------------------------
// Image files and screenshots

enum { IMG_BMP = 0, IMG_TGA = 1, IMG_PNG = 2, NUMIMG };

extern int &compresspng, &compresstga, &screenshotformat;
extern char *&screenshotdir;

bool loaddds(const char *filename, ImageData &image);
bool loaddds(stream *f, const char *filename, ImageData &image);
bool writepngchunk(stream *f, const char *type, const uchar *data = nullptr, uint len = 0);
bool savepng(const char *filename, ImageData &image, bool flip = false);
bool savetga(const char *filename, ImageData &image, bool flip = false);
int guessimageformat(const char *filename, int format = IMG_BMP);
bool saveimage(const char *filename, int format, ImageData &image, bool flip = false);
bool loadimage(const char *filename, ImageData &image);
void gendds(const char *infile, const char *outfile);
void screenshot(const char *filename);
// The file extension of a format number, ".bmp" for unknown ones.
const char *imageextension(int format);
// The 124-byte header that follows "DDS " in a file gendds writes.
void ddsheader(uchar *header, int width, int height, int levels, uint linearsize, GLenum format);

// Image writes go to a temporary file that replaces the target only once it
// is complete: begin opens it (null when the name may not be written),
// finish closes it and renames it into place or removes it.
struct imagewrite : filereplacement
{
    stream *begin(const char *filename);
};

// ---------------------------------------------------------------------------
// Texture slots and material slots

// Defines a layer: a new slot, or a further layer of the last one.
void texture(const char *type, const char *name, int rot = 0, int xoffset = 0, int yoffset = 0, float scale = 1,
             int forcedindex = 0);
// Deletes the slots from n on; their variants point at the dummy slot.
int texturereset(int n);
// Marks every slot unloaded and forgets its textures (a GL context reset).
void cleanupslots();
void dobgload(bool all = false);
void resetbgload();
int numrequestedslots();
Texture *loadthumbnail(Slot &slot);
void fixinsidefaces(cube *c, const ivec &o, int size, int tex);

// ---------------------------------------------------------------------------
// Cube maps and environment maps

extern int &envmapsize, &envmapradius, &aaenvmap;

// A side of a cube map: its GL face, the suffix of its image file and how
// an image is turned to become that face.
struct cubemapside
{
    GLenum target;
    const char *name;
    bool flipx, flipy, swapxy;
};
extern const cubemapside cubemapsides[6];

// Whether an image name of a setting may name a file of the data tree: a
// relative path inside it, with no modifier blocks. Others are refused with
// a message naming the setting.
bool dataimagename(const char *setting, const char *name);

Texture *cubemapload(const char *name, bool mipit = true, bool msg = true, bool transient = false);
void initenvmaps(const char *skybox);
void clearenvmaps();
int numenvmaps();
ushort closestenvmap(const vec &o);
GLuint lookupenvmap(Slot &slot);
GLuint lookupenvmap(ushort emid);
// The environment maps the world's entities ask for, to be rendered: where
// each one is seen from, its size (0: envmapsize) and blur; its texture
// once rendered (deleted with the list).
struct envmapview { vec o; int size, blur; };
envmapview envmapat(int i);
void setenvmaptex(int i, GLuint tex);
// Makes drivers that need it take the cube map tex into use at once.
void forcecubemapload(GLuint tex);

#endif
