// The kept workers: each waits for the next job's number, runs its task
// when the job has one for it, and counts itself done. The state is never
// freed, so that a worker still waiting when the program ends never meets
// a destroyed lock; a child process made by fork has none of its parent's
// workers and starts its own.
#include "workers.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace workers
{
    namespace
    {
        struct pool
        {
            pid_t owner = getpid();
            std::mutex lock;
            std::condition_variable wake, finished;
            std::function<void(int)> task;
            unsigned job = 0;
            int count = 0, running = 0, threads = 0;

            // A worker waits from the job it was started for.
            void work(int index, unsigned seen)
            {
                std::unique_lock<std::mutex> hold(lock);
                for(;;)
                {
                    wake.wait(hold, [&] { return job != seen; });
                    seen = job;
                    if(index >= count) continue;
                    std::function<void(int)> mine = task;
                    hold.unlock();
                    mine(index);
                    hold.lock();
                    if(--running == 0) finished.notify_all();
                }
            }

            void grow(int wanted)
            {
                for(; threads < wanted; threads++) std::thread([this, index = threads, seen = job] { work(index, seen); }).detach();
            }
        };

        pool *thepool = nullptr;

        pool &current()
        {
            if(!thepool || thepool->owner != getpid()) thepool = new pool;
            return *thepool;
        }
    }

    void start(int count, const std::function<void(int)> &task)
    {
        if(count <= 0) return;
        pool &p = current();
        std::lock_guard<std::mutex> hold(p.lock);
        p.grow(count);
        p.task = task;
        p.count = count;
        p.running = count;
        p.job++;
        p.wake.notify_all();
    }

    void wait()
    {
        pool &p = current();
        std::unique_lock<std::mutex> hold(p.lock);
        p.finished.wait(hold, [&] { return p.running == 0; });
        p.task = nullptr;
    }

    int kept() { return thepool && thepool->owner == getpid() ? thepool->threads : 0; }
}
