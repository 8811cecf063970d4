// Byte streams over plain files, gzip data and zip-archive entries, and the
// lookup of relative file names in the home and package directories.
#ifndef KORVEX_STREAM_H
#define KORVEX_STREAM_H

#include "tools.h"

struct SDL_RWops;

struct stream
{
    virtual ~stream() {}
    virtual void close() = 0;
    virtual bool end() = 0;
    virtual long tell() { return -1; }
    virtual bool seek(long offset, int whence = SEEK_SET) { return false; }
    virtual long size();
    virtual int read(void *buf, int len) { return 0; }
    virtual int write(const void *buf, int len) { return 0; }
    virtual int getchar() { uchar c; return read(&c, 1) == 1 ? c : -1; }
    virtual bool putchar(int n) { uchar c = uchar(n); return write(&c, 1) == 1; }
    virtual bool getline(char *str, int len);
    virtual bool putstring(const char *str) { int len = (int)strlen(str); return write(str, len) == len; }
    virtual bool putline(const char *str) { return putstring(str) && putchar('\n'); }
    virtual int printf(const char *fmt, ...) __attribute__((format(printf, 2, 3))) { return -1; }
    virtual uint getcrc() { return 0; }

    // Little-endian integers; a value that cannot be read whole reads as 0.
    template<class T> bool put(T n) { return write(&n, sizeof(n)) == (int)sizeof(n); }
    template<class T> T get() { T n; return read(&n, sizeof(n)) == (int)sizeof(n) ? n : 0; }
    bool putlil(ushort n) { return put(n); }
    bool putlil(uint n) { return put(n); }
    bool putlil(int n) { return put(n); }
    template<class T> T getlil() { return get<T>(); }

    // An SDL_RWops that forwards to this stream. Closing it leaves the stream
    // open; the caller frees it with SDL_FreeRW and then destroys the stream.
    SDL_RWops *rwops();
};

// Paths and file lookup.
extern string homedir;
extern vector<char *> packagedirs;

char *path(char *s);
char *path(const char *s, bool copy);
const char *parentdir(const char *directory);
bool fileexists(const char *path, const char *mode);
bool createdir(const char *path);
size_t fixpackagedir(char *dir);
bool subhomedir(char *dst, int len, const char *src);
const char *sethomedir(const char *dir);
const char *addpackagedir(const char *dir);
const char *findfile(const char *filename, const char *mode);
bool listdir(const char *dir, bool rel, const char *ext, vector<char *> &files);
const char *makerelpath(const char *dir, const char *file, const char *prefix = nullptr, const char *cmd = nullptr);

// Opening streams.
stream *openrawfile(const char *filename, const char *mode);
stream *openzipfile(const char *filename, const char *mode);
stream *openfile(const char *filename, const char *mode);
stream *opengzfile(const char *filename, const char *mode, stream *file = nullptr, int level = 6);
char *loadfile(const char *fn, int *size);

// Zip archives mounted into the data tree.
bool addzip(const char *name, const char *mount = nullptr, const char *strip = nullptr);
bool removezip(const char *name);

#endif
