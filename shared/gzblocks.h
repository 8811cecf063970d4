// Gzip files compressed on every core: the data is cut into blocks at fixed
// offsets, each block deflated on its own thread with the 32 KiB before it
// as its dictionary, and the blocks joined into one raw deflate stream under
// one gzip header and trailer (the CRC-32s combined). Since the cuts depend
// on offsets alone, the bytes are the same whatever the thread count; data
// shorter than a few blocks is deflated in one piece, exactly as the gzip
// stream writes it.
#ifndef KORVEX_GZBLOCKS_H
#define KORVEX_GZBLOCKS_H

#include "stream.h"

enum
{
    GZBLOCKSIZE = 128 << 10,
    GZDICTSIZE = 32 << 10,
    GZPARALLELMIN = 4 * GZBLOCKSIZE // below this: one piece, no blocks
};

// The header both gzip writers put before the deflate data.
static const uchar GZIPHEADER[10] = { 0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3 };

// Writes len bytes of data to out as one gzip member through the stream
// below, with at most threads worker threads (1: none, the calling thread
// deflates); false when deflate or a write failed.
bool writegzblocks(stream *out, const uchar *data, size_t len, int level, int threads);

// A write-only gzip stream over file (not owned): the blocks are compressed
// on the workers while more is written, and the file is written when the
// stream is closed. failed() tells, after close(), whether compressing or
// writing failed.
stream *opengzblockwriter(stream *file, int level, int threads);

// The threads the machine runs at once, at least 1.
int hardwarethreads();

#endif
