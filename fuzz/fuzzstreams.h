// Streams over the fuzzer's input, for readers that take a stream: the input
// as a file that can be read and sought like one on disk, and a stream that
// takes what a writer writes and keeps its count (and the bytes, when given
// a place for them).
#ifndef KORVEX_FUZZ_FUZZSTREAMS_H
#define KORVEX_FUZZ_FUZZSTREAMS_H

#include "cube.h"

#include <cstdint>
#include <string>

struct inputstream : stream
{
    const uint8_t *data;
    long len, pos;

    inputstream(const uint8_t *data, size_t len) : data(data), len(long(len)), pos(0) {}
    void close() override {}
    bool end() override { return pos >= len; }
    long tell() override { return pos; }
    long size() override { return len; }
    bool seek(long offset, int whence) override
    {
        long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? pos : whence == SEEK_END ? len : -1;
        long target;
        if(base < 0 || __builtin_add_overflow(base, offset, &target) || target < 0 || target > len) return false;
        pos = target;
        return true;
    }
    int read(void *buf, int n) override
    {
        long count = n > 0 ? min(long(n), len - pos) : 0;
        if(count > 0) memcpy(buf, data + pos, size_t(count));
        pos += count;
        return int(count);
    }
};

struct sinkstream : stream
{
    long written = 0;
    std::string *kept;

    explicit sinkstream(std::string *kept = nullptr) : kept(kept) {}
    void close() override {}
    bool end() override { return false; }
    long tell() override { return written; }
    int write(const void *buf, int n) override
    {
        if(n <= 0) return 0;
        written += n;
        if(kept) kept->append((const char *)buf, size_t(n));
        return n;
    }
};

#endif
