// Named shared memory that another program made: on Linux a POSIX shared
// memory object named "/<name>.<uid>", the convention of the voice-chat
// program whose record the client writes. It is opened, never created, and
// mapped only when it is at least as large as the caller's record.
#include "platform.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
    struct sharedmemory
    {
        void *data;
        size_t size;
    };

    static void *mapexisting(const char *name, size_t size)
    {
        char objname[256];
        snprintf(objname, sizeof(objname), "/%s.%u", name, (unsigned)getuid());
        int fd = shm_open(objname, O_RDWR, 0);
        if(fd < 0) return nullptr;
        struct stat st;
        void *data = nullptr;
        if(!fstat(fd, &st) && st.st_size >= (off_t)size)
        {
            data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if(data == MAP_FAILED) data = nullptr;
        }
        close(fd);
        return data;
    }

    sharedmemory *opensharedmemory(const char *name, size_t size)
    {
        if(!name || !size) return nullptr;
        void *data = mapexisting(name, size);
        if(!data) return nullptr;
        sharedmemory *m = new sharedmemory;
        m->data = data;
        m->size = size;
        return m;
    }

    void *sharedmemorydata(sharedmemory *m)
    {
        return m ? m->data : nullptr;
    }

    void closesharedmemory(sharedmemory *m)
    {
        if(!m) return;
        munmap(m->data, m->size);
        delete m;
    }
}
