// Worker threads kept for the jobs that a large world's load splits over
// threads (the t-joint detection and the vertex arrays of a full rebuild):
// started the first time a job asks for them and kept for the life of the
// program, so that a job pays for waking them and not for starting them.
// One job runs at a time, started and waited for by one thread.
#ifndef KORVEX_WORKERS_H
#define KORVEX_WORKERS_H

#include <functional>

namespace workers
{
    // Runs task(0) .. task(count - 1), each on a worker of its own, while
    // the calling thread goes on with its own part of the job.
    void start(int count, const std::function<void(int)> &task);

    // Returns once every task of the job started last has ended.
    void wait();

    // The workers started so far (they are never stopped).
    int kept();
}

#endif
