// The image tools that need the GL context: screenshots of the window, and
// DDS files made by letting the driver compress an image.
#include "cube.h"
#include "glcaps.h"
#include "safename.h"
#include "texture.h"
#include "video.h"

#include "SDL.h"

// ---------------------------------------------------------------------------
// Screenshots

// The screenshot folder inside the home directory, ending with a separator;
// false when the folder named by the script would lie outside it.
static bool screenshotfolder(char *buf)
{
    copystring(buf, screenshotdir);
    if(!buf[0]) return true;
    if(!saferelativename(buf))
    {
        conoutf(CON_ERROR, "screenshot folder %s is outside the home directory", buf);
        return false;
    }
    size_t len = strlen(buf);
    if(buf[len - 1] != '/' && buf[len - 1] != '\\' && len <= MAXSTRLEN - 2) concatstring(buf, "/", MAXSTRLEN);
    const char *dir = findfile(buf, "w");
    if(!fileexists(dir, "r")) createdir(dir);
    return true;
}

// The name below the folder, and the format it asks for.
static int screenshotname(char *buf, const char *filename)
{
    int format = -1;
    if(filename && filename[0])
    {
        concatstring(buf, filename, MAXSTRLEN);
        format = guessimageformat(buf, -1);
    }
    else
    {
        defformatstring(name)("screenshot_%d", totalmillis);
        concatstring(buf, name, MAXSTRLEN);
    }
    if(format < 0)
    {
        format = screenshotformat;
        concatstring(buf, imageextension(format), MAXSTRLEN);
    }
    return format;
}

void screenshot(const char *filename)
{
    static string buf;
    if(!screen || !screenshotfolder(buf)) return;
    int format = screenshotname(buf, filename);

    ImageData image(screen->w, screen->h, 3);
    glPixelStorei(GL_PACK_ALIGNMENT, texalign(image.data, screen->w, 3));
    glReadPixels(0, 0, screen->w, screen->h, GL_RGB, GL_UNSIGNED_BYTE, image.data);
    // The frame buffer delivers the bottom row first.
    saveimage(path(buf), format, image, true);
}

// ---------------------------------------------------------------------------
// DDS files from the driver's compression

struct compressedlevels
{
    int w, h;
    GLint format = 0;
    vector<int> sizes;   // the bytes of each level, largest first
    uint total = 0;
};

static const char *dxtname(GLint format)
{
    switch(format)
    {
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: return "DXT1";
        case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: return "DXT1a";
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: return "DXT3";
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return "DXT5";
        default: return nullptr;
    }
}

// Every level from the first down to 1 x 1 that the bound texture holds: a
// texture made without mip levels has only the first, and the file's level
// count must not claim more than it carries.
static void measurelevels(compressedlevels &c)
{
    for(int lw = c.w, lh = c.h, level = 0;; level++)
    {
        GLint size = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
        if(size <= 0) break;
        c.sizes.add(size);
        c.total += size;
        if(max(lw, lh) <= 1) break;
        if(lw > 1) lw /= 2;
        if(lh > 1) lh /= 2;
    }
}

static bool writedds(const char *outname, const compressedlevels &c)
{
    uchar *data = newarray<uchar>(max(c.total, 1u));
    uint offset = 0;
    loopv(c.sizes)
    {
        glGetCompressedTexImage_(GL_TEXTURE_2D, i, &data[offset]);
        offset += c.sizes[i];
    }
    uchar header[124];
    ddsheader(header, c.w, c.h, c.sizes.length(), c.total, c.format);
    imagewrite out;
    bool ok = false;
    if(stream *f = out.begin(outname))
    {
        ok = f->write("DDS ", 4) == 4 && f->write(header, sizeof(header)) == int(sizeof(header)) &&
             f->write(data, c.total) == int(c.total);
        ok = out.finish(ok);
    }
    delete[] data;
    return ok;
}

// The output name as the user gave it: the one given, or the input's with
// the DDS extension. Messages name it so; the file opened is its
// normalised form.
static const char *ddsoutput(const char *infile, const char *outfile)
{
    static string buf;
    if(outfile && outfile[0]) copystring(buf, outfile);
    else ddsname(buf, infile);
    return buf;
}

static bool compresstexture(Texture *t, const char *infile, compressedlevels &c)
{
    glBindTexture(GL_TEXTURE_2D, t->id);
    GLint compressed = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &compressed);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &c.format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &c.w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &c.h);
    if(!compressed)
    {
        conoutf(CON_ERROR, "failed compressing %s", infile);
        return false;
    }
    const char *name = dxtname(c.format);
    if(!name)
    {
        conoutf(CON_ERROR, "failed compressing %s: unknown format: 0x%X", infile, c.format);
        return false;
    }
    conoutf("compressed as %s", name);
    return true;
}

void gendds(const char *infile, const char *outfile)
{
    if(!hasTC)
    {
        conoutf(CON_ERROR, "OpenGL driver does not support texture compression");
        return;
    }
    if(!infile) infile = "";
    glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, GL_NICEST);

    defformatstring(cfile)("<compress>%s", infile);
    path(cfile);
    bool loaded = textures.access(cfile) != nullptr;
    if(loaded) reloadtex(cfile);
    Texture *t = textureload(cfile, 0, true, true);

    compressedlevels c;
    if(t == notexture) conoutf(CON_ERROR, "failed loading %s", infile);
    else if(compresstexture(t, infile, c))
    {
        const char *outname = ddsoutput(infile, outfile);
        string normalised;
        copystring(normalised, outname);
        measurelevels(c);
        if(writedds(path(normalised), c)) conoutf("wrote DDS file %s", outname);
        else conoutf(CON_ERROR, "failed writing to %s", outname);
    }

    // A texture loaded only for this leaves the table again; a failure is
    // not remembered, so the next attempt reads the file again.
    if(t == notexture) forgetfailedtexture(cfile);
    else if(!loaded)
    {
        t->type |= Texture::TRANSIENT;
        cleanuptexture(t);
    }
    setuptexcompress();
}
