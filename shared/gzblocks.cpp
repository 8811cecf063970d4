// The parallel gzip writer. The data is kept in block-sized chunks; each
// block is handed to the worker pool as soon as data beyond it arrives (so
// that it is known not to be the last), and compresses while the caller is
// still producing the rest. Workers only deflate memory into memory: the
// file is written by the calling thread, in block order, once all are done.
#include "gzblocks.h"
#include "crc.h"

#include <zlib.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
    struct gzblock
    {
        const uchar *dict, *data;
        size_t dictlen, len;
        bool last;
        std::string out;
        uint crc;
        bool ok;
    };

    // Deflates one block. All but the last end on a sync flush, byte-aligned
    // and not final, so that the next block's bits can follow them; the last
    // one finishes the stream.
    bool deflateblock(gzblock &b, int level)
    {
        z_stream z = {};
        if(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
        bool ok = !b.dictlen || deflateSetDictionary(&z, b.dict, uInt(b.dictlen)) == Z_OK;
        int flush = b.last ? Z_FINISH : Z_SYNC_FLUSH;
        z.next_in = (Bytef *)b.data;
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
        b.crc = crc32update(0, b.data, b.len);
        return ok;
    }

    // Running out of memory fails the block, and with it the file, rather
    // than ending the program from a worker thread.
    void runblock(gzblock &b, int level)
    {
        try { b.ok = deflateblock(b, level); }
        catch(const std::bad_alloc &) { b.ok = false; }
    }

    // Workers that deflate the blocks they are handed. Without workers a
    // block is deflated at once by the thread that hands it over.
    class deflatepool
    {
        int level;
        std::mutex lock;
        std::condition_variable wake;
        std::deque<gzblock *> queue;
        bool closing = false;
        std::vector<std::thread> workers;

        gzblock *take()
        {
            std::unique_lock<std::mutex> held(lock);
            wake.wait(held, [&] { return !queue.empty() || closing; });
            if(queue.empty()) return nullptr;
            gzblock *b = queue.front();
            queue.pop_front();
            return b;
        }

        void work()
        {
            while(gzblock *b = take()) runblock(*b, level);
        }

    public:
        // A thread the system refuses to start leaves its share to the others.
        deflatepool(int level, int numworkers) : level(level)
        {
            for(int i = 0; i < numworkers; i++)
            {
                try { workers.emplace_back(&deflatepool::work, this); }
                catch(const std::system_error &) { break; }
            }
        }
        ~deflatepool() { finish(); }

        void submit(gzblock *b)
        {
            if(workers.empty())
            {
                runblock(*b, level);
                return;
            }
            {
                std::lock_guard<std::mutex> held(lock);
                queue.push_back(b);
            }
            wake.notify_one();
        }

        // Returns once every block handed over is done: the workers empty
        // the queue before they stop.
        void finish()
        {
            {
                std::lock_guard<std::mutex> held(lock);
                closing = true;
            }
            wake.notify_all();
            for(std::thread &t : workers) t.join();
            workers.clear();
        }
    };

    bool writemember(stream *out, const std::deque<gzblock> &blocks, size_t len)
    {
        if(out->write(GZIPHEADER, sizeof(GZIPHEADER)) != int(sizeof(GZIPHEADER))) return false;
        uLong crc = 0;
        for(const gzblock &b : blocks)
        {
            if(!b.ok || out->write(b.out.data(), int(b.out.size())) != int(b.out.size())) return false;
            crc = crc32_combine(crc, b.crc, z_off_t(b.len));
        }
        return out->putlil(uint(crc)) && out->putlil(uint(len));
    }

    struct gzblockwriter : stream
    {
        stream *file;
        int level, threads;
        std::vector<std::unique_ptr<uchar[]>> chunks; // GZBLOCKSIZE each, all full but the last
        size_t total = 0;
        std::deque<gzblock> blocks;                   // handed out in order; references stay valid
        std::unique_ptr<deflatepool> pool;
        bool writing = true, failure = false;

        gzblockwriter(stream *file, int level, int threads) : file(file), level(level), threads(threads < 1 ? 1 : threads) {}
        ~gzblockwriter() { close(); }

        gzblock &addblock(size_t index, size_t len, bool last)
        {
            const uchar *prev = index ? chunks[index - 1].get() : nullptr;
            size_t dictlen = index ? size_t(GZDICTSIZE) : 0;
            blocks.push_back({ prev ? prev + GZBLOCKSIZE - dictlen : nullptr, chunks[index].get(), dictlen, len, last, std::string(), 0, false });
            return blocks.back();
        }

        // Blocks with data beyond them are not the last: they can go now,
        // once there is enough data that blocks are used at all.
        void handout()
        {
            if(total < size_t(GZPARALLELMIN)) return;
            // The calling thread is busy producing the data: with more than
            // one thread allowed, all of them are workers.
            if(!pool) pool.reset(new deflatepool(level, threads > 1 ? threads : 0));
            while((blocks.size() + 1) * size_t(GZBLOCKSIZE) < total) pool->submit(&addblock(blocks.size(), GZBLOCKSIZE, false));
        }

        int write(const void *buf, int len) override
        {
            if(!writing || !buf || len <= 0) return 0;
            const uchar *in = (const uchar *)buf;
            for(size_t left = size_t(len); left > 0;)
            {
                size_t at = total % GZBLOCKSIZE;
                if(!at && chunks.size() * size_t(GZBLOCKSIZE) == total) chunks.emplace_back(new uchar[GZBLOCKSIZE]);
                size_t n = std::min(left, size_t(GZBLOCKSIZE) - at);
                memcpy(chunks.back().get() + at, in, n);
                in += n;
                left -= n;
                total += n;
            }
            handout();
            return len;
        }

        // Below the threshold the data is deflated in one piece, as the gzip
        // stream would write it.
        void oneblock()
        {
            std::unique_ptr<uchar[]> all(new uchar[total ? total : 1]);
            for(size_t i = 0; i < chunks.size(); i++) memcpy(all.get() + i * GZBLOCKSIZE, chunks[i].get(), std::min(size_t(GZBLOCKSIZE), total - i * GZBLOCKSIZE));
            chunks.clear();
            chunks.push_back(std::move(all));
            runblock(addblock(0, total, true), level);
        }

        bool finishwriting()
        {
            if(!pool) oneblock();
            else
            {
                size_t start = blocks.size() * size_t(GZBLOCKSIZE);
                pool->submit(&addblock(blocks.size(), total - start, true));
                pool->finish();
            }
            return writemember(file, blocks, total);
        }

        void close() override
        {
            if(!writing) return;
            writing = false;
            if(!finishwriting()) failure = true;
            pool.reset();
            blocks.clear();
            chunks.clear();
        }
        bool end() override { return !writing; }
        long tell() override { return writing ? long(total) : -1; }
        bool failed() override { return failure; }
    };
}

bool writegzblocks(stream *out, const uchar *data, size_t len, int level, int threads)
{
    gzblockwriter w(out, level, threads);
    for(size_t at = 0; at < len; at += GZBLOCKSIZE) w.write(data + at, int(std::min(len - at, size_t(GZBLOCKSIZE))));
    w.close();
    return !w.failed();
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
