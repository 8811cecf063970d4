// The parallel gzip writer. Workers only deflate memory into memory: the
// file is written by the calling thread, in block order, once all are done.
#include "gzblocks.h"
#include "crc.h"

#include <zlib.h>

#include <atomic>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
    struct gzblock
    {
        size_t start, len;
        std::string out;
        uint crc;
        bool ok;
    };

    // Deflates one block. All but the last end on a sync flush, byte-aligned
    // and not final, so that the next block's bits can follow them; the last
    // one finishes the stream.
    bool deflateblock(const uchar *data, size_t total, gzblock &b, int level)
    {
        z_stream z = {};
        if(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
        size_t dict = b.start < size_t(GZDICTSIZE) ? b.start : size_t(GZDICTSIZE);
        bool ok = !dict || deflateSetDictionary(&z, data + b.start - dict, uInt(dict)) == Z_OK;
        int flush = b.start + b.len == total ? Z_FINISH : Z_SYNC_FLUSH;
        z.next_in = (Bytef *)(data + b.start);
        z.avail_in = uInt(b.len);
        b.out.resize(deflateBound(&z, uLong(b.len)) + 16);
        size_t done = 0;
        while(ok)
        {
            z.next_out = (Bytef *)&b.out[done];
            z.avail_out = uInt(b.out.size() - done);
            int err = deflate(&z, flush);
            done = b.out.size() - z.avail_out;
            if(err == Z_STREAM_END) break;
            // A sync flush is complete once it leaves room, or when asking
            // again finds nothing left to do.
            if(flush == Z_SYNC_FLUSH && (err == Z_BUF_ERROR || (err == Z_OK && z.avail_out))) break;
            if(err != Z_OK) ok = false;
            else if(!z.avail_out) b.out.resize(b.out.size() * 2);
        }
        deflateEnd(&z);
        b.out.resize(done);
        b.crc = crc32update(0, data + b.start, b.len);
        return ok;
    }

    std::vector<gzblock> cutblocks(size_t len)
    {
        std::vector<gzblock> blocks;
        size_t step = len < size_t(GZPARALLELMIN) ? len : size_t(GZBLOCKSIZE);
        size_t start = 0;
        do
        {
            size_t n = len - start < step ? len - start : step;
            blocks.push_back({ start, n, std::string(), 0, false });
            start += n;
        } while(start < len);
        return blocks;
    }

    // The calling thread works too; a thread the system refuses to start
    // leaves its share to the others.
    void deflateblocks(std::vector<gzblock> &blocks, const uchar *data, size_t len, int level, int threads)
    {
        std::atomic<size_t> next(0);
        // Running out of memory fails the block, and with it the save,
        // rather than ending the program from a worker thread.
        auto work = [&]()
        {
            for(size_t i; (i = next++) < blocks.size();)
            {
                try { blocks[i].ok = deflateblock(data, len, blocks[i], level); }
                catch(const std::bad_alloc &) { blocks[i].ok = false; }
            }
        };
        std::vector<std::thread> pool;
        for(int i = 1; i < threads && size_t(i) < blocks.size(); i++)
        {
            try { pool.emplace_back(work); }
            catch(const std::system_error &) { break; }
        }
        work();
        for(std::thread &t : pool) t.join();
    }

    struct gzblockwriter : stream
    {
        stream *file;
        int level, threads;
        std::vector<uchar> data;
        bool writing, failure;

        gzblockwriter(stream *file, int level, int threads) : file(file), level(level), threads(threads), writing(true), failure(false) {}
        ~gzblockwriter() { close(); }

        void close() override
        {
            if(!writing) return;
            writing = false;
            if(!writegzblocks(file, data.data(), data.size(), level, threads)) failure = true;
            std::vector<uchar>().swap(data);
        }
        bool end() override { return !writing; }
        long tell() override { return writing ? long(data.size()) : -1; }
        int write(const void *buf, int len) override
        {
            if(!writing || !buf || len <= 0) return 0;
            data.insert(data.end(), (const uchar *)buf, (const uchar *)buf + len);
            return len;
        }
        bool failed() override { return failure; }
    };
}

bool writegzblocks(stream *out, const uchar *data, size_t len, int level, int threads)
{
    std::vector<gzblock> blocks = cutblocks(len);
    deflateblocks(blocks, data, len, level, threads < 1 ? 1 : threads);
    if(out->write(GZIPHEADER, sizeof(GZIPHEADER)) != int(sizeof(GZIPHEADER))) return false;
    uLong crc = 0;
    for(const gzblock &b : blocks)
    {
        if(!b.ok || out->write(b.out.data(), int(b.out.size())) != int(b.out.size())) return false;
        crc = crc32_combine(crc, b.crc, z_off_t(b.len));
    }
    return out->putlil(uint(crc)) && out->putlil(uint(len));
}

stream *opengzblockwriter(stream *file, int level, int threads)
{
    return file ? new gzblockwriter(file, level, threads) : nullptr;
}

int hardwarethreads()
{
    unsigned n = std::thread::hardware_concurrency();
    return n ? int(n) : 1;
}
