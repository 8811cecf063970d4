// Zip archives mounted into the data tree. Mounting reads an archive's
// central directory once and registers its entries under data-tree paths;
// each entry is then streamed straight out of the archive file, inflated on
// the way when it is deflated. Archives are read-only.
//
// Everything in an archive is untrusted: every size and position read from
// it is checked against the archive's length before it is used, so a damaged
// archive is refused with a message and nothing outside it is ever read.
#include "cube.h"
#include "zip.h"
#include "platform.h"
#include "safename.h"

#include <zlib.h>

VAR(dbgzip, 0, 0, 1);

// ---------------------------------------------------------------------------
// Records of the zip format, all little-endian

static const uint ZIP_LOCAL_FILE_SIGNATURE = 0x04034B50;
static const int ZIP_LOCAL_FILE_SIZE = 30;
static const uint ZIP_FILE_SIGNATURE = 0x02014B50;
static const int ZIP_FILE_SIZE = 46;
static const uint ZIP_DIRECTORY_SIGNATURE = 0x06054B50;
static const int ZIP_DIRECTORY_SIZE = 22;
// The end record may be followed by a comment of up to 65535 bytes.
static const int ZIP_DIRECTORY_SEARCH = ZIP_DIRECTORY_SIZE + 0xFFFF;

static const uint ZIP_STORED = 0;
static const uint ZIP_DEFLATED = 8;

// End of central directory.
struct zipdirectoryheader
{
    uint signature;
    ushort disknumber, directorydisk, diskentries, entries;
    uint size, offset;
    ushort commentlength;

    void decode(const uchar *p)
    {
        signature = liluint(p);
        disknumber = lilushort(p + 4);
        directorydisk = lilushort(p + 6);
        diskentries = lilushort(p + 8);
        entries = lilushort(p + 10);
        size = liluint(p + 12);
        offset = liluint(p + 16);
        commentlength = lilushort(p + 20);
    }
};

// One record of the central directory (the fields the mount uses).
struct zipfileheader
{
    uint signature;
    ushort flags, compression;
    uint compressedsize, uncompressedsize;
    ushort namelength, extralength, commentlength;
    uint offset;

    void decode(const uchar *p)
    {
        signature = liluint(p);
        flags = lilushort(p + 8);
        compression = lilushort(p + 10);
        compressedsize = liluint(p + 20);
        uncompressedsize = liluint(p + 24);
        namelength = lilushort(p + 28);
        extralength = lilushort(p + 30);
        commentlength = lilushort(p + 32);
        offset = liluint(p + 42);
    }
};

struct ziplocalfileheader
{
    uint signature;
    ushort version, flags, compression, modtime, moddate;
    uint crc32, compressedsize, uncompressedsize;
    ushort namelength, extralength;

    void decode(const uchar *p)
    {
        signature = liluint(p);
        version = lilushort(p + 4);
        flags = lilushort(p + 6);
        compression = lilushort(p + 8);
        modtime = lilushort(p + 10);
        moddate = lilushort(p + 12);
        crc32 = liluint(p + 14);
        compressedsize = liluint(p + 18);
        uncompressedsize = liluint(p + 22);
        namelength = lilushort(p + 26);
        extralength = lilushort(p + 28);
    }
};

// ---------------------------------------------------------------------------
// Mounted archives

struct zipfile
{
    char *name;
    uint header;          // position of the local header
    uint offset;          // position of the data; all ones until first needed
    uint size;
    uint compressedsize;  // 0 for a stored entry

    zipfile() : name(nullptr), header(0), offset(~0U), size(0), compressedsize(0) {}
};

// Bytes of the entry that lie in the archive file.
static inline uint zipdatasize(const zipfile &f) { return f.compressedsize ? f.compressedsize : f.size; }

struct zipstream;

struct ziparchive
{
    char *name;
    FILE *data;
    long long length;     // of the archive file: every read is held within it
    hashtable<const char *, zipfile> files;
    int openfiles;
    zipstream *owner;     // the stream whose reads last positioned data

    ziparchive() : name(nullptr), data(nullptr), length(0), files(512), openfiles(0), owner(nullptr) {}

    ~ziparchive()
    {
        enumerate(files, zipfile, f, delete[] f.name);
        DELETEA(name);
        if(data) fclose(data);
    }
};

static vector<ziparchive *> archives;

ziparchive *findzip(const char *name)
{
    loopv(archives) if(!strcmp(name, archives[i]->name)) return archives[i];
    return nullptr;
}

void zipentries(ziparchive *arch, vector<const char *> &names)
{
    enumerate(arch->files, zipfile, f, names.add(f.name));
}

// The archive's normalised name; "maps" means maps.zip, "pack.v2" itself.
static void zipname(const char *name, string &result)
{
    copystring(result, name);
    path(result);
    size_t len = strlen(result);
    if((len < 4 || !strchr(result + len - 4, '.')) && len + 4 < sizeof(result)) concatstring(result, ".zip");
}

static void freenames(vector<zipfile> &files)
{
    loopv(files) DELETEA(files[i].name);
    files.setsize(0);
}

// ---------------------------------------------------------------------------
// Reading the central directory

static long long filelength(FILE *f)
{
    if(fseek(f, 0, SEEK_END) < 0) return -1;
    return ftell(f);
}

static bool findzipdirectory(FILE *f, long long length, zipdirectoryheader &hdr)
{
    long long tail = min(length, (long long)ZIP_DIRECTORY_SEARCH);
    if(tail < ZIP_DIRECTORY_SIZE || fseek(f, long(length - tail), SEEK_SET) < 0) return false;
    uchar *buf = new uchar[tail];
    bool found = false;
    if(fread(buf, 1, size_t(tail), f) == size_t(tail))
    {
        for(long long i = tail - ZIP_DIRECTORY_SIZE; i >= 0 && !found; i--)
        {
            if(liluint(buf + i) != ZIP_DIRECTORY_SIGNATURE) continue;
            hdr.decode(buf + i);
            found = true;
        }
    }
    delete[] buf;
    return found;
}

static bool validzipdirectory(const zipdirectoryheader &hdr, long long length)
{
    if(hdr.disknumber != hdr.directorydisk || hdr.diskentries != hdr.entries) return false;
    // The directory's size is read from the file, so it is held within the
    // file before anything is allocated for it.
    return (long long)hdr.offset + hdr.size <= length;
}

static bool usablezipentry(const zipfileheader &hdr)
{
    if(!hdr.namelength || !hdr.uncompressedsize) return false;
    return hdr.compression == ZIP_STORED || (hdr.compression == ZIP_DEFLATED && hdr.compressedsize);
}

// Names that would reach outside the data tree once mounted are refused;
// shown is the name as the archive gives it.
static bool staysinzip(const char *archname, const char *name, const char *shown)
{
    if(saferelativename(name)) return true;
    conoutf(CON_ERROR, "zip %s: refused entry %s, its name leaves the data tree", archname, shown);
    return false;
}

static void addzipentry(const char *archname, const zipfileheader &hdr, const uchar *rawname,
                        long long length, vector<zipfile> &files)
{
    if(!usablezipentry(hdr)) return;
    string name;
    size_t namelen = min(size_t(hdr.namelength), sizeof(name) - 1);
    memcpy(name, rawname, namelen);
    name[namelen] = '\0';
    path(name);
    if(!staysinzip(archname, name, name)) return;

    zipfile f;
    f.header = hdr.offset;
    f.size = hdr.uncompressedsize;
    f.compressedsize = hdr.compression == ZIP_STORED ? 0 : hdr.compressedsize;
    // The local header and the entry's data must both lie in the archive.
    if((long long)f.header + ZIP_LOCAL_FILE_SIZE + zipdatasize(f) > length)
    {
        conoutf(CON_ERROR, "zip %s: entry %s lies outside the archive", archname, name);
        return;
    }
    if(dbgzip) conoutf(CON_DEBUG, "file %s, size %d, compress %d, flags %x", name, int(hdr.uncompressedsize), hdr.compression, hdr.flags);
    f.name = newstring(name);
    files.add(f);
}

static void parsezipdirectory(const char *archname, const uchar *buf, size_t size, int entries,
                              long long length, vector<zipfile> &files)
{
    size_t pos = 0;
    loopi(entries)
    {
        if(pos + ZIP_FILE_SIZE > size) break;
        zipfileheader hdr;
        hdr.decode(buf + pos);
        if(hdr.signature != ZIP_FILE_SIGNATURE) break;
        if(pos + ZIP_FILE_SIZE + hdr.namelength > size) break;
        addzipentry(archname, hdr, buf + pos + ZIP_FILE_SIZE, length, files);
        pos += ZIP_FILE_SIZE + size_t(hdr.namelength) + hdr.extralength + hdr.commentlength;
    }
}

// Fills files with the usable entries in directory order; false when the
// archive has no readable directory or no usable entry.
static bool readzipdirectory(const char *archname, FILE *f, long long length, vector<zipfile> &files)
{
    zipdirectoryheader hdr;
    if(!findzipdirectory(f, length, hdr) || !validzipdirectory(hdr, length) || !hdr.size) return false;
    if(fseek(f, long(hdr.offset), SEEK_SET) < 0) return false;
    uchar *buf = new uchar[hdr.size];
    if(fread(buf, 1, hdr.size, f) == hdr.size) parsezipdirectory(archname, buf, hdr.size, hdr.entries, length, files);
    delete[] buf;
    return files.length() > 0;
}

// ---------------------------------------------------------------------------
// Where the entries go

static bool allstartwith(const vector<zipfile> &files, const char *prefix, size_t len)
{
    loopv(files) if(strncmp(files[i].name, prefix, len)) return false;
    return true;
}

// Archives made for players hold either a data tree, possibly inside a
// folder of their own, or a single map, possibly inside a folder named after
// it; this finds which, when the caller did not say.
static void findzipdirs(const vector<zipfile> &files, string &mount, string &strip)
{
    loopv(files)
    {
        const char *name = files[i].name;
        const char *data = strstr(name, "data\\");
        if(data)
        {
            copystring(strip, name, size_t(data - name) + 1);
            return;
        }
        if(!strstr(name, ".ogz")) continue;
        const char *sep = strrchr(name, '\\');
        if(!sep)
        {
            copystring(mount, "data/base/");
            return;
        }
        size_t folderlen = size_t(sep - name) + 1;
        if(allstartwith(files, name, folderlen))
        {
            copystring(strip, name, folderlen + 1);
            copystring(mount, "data/base/");
            return;
        }
    }
}

static void mountzip(ziparchive &arch, const vector<zipfile> &files, const char *mount, const char *strip)
{
    string mountdir = "", stripdir = "";
    if(mount || strip)
    {
        copystring(mountdir, mount);
        copystring(stripdir, strip);
    }
    else findzipdirs(files, mountdir, stripdir);
    if(fixpackagedir(mountdir) <= 1) mountdir[0] = '\0';

    size_t striplen = strlen(stripdir);
    loopv(files)
    {
        const char *name = files[i].name;
        if(striplen && !strncmp(name, stripdir, striplen)) name += striplen;
        // A stripped prefix given by the caller can still leave a parent or
        // an absolute name behind.
        if(!staysinzip(arch.name, name, files[i].name)) continue;
        // A mounted path cut short would name some other file.
        string mounted;
        if(strlen(mountdir) + strlen(name) >= sizeof(mounted))
        {
            conoutf(CON_ERROR, "zip %s: mounted name too long for entry %s", arch.name, files[i].name);
            continue;
        }
        formatstring(mounted)("%s%s", mountdir, name);
        if(arch.files.access(mounted)) continue;
        zipfile f = files[i];
        f.name = newstring(mounted);
        arch.files.access(f.name, f);
    }
}

// ---------------------------------------------------------------------------
// Mounting and unmounting

bool addzip(const char *name, const char *mount, const char *strip)
{
    string pname;
    zipname(name, pname);
    if(findzip(pname))
    {
        conoutf(CON_ERROR, "already added zip %s", pname);
        return true;
    }

    FILE *f = platform::openfile(findfile(pname, "rb"), "rb");
    if(!f)
    {
        conoutf(CON_ERROR, "could not open file %s", pname);
        return false;
    }
    long long length = filelength(f);
    vector<zipfile> files;
    if(length < 0 || !readzipdirectory(pname, f, length, files))
    {
        conoutf(CON_ERROR, "could not read directory in zip %s", pname);
        freenames(files);
        fclose(f);
        return false;
    }

    ziparchive *arch = new ziparchive;
    arch->name = newstring(pname);
    arch->data = f;
    arch->length = length;
    mountzip(*arch, files, mount, strip);
    freenames(files);
    archives.add(arch);
    conoutf(CON_INFO, "added zip %s", pname);
    return true;
}

bool removezip(const char *name)
{
    string pname;
    zipname(name, pname);
    ziparchive *arch = findzip(pname);
    if(!arch)
    {
        conoutf(CON_ERROR, "zip %s is not loaded", pname);
        return false;
    }
    if(arch->openfiles)
    {
        conoutf(CON_ERROR, "zip %s has open files", pname);
        return false;
    }
    conoutf(CON_INFO, "removed zip %s", pname);
    archives.removeobj(arch);
    delete arch;
    return true;
}

// ---------------------------------------------------------------------------
// Streams over one entry

// The data's position depends on the local header's own name and extra
// field, which need not match the directory's, so it is found on first use.
static bool findzipdata(ziparchive &arch, zipfile &f)
{
    arch.owner = nullptr;
    uchar raw[ZIP_LOCAL_FILE_SIZE];
    ziplocalfileheader hdr;
    if(fseek(arch.data, long(f.header), SEEK_SET) < 0 || fread(raw, 1, sizeof(raw), arch.data) != sizeof(raw))
        hdr.signature = 0;
    else hdr.decode(raw);
    if(hdr.signature != ZIP_LOCAL_FILE_SIGNATURE)
    {
        conoutf(CON_ERROR, "zip %s: bad local header for %s", arch.name, f.name);
        return false;
    }
    long long offset = (long long)f.header + ZIP_LOCAL_FILE_SIZE + hdr.namelength + hdr.extralength;
    if(offset + zipdatasize(f) > arch.length || offset >= (long long)~0U)
    {
        conoutf(CON_ERROR, "zip %s: entry %s lies outside the archive", arch.name, f.name);
        return false;
    }
    f.offset = uint(offset);
    return true;
}

struct zipstream : stream
{
    enum { BUFSIZE = 16384 };

    ziparchive *arch;
    zipfile *info;
    z_stream zfile;
    uchar *buf;
    long reading;   // archive position of the next byte to read; -1 once stopped
    bool ended;
    // A deflated stream sought to its end without inflating its way there:
    // its output position is its size, and its inflate state is stale.
    bool atend;

    zipstream() : arch(nullptr), info(nullptr), buf(nullptr), reading(-1), ended(false), atend(false)
    {
        memset(&zfile, 0, sizeof(zfile));
    }
    ~zipstream() { close(); }

    bool deflated() const { return info->compressedsize != 0; }

    bool open(ziparchive *a, zipfile *f)
    {
        if(f->offset == ~0U && !findzipdata(*a, *f)) return false;
        if(f->compressedsize)
        {
            if(inflateInit2(&zfile, -MAX_WBITS) != Z_OK) return false;
            buf = new uchar[BUFSIZE];
        }
        arch = a;
        info = f;
        reading = long(f->offset);
        ended = false;
        arch->openfiles++;
        return true;
    }

    void stopreading()
    {
        if(reading < 0) return;
        if(dbgzip)
        {
            if(deflated()) conoutf(CON_DEBUG, "%s: zfile.total_out %d, info->size %d", info->name, int(zfile.total_out), int(info->size));
            else conoutf(CON_DEBUG, "%s: reading %d, info->size %d", info->name, int(reading - long(info->offset)), int(info->size));
        }
        if(deflated()) inflateEnd(&zfile);
        reading = -1;
    }

    void close()
    {
        if(!arch) return;
        stopreading();
        DELETEA(buf);
        if(arch->owner == this) arch->owner = nullptr;
        arch->openfiles--;
        arch = nullptr;
        info = nullptr;
    }

    bool end() { return reading < 0 || ended; }

    long tell()
    {
        if(reading < 0) return -1;
        if(!deflated()) return reading - long(info->offset);
        return atend ? long(info->size) : long(zfile.total_out);
    }

    long size() { return info ? long(info->size) : -1; }

    // Streams of one archive share its file: the one that read last left the
    // file at its own next byte, and any other re-seeks before reading.
    bool ownfile()
    {
        if(arch->owner == this) return true;
        arch->owner = nullptr;
        if(fseek(arch->data, reading, SEEK_SET) < 0) return false;
        arch->owner = this;
        return true;
    }

    int readstored(void *dst, int len)
    {
        if(!ownfile())
        {
            stopreading();
            return 0;
        }
        long left = long(info->offset) + long(info->size) - reading;
        size_t want = size_t(clamp(left, 0L, long(len)));
        size_t got = want ? fread(dst, 1, want, arch->data) : 0;
        reading += long(got);
        if(got < size_t(len)) ended = true;
        return int(got);
    }

    bool fillbuffer()
    {
        if(!ownfile()) return false;
        long left = long(info->offset) + long(info->compressedsize) - reading;
        size_t want = size_t(clamp(left, 0L, long(BUFSIZE)));
        size_t got = want ? fread(buf, 1, want, arch->data) : 0;
        reading += long(got);
        zfile.next_in = buf;
        zfile.avail_in = uInt(got);
        return true;
    }

    // An entry gives no more than the size its directory record claims,
    // which its readers trust: data that inflate to more are damaged.
    int readdeflated(void *dst, int len)
    {
        long left = long(info->size) - long(zfile.total_out);
        if(atend || left <= 0)
        {
            ended = true;
            return 0;
        }
        len = int(min(long(len), left));
        zfile.next_out = (Bytef *)dst;
        zfile.avail_out = uInt(len);
        while(zfile.avail_out > 0)
        {
            if(!zfile.avail_in && !fillbuffer())
            {
                stopreading();
                break;
            }
            int err = inflate(&zfile, Z_NO_FLUSH);
            if(err == Z_STREAM_END)
            {
                ended = true;
                break;
            }
            if(err != Z_OK)
            {
                if(dbgzip) conoutf(CON_DEBUG, "inflate error: %s", zfile.msg ? zfile.msg : zError(err));
                stopreading();
                break;
            }
        }
        return len - int(zfile.avail_out);
    }

    int read(void *dst, int len)
    {
        if(reading < 0 || len <= 0) return 0;
        return deflated() ? readdeflated(dst, len) : readstored(dst, len);
    }

    bool seektarget(long pos, int whence, long &target)
    {
        long base;
        switch(whence)
        {
            case SEEK_SET: base = 0; break;
            case SEEK_CUR: base = tell(); break;
            case SEEK_END: base = long(info->size); break;
            default: return false;
        }
        return !__builtin_add_overflow(pos, base, &target);
    }

    bool seekstored(long target)
    {
        target = clamp(target, 0L, long(info->size));
        arch->owner = nullptr;
        if(fseek(arch->data, long(info->offset) + target, SEEK_SET) < 0) return false;
        arch->owner = this;
        reading = long(info->offset) + target;
        ended = false;
        return true;
    }

    void jumptoend()
    {
        reading = long(info->offset) + long(info->compressedsize);
        zfile.next_in = buf;
        zfile.avail_in = 0;
        if(arch->owner == this) arch->owner = nullptr;
        atend = true;
        ended = false;
    }

    bool restartinflate()
    {
        // A small entry's compressed data may all still sit in the buffer.
        bool buffered = info->compressedsize <= BUFSIZE
            && reading == long(info->offset) + long(info->compressedsize)
            && zfile.next_in + zfile.avail_in == buf + info->compressedsize;
        if(inflateReset(&zfile) != Z_OK) return false;
        atend = false;
        zfile.next_in = buf;
        if(buffered)
        {
            zfile.avail_in = info->compressedsize;
            return true;
        }
        zfile.avail_in = 0;
        reading = long(info->offset);
        if(arch->owner == this) arch->owner = nullptr;
        return true;
    }

    bool seekdeflated(long target)
    {
        if(target >= long(info->size))
        {
            jumptoend();
            return true;
        }
        if(target < 0) return false;
        if(target < tell() && !restartinflate()) return false;
        ended = false;
        return skip(target - tell());
    }

    bool seek(long pos, int whence)
    {
        long target;
        if(reading < 0 || !seektarget(pos, whence, target)) return false;
        return deflated() ? seekdeflated(target) : seekstored(target);
    }
};

stream *openzipfile(const char *name, const char *mode)
{
    if(!name) return nullptr;
    for(const char *m = mode; *m; m++) if(*m == 'w' || *m == 'a') return nullptr;
    loopvrev(archives)
    {
        ziparchive *arch = archives[i];
        zipfile *f = arch->files.access(name);
        if(!f) continue;
        zipstream *s = new zipstream;
        if(s->open(arch, f)) return s;
        delete s;
    }
    return nullptr;
}
