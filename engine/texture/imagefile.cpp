// Image files outside the general decoder: reading block-compressed DDS
// files, and writing PNG, TGA and BMP files. Every write goes to a temporary
// file first, so a failed write never leaves a damaged image behind.
#include "cube.h"
#include "glcaps.h"
#include "platform.h"
#include "safename.h"
#include "texture.h"

#include "SDL.h"
#include <zlib.h>

VARP(compresspng, 0, 9, 9);
VARP(compresstga, 0, 1, 1);
VARP(screenshotformat, 0, IMG_PNG, NUMIMG - 1);
SVARP(screenshotdir, "");

static const char *const imageexts[NUMIMG] = { ".bmp", ".tga", ".png" };

// ---------------------------------------------------------------------------
// Writing through a temporary file

stream *imagewrite::begin(const char *filename)
{
    string name;
    copystring(name, filename ? filename : "");
    path(name);
    // Names come from scripts: they may only name files inside the home directory.
    if(!saferelativename(name))
    {
        conoutf(CON_ERROR, "refusing to write %s: the name leaves the home directory", name);
        return nullptr;
    }
    stream *out = filereplacement::begin(findfile(name, "wb"), "wb");
    if(!out) conoutf(CON_ERROR, "could not write to %s", name);
    return out;
}

static void bigbytes(uchar *p, uint n)
{
    p[0] = uchar(n >> 24);
    p[1] = uchar(n >> 16);
    p[2] = uchar(n >> 8);
    p[3] = uchar(n);
}

static bool putbig32(stream *f, uint n)
{
    uchar b[4];
    bigbytes(b, n);
    return f->write(b, 4) == 4;
}

// ---------------------------------------------------------------------------
// DDS

enum
{
    DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PIXELFORMAT = 0x1000, DDSD_MIPMAPCOUNT = 0x20000,
    DDSD_LINEARSIZE = 0x80000,
    DDPF_ALPHAPIXELS = 0x1, DDPF_FOURCC = 0x4,
    DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000
};

// Offsets of the header fields after the 4-byte magic.
enum { DDS_SIZE = 0, DDS_FLAGS = 4, DDS_HEIGHT = 8, DDS_WIDTH = 12, DDS_LINEARSIZE = 16, DDS_MIPMAPS = 24,
       DDS_PFSIZE = 72, DDS_PFFLAGS = 76, DDS_FOURCC = 80, DDS_CAPS = 104, DDS_HEADERSIZE = 124 };

static void putlil32(uchar *p, uint n) { p[0] = uchar(n); p[1] = uchar(n >> 8); p[2] = uchar(n >> 16); p[3] = uchar(n >> 24); }

static bool ddsformat(uint fourcc, uint pfflags, GLenum &format, int &blocksize)
{
    switch(fourcc)
    {
        case 0x31545844: // "DXT1"
            format = pfflags & DDPF_ALPHAPIXELS ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
            blocksize = 8;
            return true;
        case 0x32545844: case 0x33545844: // "DXT2", "DXT3"
            format = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
            blocksize = 16;
            return true;
        case 0x34545844: case 0x35545844: // "DXT4", "DXT5"
            format = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
            blocksize = 16;
            return true;
        default:
            return false;
    }
}

static int levelsfor(int w, int h)
{
    int levels = 1;
    for(int size = max(w, h); size > 1; size >>= 1) levels++;
    return levels;
}

// The header's size and level count are checked before anything is
// allocated: sizes up to what the driver can hold, levels down to 1 x 1 at
// most, and data that the file really holds after its headers (extra: the
// bytes of an extended header).
static bool checkddssize(stream *f, const char *filename, uint width, uint height, int &levels, int blocksize, int extra)
{
    uint limit = hwtexsize > 0 ? hwtexsize : 1 << 14;
    if(!width || !height || width > limit || height > limit)
    {
        conoutf(CON_ERROR, "DDS file %s claims a size of %u x %u", filename, width, height);
        return false;
    }
    // A count of 0 is a file without the mipmap-count field: one level.
    levels = clamp(levels, 1, levelsfor(width, height));
    long long needed = compressedsize(width, height, blocksize, 4, levels), available = f->size() - 4 - DDS_HEADERSIZE - extra;
    if(f->size() >= 0 && needed > available)
    {
        conoutf(CON_ERROR, "DDS file %s is truncated", filename);
        return false;
    }
    return true;
}

static bool refusedds(const char *filename, const char *why)
{
    conoutf(CON_ERROR, "DDS file %s %s", filename, why);
    return false;
}

// The extended header that follows the FourCC "DX10": the DXGI format, the
// kind of resource, its flags and how many textures of an array it holds.
enum { DX10_FOURCC = 0x30315844, DX10_HEADERSIZE = 20 };
enum { DX10_FORMAT = 0, DX10_DIMENSION = 4, DX10_FLAGS = 8, DX10_ARRAYSIZE = 12 };
enum { DXGI_BC1_TYPELESS = 70, DXGI_BC3_UNORM_SRGB = 78, DX10_TEXTURE2D = 3, DX10_CUBE = 0x4 };

// BC1 to BC3 (typeless, plain and sRGB alike) are DXT1, DXT3 and DXT5 under
// their newer names; of an array the first texture is read. A cube map's
// faces are no one picture.
static bool dx10format(stream *f, const char *filename, GLenum &format, int &blocksize)
{
    uchar dx10[DX10_HEADERSIZE];
    if(f->read(dx10, sizeof(dx10)) != int(sizeof(dx10))) return refusedds(filename, "is truncated");
    uint dxgi = liluint(&dx10[DX10_FORMAT]);
    if(liluint(&dx10[DX10_DIMENSION]) != DX10_TEXTURE2D || liluint(&dx10[DX10_FLAGS]) & DX10_CUBE ||
       !liluint(&dx10[DX10_ARRAYSIZE]))
        return refusedds(filename, "holds no 2D texture in its DX10 header");
    if(dxgi < DXGI_BC1_TYPELESS || dxgi > DXGI_BC3_UNORM_SRGB)
    {
        conoutf(CON_ERROR, "DDS file %s holds DXGI format %u; only BC1, BC2 and BC3 blocks are read", filename, dxgi);
        return false;
    }
    static const uint fourccs[3] = { 0x31545844, 0x33545844, 0x35545844 };
    // BC1 may always hold transparent texels.
    return ddsformat(fourccs[(dxgi - DXGI_BC1_TYPELESS) / 3], DDPF_ALPHAPIXELS, format, blocksize);
}

static bool readdds(stream *f, const char *filename, ImageData &image)
{
    uchar magic[4], header[DDS_HEADERSIZE];
    if(f->read(magic, 4) != 4 || memcmp(magic, "DDS ", 4)) return refusedds(filename, "is no DDS file");
    if(f->read(header, sizeof(header)) != int(sizeof(header))) return refusedds(filename, "is truncated");
    uint pfflags = liluint(&header[DDS_PFFLAGS]), fourcc = liluint(&header[DDS_FOURCC]);
    if(liluint(&header[DDS_SIZE]) != DDS_HEADERSIZE || liluint(&header[DDS_PFSIZE]) != 32)
        return refusedds(filename, "has a damaged header");
    GLenum format = 0;
    int blocksize = 0, extra = 0;
    if(pfflags & DDPF_FOURCC && fourcc == DX10_FOURCC)
    {
        if(!dx10format(f, filename, format, blocksize)) return false;
        extra = DX10_HEADERSIZE;
    }
    else if(!(pfflags & DDPF_FOURCC) || !ddsformat(fourcc, pfflags, format, blocksize))
        return refusedds(filename, "holds no DXT1, DXT3 or DXT5 blocks, the only kinds read");

    uint width = liluint(&header[DDS_WIDTH]), height = liluint(&header[DDS_HEIGHT]);
    int levels = (int)min(liluint(&header[DDS_MIPMAPS]), 64u);
    if(dbgdds) conoutf(CON_DEBUG, "%s: format 0x%X, %d x %d, %d mipmaps", filename, format, width, height, levels);
    if(!checkddssize(f, filename, width, height, levels, blocksize, extra)) return false;

    image.setdata(nullptr, width, height, blocksize, levels, 4, format);
    int size = image.calcsize();
    if(f->read(image.data, size) == size) return true;
    image.cleanup();
    return refusedds(filename, "is truncated");
}

bool loaddds(stream *f, const char *filename, ImageData &image)
{
    return readdds(f, filename, image);
}

bool loaddds(const char *filename, ImageData &image)
{
    stream *f = openfile(filename, "rb");
    if(!f) return false;
    bool ok = readdds(f, filename, image);
    delete f;
    return ok;
}

// The 124-byte header of a DDS file written by gendds.
void ddsheader(uchar *header, int width, int height, int levels, uint linearsize, GLenum format)
{
    memset(header, 0, DDS_HEADERSIZE);
    putlil32(&header[DDS_SIZE], DDS_HEADERSIZE);
    putlil32(&header[DDS_FLAGS], DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT | DDSD_LINEARSIZE);
    putlil32(&header[DDS_HEIGHT], height);
    putlil32(&header[DDS_WIDTH], width);
    putlil32(&header[DDS_LINEARSIZE], linearsize);
    putlil32(&header[DDS_MIPMAPS], levels);
    putlil32(&header[DDS_PFSIZE], 32);
    putlil32(&header[DDS_PFFLAGS], DDPF_FOURCC | (format != GL_COMPRESSED_RGB_S3TC_DXT1_EXT ? DDPF_ALPHAPIXELS : 0));
    const char *fourcc = format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT ? "DXT3" :
                         format == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT ? "DXT5" : "DXT1";
    memcpy(&header[DDS_FOURCC], fourcc, 4);
    putlil32(&header[DDS_CAPS], DDSCAPS_COMPLEX | DDSCAPS_TEXTURE | DDSCAPS_MIPMAP);
}

// ---------------------------------------------------------------------------
// PNG

bool writepngchunk(stream *f, const char *type, const uchar *data, uint len)
{
    bool ok = putbig32(f, len) && f->write(type, 4) == 4;
    if(data && len) ok = ok && f->write(data, len) == int(len);
    uint crc = crc32(0, Z_NULL, 0);
    crc = crc32(crc, (const Bytef *)type, 4);
    if(data && len) crc = crc32(crc, data, len);
    return ok && putbig32(f, crc);
}

// Writes the deflated rows as the one IDAT chunk, whose length and CRC are
// patched in once the stream has ended.
struct pngdeflater
{
    stream *f;
    z_stream z;
    uchar buf[1 << 12];
    uint crc, total = 0;
    bool ok = true;

    explicit pngdeflater(stream *f) : f(f)
    {
        memset(&z, 0, sizeof(z));
        crc = crc32(crc32(0, Z_NULL, 0), (const Bytef *)"IDAT", 4);
    }

    bool flushout()
    {
        int len = sizeof(buf) - z.avail_out;
        if(len > 0)
        {
            ok = ok && f->write(buf, len) == len;
            crc = crc32(crc, buf, len);
            total += len;
        }
        z.next_out = buf;
        z.avail_out = sizeof(buf);
        return ok;
    }

    bool feed(const uchar *data, uint len)
    {
        z.next_in = (Bytef *)data;
        z.avail_in = len;
        while(z.avail_in > 0)
        {
            if(deflate(&z, Z_NO_FLUSH) != Z_OK || !flushout()) return false;
        }
        return true;
    }

    bool finish()
    {
        for(;;)
        {
            int err = deflate(&z, Z_FINISH);
            if(!flushout() || (err != Z_OK && err != Z_STREAM_END)) return false;
            if(err == Z_STREAM_END) return true;
        }
    }
};

static int pngcolortype(int bpp)
{
    switch(bpp)
    {
        case 1: return 0;
        case 2: return 4;
        case 3: return 2;
        case 4: return 6;
        default: return -1;
    }
}

static bool writepngheader(stream *f, ImageData &image, int colortype)
{
    static const uchar signature[] = { 137, 80, 78, 71, 13, 10, 26, 10 };
    uchar ihdr[13];
    bigbytes(&ihdr[0], image.w);
    bigbytes(&ihdr[4], image.h);
    ihdr[8] = 8;
    ihdr[9] = uchar(colortype);
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    return f->write(signature, sizeof(signature)) == int(sizeof(signature)) && writepngchunk(f, "IHDR", ihdr, sizeof(ihdr));
}

static bool writepngdata(stream *f, ImageData &image, bool flip)
{
    long idat = f->tell();
    if(idat < 0 || !putbig32(f, 0) || f->write("IDAT", 4) != 4) return false;
    pngdeflater d(f);
    if(deflateInit(&d.z, compresspng) != Z_OK) return false;
    d.z.next_out = d.buf;
    d.z.avail_out = sizeof(d.buf);
    bool ok = true;
    static const uchar filter = 0;
    loopi(image.h)
    {
        int row = flip ? image.h - 1 - i : i;
        if(!d.feed(&filter, 1) || !d.feed(&image.data[row * image.pitch], image.w * image.bpp)) { ok = false; break; }
    }
    ok = ok && d.finish();
    deflateEnd(&d.z);
    if(!ok) return false;
    return f->seek(idat, SEEK_SET) && putbig32(f, d.total) && f->seek(0, SEEK_END) && putbig32(f, d.crc) &&
           writepngchunk(f, "IEND");
}

bool savepng(const char *filename, ImageData &image, bool flip)
{
    int colortype = pngcolortype(image.bpp);
    if(colortype < 0 || !image.data)
    {
        conoutf(CON_ERROR, "failed saving png to %s", filename);
        return false;
    }
    imagewrite out;
    stream *f = out.begin(filename);
    if(!f) return false;
    bool ok = writepngheader(f, image, colortype) && writepngdata(f, image, flip);
    if(out.finish(ok)) return true;
    conoutf(CON_ERROR, "failed saving png to %s", filename);
    return false;
}

// ---------------------------------------------------------------------------
// TGA

// Origin at the lower left; a 32-bit image declares its 8 alpha bits.
static bool writetgaheader(stream *f, ImageData &image)
{
    uchar header[18];
    memset(header, 0, sizeof(header));
    header[2] = compresstga ? 10 : 2;
    header[12] = uchar(image.w);
    header[13] = uchar(image.w >> 8);
    header[14] = uchar(image.h);
    header[15] = uchar(image.h >> 8);
    header[16] = uchar(image.bpp * 8);
    header[17] = image.bpp == 4 ? 8 : 0;
    return f->write(header, sizeof(header)) == int(sizeof(header));
}

// Up to 128 pixels as blue, green, red (and alpha).
static bool writetgapixels(stream *f, const uchar *src, int count, int bpp)
{
    uchar buf[128 * 4];
    loopi(count)
    {
        const uchar *p = &src[i * bpp];
        uchar *q = &buf[i * bpp];
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        if(bpp == 4) q[3] = p[3];
    }
    return f->write(buf, count * bpp) == count * bpp;
}

// Packets never cross into the next row: a run of equal pixels, and after
// it a raw packet of pixels that differ from the raw packet's first.
static bool writetgarow(stream *f, const uchar *row, int w, int bpp)
{
    for(int x = 0; x < w;)
    {
        const uchar *first = &row[x * bpp];
        int run = 1;
        while(x + run < w && run < 128 && !memcmp(first, &row[(x + run) * bpp], bpp)) run++;
        if(run > 1)
        {
            if(!f->putchar(0x80 | (run - 1)) || !writetgapixels(f, first, 1, bpp)) return false;
            x += run;
            if(x >= w) break;
            first = &row[x * bpp];
        }
        int raw = 1;
        while(x + raw < w && raw < 128 && memcmp(first, &row[(x + raw) * bpp], bpp)) raw++;
        if(!f->putchar(raw - 1) || !writetgapixels(f, first, raw, bpp)) return false;
        x += raw;
    }
    return true;
}

static bool writetgadata(stream *f, ImageData &image, bool flip)
{
    loopi(image.h)
    {
        const uchar *row = &image.data[(flip ? i : image.h - 1 - i) * image.pitch];
        if(compresstga)
        {
            if(!writetgarow(f, row, image.w, image.bpp)) return false;
            continue;
        }
        for(int x = 0; x < image.w; x += 128)
            if(!writetgapixels(f, &row[x * image.bpp], min(image.w - x, 128), image.bpp)) return false;
    }
    return true;
}

bool savetga(const char *filename, ImageData &image, bool flip)
{
    if((image.bpp != 3 && image.bpp != 4) || !image.data)
    {
        conoutf(CON_ERROR, "failed saving tga to %s", filename);
        return false;
    }
    imagewrite out;
    stream *f = out.begin(filename);
    if(!f) return false;
    bool ok = writetgaheader(f, image) && writetgadata(f, image, flip);
    if(out.finish(ok)) return true;
    conoutf(CON_ERROR, "failed saving tga to %s", filename);
    return false;
}

// ---------------------------------------------------------------------------
// BMP, and writing by format

int guessimageformat(const char *filename, int format)
{
    size_t len = filename ? strlen(filename) : 0;
    loopi(NUMIMG)
    {
        size_t extlen = strlen(imageexts[i]);
        if(len >= extlen && !strcasecmp(filename + len - extlen, imageexts[i])) return i;
    }
    return format;
}

const char *imageextension(int format)
{
    return imageexts[clamp(format, 0, NUMIMG - 1)];
}

// A tightly packed copy of the image's rows (rows reversed with flip).
static void tightimage(ImageData &image, bool flip, ImageData &tight)
{
    tight.setdata(nullptr, image.w, image.h, image.bpp);
    if(image.data) loopi(image.h)
    {
        int row = flip ? image.h - 1 - i : i;
        memcpy(&tight.data[i * tight.pitch], &image.data[row * image.pitch], image.w * image.bpp);
    }
    else memset(tight.data, 0, tight.calcsize());
}

static bool savebmp(const char *filename, ImageData &image, bool flip)
{
    ImageData tight;
    tightimage(image, flip, tight);
    SDL_Surface *s = wrapsurface(tight.data, tight.w, tight.h, tight.bpp);
    if(!s) return false;
    imagewrite out;
    bool ok = false;
    if(stream *f = out.begin(filename))
    {
        SDL_RWops *rw = f->rwops();
        ok = rw && !SDL_SaveBMP_RW(s, rw, 0);
        if(rw) SDL_FreeRW(rw);
        ok = out.finish(ok);
        if(!ok) conoutf(CON_ERROR, "failed saving bmp to %s", filename);
    }
    SDL_FreeSurface(s);
    return ok;
}

bool saveimage(const char *filename, int format, ImageData &image, bool flip)
{
    switch(format)
    {
        case IMG_TGA: return savetga(filename, image, flip);
        case IMG_PNG: return savepng(filename, image, flip);
        default: return savebmp(filename, image, flip);
    }
}

bool loadimage(const char *filename, ImageData &image)
{
    // The image tools take their names from scripts: like textures, they
    // read only inside the data tree and the home directory.
    const char *name = path(filename ? filename : "", true);
    if(!saferelativename(name))
    {
        conoutf(CON_ERROR, "could not load image %s: the name leaves the data tree", name);
        return false;
    }
    SDL_Surface *s = loadsurface(name);
    if(!s) return false;
    image.wrap(s);
    return true;
}
