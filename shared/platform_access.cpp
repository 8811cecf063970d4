// Whether the program may use a directory for its own files.
#include "platform.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
    bool writabledirectory(const char *path)
    {
        char buf[PATH_MAX];
        const char *native = nativepath(path, buf, sizeof(buf));
        if(!native || !native[0]) return false;
        struct stat st;
        if(stat(native, &st) || !S_ISDIR(st.st_mode)) return false;
        return !access(native, R_OK | W_OK | X_OK);
    }
}
