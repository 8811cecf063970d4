// The bytes of a map file: its header forms, its section readers and
// writers, and the checked reads they share. All integers are little-endian.
#ifndef KORVEX_MAPFILE_H
#define KORVEX_MAPFILE_H

#include "cube.h"
#include "octa.h"

enum
{
    MAPVERSION = 31,
    OCTAHEADER_SIZE = 40,
    COMPATHEADER_SIZE = 196,
    MAXENTS = 10000,
    MAXMAPVARS = 4096,                 // far more than the variables a map may set
    MAXMAPVSLOTS = 0x10000             // face texture indices are 16-bit
};

// The fields every header form starts with.
struct mapheadercommon
{
    char magic[4];
    int version;
    int headersize;
    int worldsize;
    int numents;
    int numpvs;
    int lightmaps;
};

// Versions 29 to 31; version 29 stores all but numvslots.
struct octaheader : mapheadercommon
{
    int blendmap;
    int numvars;
    int numvslots;
};

// Versions 1 to 28: the common fields, then values that later versions keep
// as map variables.
struct compatheader : mapheadercommon
{
    int lightprecision, lighterror, lightlod;
    uchar ambient;
    uchar watercolour[3];
    uchar blendmap;
    uchar lerpangle, lerpsubdiv, lerpsubdivsize;
    uchar bumperror;
    uchar skylight[3];
    uchar lavacolour[3];
    uchar waterfallcolour[3];
    uchar reserved[10];
    char maptitle[128];
};

static_assert(sizeof(mapheadercommon) == 28, "every header starts with 28 bytes");
static_assert(sizeof(octaheader) == OCTAHEADER_SIZE, "the current map header is 40 bytes");
static_assert(sizeof(compatheader) == COMPATHEADER_SIZE, "the old map header is 196 bytes");

// ---------------------------------------------------------------------------
// A buffer between the map code and a compressed stream: the map is read and
// written in millions of tiny fields, and each call into the compressor is
// costly. Reading takes the underlying stream's bytes ahead of need, so it
// is only for streams read to their end; writing flushes when closed.

struct mapbuffer : stream
{
    enum { SIZE = 1 << 16 };

    stream *file;
    bool writing;
    uchar *buf;
    int len, pos;

    mapbuffer(stream *file, bool writing) : file(file), writing(writing), buf(new uchar[SIZE]), len(0), pos(0) {}
    ~mapbuffer() { close(); delete[] buf; }

    void close() override { flush(); }
    bool end() override { return pos >= len && file->end(); }

    int read(void *dst, int n) override
    {
        if(writing) return 0;
        uchar *out = (uchar *)dst;
        int done = 0;
        while(done < n)
        {
            if(pos >= len && !refill()) break;
            int chunk = min(n - done, len - pos);
            memcpy(out + done, &buf[pos], chunk);
            pos += chunk;
            done += chunk;
        }
        return done;
    }

    int getchar() override { return !writing && (pos < len || refill()) ? buf[pos++] : -1; }

    int write(const void *src, int n) override
    {
        if(!writing || n <= 0) return 0;
        if(n > SIZE - len && !flush()) return 0;
        if(n > SIZE) return file->write(src, n);
        memcpy(&buf[len], src, n);
        len += n;
        return n;
    }

    bool putchar(int c) override
    {
        uchar b = uchar(c);
        return write(&b, 1) == 1;
    }

private:
    bool refill()
    {
        len = max(file->read(buf, SIZE), 0);
        pos = 0;
        return len > 0;
    }

    bool flush()
    {
        if(!writing || !len) return true;
        int n = len;
        len = 0;
        return file->write(buf, n) == n;
    }
};

// ---------------------------------------------------------------------------
// Checked reads: false when the stream came up short.

static inline bool getint(stream *f, int &v) { return f->read(&v, sizeof(v)) == (int)sizeof(v); }
static inline bool getuint(stream *f, uint &v) { return f->read(&v, sizeof(v)) == (int)sizeof(v); }
static inline bool getushort(stream *f, ushort &v) { return f->read(&v, sizeof(v)) == (int)sizeof(v); }
static inline bool getfloat(stream *f, float &v) { return f->read(&v, sizeof(v)) == (int)sizeof(v); }
static inline bool getuchar(stream *f, uchar &v)
{
    int c = f->getchar();
    if(c < 0) return false;
    v = uchar(c);
    return true;
}

// Appends n bytes to buf, growing it only as the bytes arrive, so a count
// read from a file cannot make a large allocation by itself.
static inline bool getbytes(stream *f, vector<uchar> &buf, int n)
{
    enum { CHUNK = 1 << 16 };
    while(n > 0)
    {
        int want = min(n, int(CHUNK));
        databuf<uchar> room = buf.reserve(want);
        int got = f->read(room.getbuf(), want);
        buf.advance(max(got, 0));
        if(got != want) return false;
        n -= want;
    }
    return true;
}

// Skips n bytes; false when they are not all there.
static inline bool skipbytes(stream *f, long long n)
{
    uchar scratch[512];
    while(n > 0)
    {
        int want = int(min(n, (long long)sizeof(scratch)));
        if(f->read(scratch, want) != want) return false;
        n -= want;
    }
    return true;
}

// A u16 length and its bytes, keeping at most len - 1 of them. False when
// the text's bytes are not all there.
bool getmapstring(stream *f, char *buf, int len);
void putmapstring(stream *f, const char *s);

// ---------------------------------------------------------------------------
// Sections

// The octree (mapoctree.cpp). The reader refuses what it cannot trust: an
// invalid node kind, nesting deeper than the world, data cut short; it then
// frees what it built and returns null.
struct octreeinfo
{
    int version;
    int numvslots;       // 0: texture indices are not checked
    int lightmaps;       // pages that surfaces may name
    int badtextures, badlmids;
};
void savec(cube *c, stream *f, bool nolms);
cube *loadchildren(stream *f, int size, octreeinfo &info);
void swapXZ(cube *c);
void fixoversizedcubes(cube *c, int size);
// The number of surfaces a cell holds: one per face and one for each face
// with a blend layer.
int numcubesurfaces(const surfaceinfo *surfs);
// Points every surface that names a page beyond the first numpages at the
// ambient light.
void clamplightmapids(cube *c, int numpages);

// Variant slots (mapvslots.cpp).
void savevslots(stream *f, int numvslots);
bool loadvslots(stream *f, int numvslots, const char *mapname);

// Lightmap pages (maplightmaps.cpp): false when the pages are cut short; the
// pages read in full are kept.
void savelightmaps(stream *f);
bool loadlightmaps(stream *f, int version, int numpages);

// Map variables (mapvars.cpp).
int countmapvars();
void savemapvars(stream *f);
bool loadmapvars(stream *f, int numvars);
void applycompatheader(const compatheader &hdr);

// Stored entities of old maps (mapentities.cpp): printed as entity lines.
bool loadmapentities(stream *f, int version, int numents, int extrasize);

#endif
