// Byte streams over plain files, gzip data and zip-archive entries, and the
// lookup of relative file names in the home and package directories.
#ifndef KORVEX_STREAM_H
#define KORVEX_STREAM_H

#include "tools.h"

struct SDL_RWops;

// Every operation reports failure through its result (false, -1, 0 or a short
// count); none aborts.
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
    // True once the stream found its data damaged or could not write it: a
    // gzip stream that ended early or whose trailer does not match what was
    // read, or a write that failed. A short count alone does not tell a
    // damaged file from a short one. A writer that must know whether the
    // whole file reached the disk calls close() first and asks then.
    virtual bool failed() { return false; }

    // Little-endian integers (the engine runs on little-endian machines only);
    // a value that cannot be read whole reads as 0.
    template<class T> bool put(T n) { return write(&n, sizeof(n)) == (int)sizeof(n); }
    template<class T> T get() { T n; return read(&n, sizeof(n)) == (int)sizeof(n) ? n : 0; }
    bool putlil(ushort n) { return put(n); }
    bool putlil(uint n) { return put(n); }
    bool putlil(int n) { return put(n); }
    template<class T> T getlil() { return get<T>(); }

    // Streams that cannot seek forward read their way there: len bytes are
    // read and thrown away, 512 at a time. False when fewer arrive.
    bool skip(long len);

    // An SDL_RWops that forwards to this stream. Closing it leaves the stream
    // open; the caller frees it with SDL_FreeRW and then destroys the stream.
    SDL_RWops *rwops();
};

// Little-endian numbers inside a block of bytes already read (file headers
// and trailers).
static inline ushort lilushort(const uchar *p) { return ushort(p[0] | (p[1] << 8)); }
static inline uint liluint(const uchar *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint(p[3]) << 24); }

// A stream over a stdio file, which it closes when destroyed.
struct filestream : stream
{
    FILE *file;
    bool error; // a read, write or the final flush failed; outlives close()

    explicit filestream(FILE *f) : file(f), error(false) {}
    ~filestream() { close(); }

    void close();
    bool end();
    long tell();
    bool seek(long offset, int whence = SEEK_SET);
    int read(void *buf, int len);
    int write(const void *buf, int len);
    int getchar();
    bool putchar(int n);
    bool getline(char *str, int len);
    bool putstring(const char *str);
    int printf(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    bool failed();
};

// Paths and file lookup. Paths are kept with backslash separators; the
// platform layer turns them into the system's at the system call.
// Checks the size and checksum of every gzip file read (a debugging aid).
extern int &dbggz;

extern string homedir;
extern vector<char *> packagedirs;

char *path(char *s);
char *path(const char *s, bool copy);
const char *parentdir(const char *directory);
bool fileexists(const char *path, const char *mode);
bool createdir(const char *path);
// dir must hold MAXSTRLEN characters; 0 when it is empty or the separator
// does not fit.
size_t fixpackagedir(char *dir);
bool subhomedir(char *dst, int len, const char *src);
const char *sethomedir(const char *dir);
// Makes the home directory and the folders along it where they are missing;
// false when it cannot be made or the program may not use it.
bool makehomedir();
const char *addpackagedir(const char *dir);
// A candidate that does not fit in MAXSTRLEN characters is never cut short:
// a read skips it, a write into the home directory gets "" (which no open
// accepts).
const char *findfile(const char *filename, const char *mode);
bool listdir(const char *dir, bool rel, const char *ext, vector<char *> &files);
// A result that would climb out of its folder or name an absolute file is
// reported and replaced by "", which names no file.
const char *makerelpath(const char *dir, const char *file, const char *prefix = nullptr, const char *cmd = nullptr);

// Opening streams; the caller destroys the stream to close it.
stream *openrawfile(const char *filename, const char *mode);
stream *openzipfile(const char *filename, const char *mode);
stream *openfile(const char *filename, const char *mode);
// name is used for messages only when file is given (and may then be null).
stream *opengzfile(const char *filename, const char *mode, stream *file = nullptr, int level = 6);
char *loadfile(const char *fn, int *size);

// Zip archives mounted into the data tree.
bool addzip(const char *name, const char *mount = nullptr, const char *strip = nullptr);
bool removezip(const char *name);

#endif
