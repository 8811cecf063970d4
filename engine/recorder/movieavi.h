// The AVI writer of the movie recorder: RIFF AVI files with one I420 video
// stream and, optionally, one PCM sound stream, an old-style index and an
// INFO list naming the software. Frames the recorder could not capture in
// time are empty chunks, which players show as the frame before; every
// length in the headers counts them. Near 10^9 bytes a file is finished and
// the movie continues in numbered files.
//
// Every write is checked. Each file is written beside its name and takes
// it only once all of it reached the disk, so a full disk leaves no file
// that looks finished (and an older one of that name as it was). The names
// are resolved when the writer is made, on the main thread; the encoder
// thread that writes afterwards only formats numbered names from them, and
// its messages go to the main thread through the recorder's queue.
#ifndef KORVEX_MOVIEAVI_H
#define KORVEX_MOVIEAVI_H

#include "cube.h"
#include "replacefile.h"

#include <atomic>

// Kinds of captured frame: 4-byte BGRA pixels, 4-byte pixels whose first
// three bytes the movie shader made Y, U and V, finished planar I420 data.
enum { VID_RGB = 0, VID_YUV, VID_YUV420 };

struct aviindexentry
{
    int type;       // 0 video, 1 sound
    int size;
    uint offset;    // from the "movi" list type
};

struct aviwriter
{
    enum { MAX_CHUNK_DEPTH = 16 };

    filereplacement out;
    stream *f;
    uchar *yuv;
    uint videoframes;       // entered so far, repeats included, over all files
    uint filesequence;      // files opened so far
    uint videow, videoh, videofps;
    string filename;        // as given, for messages
    string filepath;        // the first file, resolved for the system
    string basepath, extension;
    std::atomic<uint> physvideoframes, physsoundbytes, indexentries;
    uint filevideoentries;  // in the current file, repeats included
    int soundfrequency, soundchannels;
    ushort soundformat;
    vector<aviindexentry> index;
    long fileframesoffset, filevideooffset, filesoundoffset;
    long chunkoffsets[MAX_CHUNK_DEPTH];
    int chunkdepth;
    bool writefailed;       // the current file lost a write
    long maxfilesize;       // a file is continued before it grows past this

    // w and h are made even; a name without a dot in its file name gets
    // ".avi". With sound and an open sound device the mixer's format is
    // taken. valid() is false when the name cannot be resolved.
    aviwriter(const char *name, uint w, uint h, uint fps, bool sound);
    ~aviwriter();
    aviwriter(const aviwriter &) = delete;
    aviwriter &operator=(const aviwriter &) = delete;

    bool valid() const { return filepath[0] != '\0'; }
    // Finishes the current file and starts the next; false when it cannot
    // (the 1000th file, a name that does not fit, a file that cannot be
    // made or finished).
    bool open();
    // Finishes the current file; false when it did not reach the disk whole.
    bool close();

    bool writesound(uchar *data, uint size, uint frame);
    bool writevideoframe(const uchar *pixels, uint srcw, uint srch, int format, uint frame);

    // The planar frame from pixels of another size (BGRA, rows bottom-up).
    void scaleyuv(const uchar *pixels, uint srcw, uint srch);
    uint framesize() const { return videow * videoh * 3 / 2; }
    // The bytes written so far, as the recording indicator tells them.
    double estimatedsize() const;

private:
    bool continuationname(uint number, char *buf, size_t len) const;
    bool beginfile(const char *path);
    void put(const void *data, int len);
    void put16(uint n);
    void put32(uint n);
    void putcode(const char *code);
    long position();
    void startchunk(const char *code);
    void startlist(const char *list, const char *type);
    void endchunk();
    void datachunk(const char *code, const void *data, uint size);
    void writeheader();
    void writestreams();
    void writeindex();
    void patch(long at, uint value);
    void videochunk(const uchar *data, uint size);
    void storeframe(const uchar *data, uint repeats);
    void interleave(int firstnew, uint repeats);
    void tostoredsound(uchar *data, uint size);
};

// The planar conversions of captured frames of exactly the movie's size:
// BGRA pixels (4 bytes each, rows bottom-up) into I420 planes top-down
// with 12-bit fixed-point weights, and pixels that already hold Y, U and V
// repacked into planes.
void rgbtoyuv420(const uchar *pixels, uint w, uint h, uchar *yuv);
void repackyuv420(const uchar *pixels, uint w, uint h, uchar *yuv);

#endif
