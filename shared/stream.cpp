// The stream operations every stream inherits, streams over stdio files, and
// opening and loading files by their relative names.
#include "cube.h"
#include "platform.h"

#include <SDL_rwops.h>

// ---------------------------------------------------------------------------
// Inherited behaviour

long stream::size()
{
    long pos = tell();
    if(pos < 0 || !seek(0, SEEK_END)) return -1;
    long endpos = tell();
    if(endpos < 0) return -1;
    if(endpos != pos && !seek(pos, SEEK_SET)) return -1;
    return endpos;
}

bool stream::getline(char *str, int len)
{
    if(!str || len <= 0) return false;
    loopi(len - 1)
    {
        if(read(&str[i], 1) != 1)
        {
            str[i] = '\0';
            return i > 0;
        }
        if(str[i] == '\n')
        {
            str[i + 1] = '\0';
            return true;
        }
    }
    str[len - 1] = '\0';
    return true;
}

bool stream::skip(long len)
{
    uchar discard[512];
    while(len > 0)
    {
        int step = int(min(len, long(sizeof(discard))));
        if(read(discard, step) != step) return false;
        len -= step;
    }
    return true;
}

// ---------------------------------------------------------------------------
// SDL_RWops over a stream, for the image and sound loaders

static stream *rwopsstream(SDL_RWops *rw) { return (stream *)rw->hidden.unknown.data1; }

static int rwopsseek(SDL_RWops *rw, int offset, int whence)
{
    stream *f = rwopsstream(rw);
    if((!offset && whence == SEEK_CUR) || f->seek(offset, whence)) return (int)f->tell();
    return -1;
}

// SDL asks for whole items; the stream's counts are ints, so a request too
// large for one is cut to the items that fit.
static int rwopsbytes(int size, int count)
{
    if(size <= 0 || count <= 0) return 0;
    return count > INT_MAX / size ? (INT_MAX / size) * size : size * count;
}

// Not every decoder looks at the count (SDL_image's PNG reader does not, and
// then reads the chunk headers of a truncated file from what its buffer
// held before, for ever): what lies past the end reads as zeros.
static int rwopsread(SDL_RWops *rw, void *buf, int size, int count)
{
    int len = rwopsbytes(size, count);
    if(!len) return 0;
    int got = max(rwopsstream(rw)->read(buf, len), 0);
    if(got < len) memset((uchar *)buf + got, 0, size_t(len - got));
    return got / size;
}

static int rwopswrite(SDL_RWops *rw, const void *buf, int size, int count)
{
    int len = rwopsbytes(size, count);
    return len ? rwopsstream(rw)->write(buf, len) / size : 0;
}

// The stream stays open: it belongs to whoever made the SDL_RWops.
static int rwopsclose(SDL_RWops *rw) { return 0; }

SDL_RWops *stream::rwops()
{
    SDL_RWops *rw = SDL_AllocRW();
    if(!rw) return nullptr;
    rw->hidden.unknown.data1 = this;
    rw->seek = rwopsseek;
    rw->read = rwopsread;
    rw->write = rwopswrite;
    rw->close = rwopsclose;
    return rw;
}

// ---------------------------------------------------------------------------
// filestream

void filestream::close()
{
    if(!file) return;
    if(ferror(file)) error = true;
    if(fclose(file)) error = true;
    file = nullptr;
}

bool filestream::end() { return !file || feof(file); }
long filestream::tell() { return file ? ftell(file) : -1; }
bool filestream::seek(long offset, int whence) { return file && !fseek(file, offset, whence); }

int filestream::read(void *buf, int len)
{
    if(!file || !buf || len <= 0) return 0;
    return (int)fread(buf, 1, len, file);
}

int filestream::write(const void *buf, int len)
{
    if(!file || !buf || len <= 0) return 0;
    return (int)fwrite(buf, 1, len, file);
}

int filestream::getchar() { return file ? fgetc(file) : -1; }
bool filestream::putchar(int c) { return file && fputc(c, file) != EOF; }

bool filestream::getline(char *str, int len)
{
    if(!file || !str || len <= 0) return false;
    if(fgets(str, len, file)) return true;
    str[0] = '\0';
    return false;
}

bool filestream::putstring(const char *str) { return file && str && fputs(str, file) >= 0; }

int filestream::printf(const char *fmt, ...)
{
    if(!file) return -1;
    va_list v;
    va_start(v, fmt);
    int result = vfprintf(file, fmt, v);
    va_end(v);
    return result;
}

bool filestream::failed() { return error || (file && ferror(file)); }

// ---------------------------------------------------------------------------
// Opening and loading

stream *openrawfile(const char *filename, const char *mode)
{
    if(!filename || !mode) return nullptr;
    FILE *f = platform::openfile(findfile(filename, mode), mode);
    return f ? new filestream(f) : nullptr;
}

stream *openfile(const char *filename, const char *mode)
{
    stream *s = openzipfile(filename, mode);
    return s ? s : openrawfile(filename, mode);
}

// The buffer has room for a terminating 0 after the data. Empty files and
// files of unknown size load as nothing, like missing ones.
static char *readwhole(stream *f, int *size)
{
    long len = f->size();
    if(len <= 0 || len >= INT_MAX) return nullptr;
    char *buf = new (std::nothrow) char[len + 1];
    if(!buf) return nullptr;
    if(f->read(buf, (int)len) != (int)len)
    {
        delete[] buf;
        return nullptr;
    }
    buf[len] = '\0';
    if(size) *size = (int)len;
    return buf;
}

char *loadfile(const char *fn, int *size)
{
    stream *f = openfile(fn, "rb");
    if(!f) return nullptr;
    char *buf = readwhole(f, size);
    delete f;
    return buf;
}
