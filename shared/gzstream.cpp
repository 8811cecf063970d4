// Gzip files (RFC 1952) over any other stream: zlib's raw deflate and inflate
// with our own header and trailer. Reading always checks the trailer when the
// compressed data ends, so a truncated or damaged file is never taken as
// good: the stream ends, says so on the console naming the file, and
// failed() tells the caller.
#include "cube.h"

#include <zlib.h>

#include "crc.h"

VAR(dbggz, 0, 0, 1);

enum { F_ASCII = 1, F_CRC = 2, F_EXTRA = 4, F_NAME = 8, F_COMMENT = 16, F_RESERVED = 0xE0 };

static const uchar gzheader[10] = { 0x1F, 0x8B, Z_DEFLATED, 0, 0, 0, 0, 0, 0, 3 };

struct gzstream : stream
{
    enum { BUFSIZE = 16384, SKIPSIZE = 512, TRAILERSIZE = 8 };
    enum { MODE_NONE = 0, MODE_READ, MODE_WRITE };
    enum { TRUNCATED, CORRUPT };

    stream *file;
    z_stream zfile;
    uchar *buf;
    bool reading, writing, autoclose;
    uint crc;
    long headersize;

    int zmode;          // which half of zlib is set up; seeking and tell need it after the data ended
    bool failure;       // the data was found damaged, or writing it failed
    int buflen;         // bytes the last refill put into buf
    uchar *datastart;   // the start of the compressed data in buf, while buf still holds it from there on
    bool refillatdata;  // the next refill reads from the start of the compressed data
    string name;        // for messages

    gzstream() : file(nullptr), buf(nullptr), reading(false), writing(false), autoclose(false), crc(0),
        headersize(-1), zmode(MODE_NONE), failure(false), buflen(0), datastart(nullptr), refillatdata(false)
    {
        memset(&zfile, 0, sizeof(zfile));
        name[0] = '\0';
    }
    ~gzstream() { close(); }

    // direction is 'r' or 'w'.
    bool open(stream *f, const char *filename, char direction, bool owned, int level)
    {
        file = f;
        autoclose = owned;
        copystring(name, filename ? filename : "(stream)");
        buf = new uchar[BUFSIZE];
        return direction == 'r' ? openread() : openwrite(level);
    }

    // -----------------------------------------------------------------------
    // Reading: the header

    bool fill()
    {
        int n = file->read(buf, BUFSIZE);
        buflen = n > 0 ? n : 0;
        zfile.next_in = buf;
        zfile.avail_in = buflen;
        datastart = refillatdata && buflen ? buf : nullptr;
        refillatdata = false;
        return buflen > 0;
    }

    int getbyte()
    {
        if(!zfile.avail_in && !fill()) return -1;
        zfile.avail_in--;
        return *zfile.next_in++;
    }

    bool skipbytes(int n)
    {
        while(n > 0)
        {
            if(!zfile.avail_in && !fill()) return false;
            uint k = min(uint(n), zfile.avail_in);
            zfile.next_in += k;
            zfile.avail_in -= k;
            n -= k;
        }
        return true;
    }

    bool skipstring()
    {
        for(;;)
        {
            int c = getbyte();
            if(c <= 0) return c == 0;
        }
    }

    bool readheader()
    {
        if(getbyte() != gzheader[0] || getbyte() != gzheader[1] || getbyte() != Z_DEFLATED) return false;
        int flags = getbyte();
        if(flags < 0 || (flags & F_RESERVED) || !skipbytes(6)) return false;
        if(flags & F_EXTRA)
        {
            int lo = getbyte(), hi = getbyte();
            if(lo < 0 || hi < 0 || !skipbytes(lo | (hi << 8))) return false;
        }
        if((flags & F_NAME) && !skipstring()) return false;
        if((flags & F_COMMENT) && !skipstring()) return false;
        if((flags & F_CRC) && !skipbytes(2)) return false;
        long pos = file->tell();
        headersize = pos < 0 ? -1 : pos - long(zfile.avail_in);
        datastart = zfile.next_in;
        return zfile.avail_in > 0 || !file->end();
    }

    bool openread()
    {
        if(inflateInit2(&zfile, -MAX_WBITS) != Z_OK) return false;
        zmode = MODE_READ;
        if(!readheader())
        {
            conoutf(CON_ERROR, "gzip file %s has an invalid header", name);
            return false;
        }
        reading = true;
        return true;
    }

    // -----------------------------------------------------------------------
    // Reading: the data and the trailer

    void fail(int why)
    {
        reading = false;
        if(failure) return;
        failure = true;
        conoutf(CON_ERROR, why == TRUNCATED ? "gzip file %s is truncated" : "gzip file %s is corrupt", name);
    }

    void checktrailer()
    {
        uchar t[TRAILERSIZE];
        loopi(TRAILERSIZE)
        {
            int c = getbyte();
            if(c < 0) { fail(TRUNCATED); return; }
            t[i] = uchar(c);
        }
        uint readcrc = liluint(t), readsize = liluint(t + 4), size = uint(zfile.total_out);
        if(readcrc != crc && dbggz) conoutf(CON_DEBUG, "gzip crc check failed: read %X, calculated %X", readcrc, crc);
        if(readsize != size && dbggz) conoutf(CON_DEBUG, "gzip size check failed: read %d, calculated %d", int(readsize), int(size));
        if(readcrc != crc || readsize != size) fail(CORRUPT);
    }

    // One inflate call into out, whose output is folded into the CRC while
    // it is still in the cache: a separate pass over the whole read would
    // fetch it all again. Smaller calls would cost more, since inflate
    // copies the output of each call into its window. False when the data
    // ended or was found damaged. With all of the input taken, inflate may
    // still hold output (the rest of a long match): the data end only when
    // it can give nothing more, so that what a damaged file yields does not
    // depend on the sizes it is read in.
    bool inflatepiece(uchar *out, uint &left, bool &ended)
    {
        if(!zfile.avail_in) fill();
        zfile.next_out = out;
        zfile.avail_out = left;
        int err = inflate(&zfile, Z_NO_FLUSH);
        uint produced = left - zfile.avail_out;
        crc = crc32update(crc, out, produced);
        left -= produced;
        if(err == Z_STREAM_END) { ended = true; return false; }
        if(err == Z_BUF_ERROR && !zfile.avail_in) { fail(TRUNCATED); return false; }
        if(err != Z_OK) { fail(CORRUPT); return false; }
        return true;
    }

    int read(void *out, int len)
    {
        if(!reading || !out || len <= 0) return 0;
        uchar *dst = (uchar *)out;
        uint left = uint(len);
        bool ended = false;
        while(left > 0 && inflatepiece(dst + (uint(len) - left), left, ended));
        int n = len - int(left);
        if(ended)
        {
            checktrailer();
            reading = false;
        }
        return n;
    }

    // -----------------------------------------------------------------------
    // Seeking: forward by reading, backward by starting over

    void skiptoend() { while(skip(SKIPSIZE)); }

    bool rewind()
    {
        if(datastart)
        {
            zfile.next_in = datastart;
            zfile.avail_in = uint(buf + buflen - datastart);
        }
        else
        {
            if(headersize < 0 || !file->seek(headersize, SEEK_SET)) return false;
            zfile.next_in = buf;
            zfile.avail_in = 0;
            refillatdata = true;
        }
        inflateReset(&zfile);
        crc = 0;
        reading = true;
        return true;
    }

    bool seek(long offset, int whence)
    {
        if(zmode != MODE_READ) return false;
        if(whence == SEEK_END)
        {
            skiptoend();
            return !offset;
        }
        long pos = long(zfile.total_out);
        long target;
        if(whence == SEEK_CUR) target = pos + offset;
        else if(whence == SEEK_SET) target = offset;
        else return false;
        if(target < pos)
        {
            if(target < 0 || !rewind()) return false;
            pos = 0;
        }
        return skip(target - pos);
    }

    // -----------------------------------------------------------------------
    // Writing

    bool openwrite(int level)
    {
        if(deflateInit2(&zfile, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
        zmode = MODE_WRITE;
        zfile.next_out = buf;
        zfile.avail_out = BUFSIZE;
        if(file->write(gzheader, sizeof(gzheader)) != int(sizeof(gzheader))) return false;
        writing = true;
        return true;
    }

    bool flushout()
    {
        int n = BUFSIZE - int(zfile.avail_out);
        zfile.next_out = buf;
        zfile.avail_out = BUFSIZE;
        return !n || file->write(buf, n) == n;
    }

    void stopwriting()
    {
        writing = false;
        failure = true;
    }

    int write(const void *in, int len)
    {
        if(!writing || !in || len <= 0) return 0;
        zfile.next_in = (Bytef *)in;
        zfile.avail_in = len;
        while(zfile.avail_in > 0)
        {
            if(!zfile.avail_out && !flushout()) { stopwriting(); break; }
            if(deflate(&zfile, Z_NO_FLUSH) != Z_OK) { stopwriting(); break; }
        }
        int n = len - int(zfile.avail_in);
        crc = crc32update(crc, (const uchar *)in, n);
        return n;
    }

    void finishwriting()
    {
        zfile.next_in = nullptr;
        zfile.avail_in = 0;
        // The last write may have filled the buffer exactly: deflate needs
        // room before it can make any progress.
        for(int err = Z_OK; err != Z_STREAM_END;)
        {
            if(!zfile.avail_out && !flushout()) { stopwriting(); return; }
            err = deflate(&zfile, Z_FINISH);
            if(err != Z_OK && err != Z_STREAM_END) { stopwriting(); return; }
        }
        if(!flushout()) { stopwriting(); return; }
        if(!file->putlil(crc) || !file->putlil(uint(zfile.total_in))) stopwriting();
    }

    // -----------------------------------------------------------------------

    void close()
    {
        // With dbggz the whole file is checked, also when it was not read to its end.
        if(zmode == MODE_READ)
        {
            if(dbggz && reading) skiptoend();
            inflateEnd(&zfile);
        }
        else if(zmode == MODE_WRITE)
        {
            if(writing) finishwriting();
            deflateEnd(&zfile);
        }
        zmode = MODE_NONE;
        reading = writing = false;
        DELETEA(buf);
        if(autoclose) DELETEP(file);
        file = nullptr;
    }

    bool end() { return !reading && !writing; }
    long tell()
    {
        if(zmode == MODE_READ) return long(zfile.total_out);
        if(zmode == MODE_WRITE) return long(zfile.total_in);
        return -1;
    }
    uint getcrc() { return crc; }
    bool failed() { return failure; }
};

stream *opengzfile(const char *filename, const char *mode, stream *file, int level)
{
    const char *direction = mode ? strpbrk(mode, "rw") : nullptr;
    if(!direction) return nullptr;
    stream *source = file ? file : openfile(filename, mode);
    if(!source) return nullptr;
    gzstream *gz = new gzstream;
    if(gz->open(source, filename, *direction, !file, level)) return gz;
    delete gz;
    return nullptr;
}
