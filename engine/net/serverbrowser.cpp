// The host-name resolver: two background threads look names up while the
// main thread waits with a progress bar that Escape abandons. A lookup that
// runs past the limit cannot be stopped safely (killing a thread inside the
// C library's resolver can leave its locks held), so its thread is left to
// finish on its own copy of the name, its result is never used, and a new
// thread takes its place; the number of such abandoned threads is bounded.
#include "cube.h"
#include "input.h"
#include "netclient.h"

#include "SDL.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace
{
    enum { RESOLVERTHREADS = 2, RESOLVERLIMIT = 3000, RESOLVERPOLL = 250, MAXABANDONED = 8 };

    struct query
    {
        int id;
        std::string name;
    };

    struct result
    {
        int id;
        bool found;
        enet_uint32 host;
    };

    // A slot for one resolver thread. A replaced thread sees a newer
    // generation and stops; while too many threads are abandoned a slot may
    // be left without a thread (live false) until one of them returns.
    struct slot
    {
        int generation = 0;
        bool live = false;
        int busy = 0;            // the query id in progress, 0 when idle
    };

    // Resolver threads live until the program ends, waiting on these: they
    // are never destroyed, so the end of the program does not wait for them.
    std::mutex &resolvermutex = *new std::mutex;
    std::condition_variable &querycond = *new std::condition_variable, &resultcond = *new std::condition_variable;
    vector<query *> queries;
    vector<result> results;
    slot slots[RESOLVERTHREADS];
    int abandoned = 0, lastid = 0;
    bool started = false;

    bool enetlookup(const char *name, ENetAddress *address)
    {
        return enet_address_set_host(address, name) == 0;
    }

    void resolverloop(int index, int generation);

    void startthread(int index)
    {
        slots[index].live = true;
        std::thread(resolverloop, index, slots[index].generation).detach();
    }

    // A thread whose slot moved on: it stops, or takes an empty slot back.
    bool staysafterreplace(int index, int &generation)
    {
        abandoned--;
        if(slots[index].live) return false;
        slots[index].live = true;
        generation = slots[index].generation;
        return true;
    }

    void resolverloop(int index, int generation)
    {
        std::unique_lock<std::mutex> lock(resolvermutex);
        for(;;)
        {
            querycond.wait(lock, [] { return !queries.empty(); });
            query *q = queries.pop();
            slots[index].busy = q->id;
            std::string name = q->name;
            int id = q->id;
            delete q;
            lock.unlock();
            ENetAddress address = { ENET_HOST_ANY, 0 };
            bool found = resolverfunc && resolverfunc(name.c_str(), &address);
            lock.lock();
            if(generation != slots[index].generation)
            {
                if(!staysafterreplace(index, generation)) return;
                continue;
            }
            slots[index].busy = 0;
            results.add(result { id, found, address.host });
            resultcond.notify_all();
        }
    }

    void resolverinit()
    {
        started = true;
        loopi(RESOLVERTHREADS) startthread(i);
    }

    // Leaves the thread that took the query to finish alone and puts a new
    // one in its place; a query still waiting is withdrawn.
    void resolverstop(int id)
    {
        loopv(queries) if(queries[i]->id == id)
        {
            delete queries.remove(i);
            return;
        }
        loopi(RESOLVERTHREADS) if(slots[i].busy == id)
        {
            slots[i].busy = 0;
            slots[i].generation++;
            slots[i].live = false;
            if(abandoned++ < MAXABANDONED) startthread(i);
            return;
        }
    }

    bool takeresult(int id, ENetAddress *address, bool &found)
    {
        loopv(results) if(results[i].id == id)
        {
            found = results[i].found;
            if(found) address->host = results[i].host;
            results.remove(i);
            return true;
        }
        return false;
    }

    int elapsedsince(std::chrono::steady_clock::time_point start)
    {
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }

    bool escapepressed() { return interceptkey(SDLK_ESCAPE); }
}

resolverlookup resolverfunc = enetlookup;
bool (*resolverabort)() = escapepressed;

bool resolverwait(const char *name, ENetAddress *address)
{
    if(!name || !address) return false;
    std::unique_lock<std::mutex> lock(resolvermutex);
    if(!started) resolverinit();
    defformatstring(caption)("resolving %s... (esc to abort)", name);
    lock.unlock();
    renderprogress(0, caption);
    lock.lock();
    int id = ++lastid;
    queries.add(new query { id, name });
    querycond.notify_one();
    auto start = std::chrono::steady_clock::now();
    for(;;)
    {
        resultcond.wait_for(lock, std::chrono::milliseconds(RESOLVERPOLL));
        bool found = false;
        if(takeresult(id, address, found)) return found;
        int elapsed = elapsedsince(start);
        lock.unlock();
        renderprogress(min(float(elapsed) / RESOLVERLIMIT, 1.0f), caption);
        bool escape = resolverabort && resolverabort();
        lock.lock();
        if(escape || elapsed > RESOLVERLIMIT) break;
    }
    resolverstop(id);
    return false;
}

int resolverabandoned()
{
    std::lock_guard<std::mutex> lock(resolvermutex);
    return abandoned;
}
