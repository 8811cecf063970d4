// The operating system's random source: getrandom(2), or /dev/urandom on
// kernels without it.
#include "platform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace platform
{
    // Reads may come back short or be interrupted; keep asking until full.
    // Returns false when the source is missing or fails.
    static bool fillfrom(ssize_t (*source)(void *, size_t, void *), void *data, void *buf, size_t len)
    {
        unsigned char *p = (unsigned char *)buf;
        while(len > 0)
        {
            ssize_t n = source(p, len, data);
            if(n < 0 && errno == EINTR) continue;
            if(n <= 0) return false;
            p += n;
            len -= size_t(n);
        }
        return true;
    }

    static ssize_t fromgetrandom(void *buf, size_t len, void *) { return getrandom(buf, len, 0); }

    static ssize_t fromdevice(void *buf, size_t len, void *data) { return read(*(int *)data, buf, len); }

    static bool fromurandom(void *buf, size_t len)
    {
        int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if(fd < 0) return false;
        bool ok = fillfrom(fromdevice, &fd, buf, len);
        close(fd);
        return ok;
    }

    bool randombytes(void *buf, size_t len)
    {
        // Old kernels lack the call and sandboxes may forbid it.
        return fillfrom(fromgetrandom, nullptr, buf, len) || fromurandom(buf, len);
    }
}
