// The few operating-system services the engine needs beyond the C library,
// behind one small interface. Paths handed in use the engine's own
// backslash separators; they are turned into the system's separator here, at
// the system call, and nowhere else.
#ifndef KORVEX_PLATFORM_H
#define KORVEX_PLATFORM_H

#include <cstddef>
#include <cstdio>

namespace platform
{
    // Copies an engine path into buf with the system's separators.
    const char *nativepath(const char *path, char *buf, size_t len);

    FILE *openfile(const char *path, const char *mode);
    bool exists(const char *path);          // a file or a directory
    bool isdirectory(const char *path);
    bool makedirectory(const char *path);   // one level; false when it exists already
    bool removefile(const char *path);
    bool renamefile(const char *from, const char *to); // replaces an existing target
    // A second name for an existing file (a hard link); false where the file
    // system has none or the name is taken.
    bool linkfile(const char *from, const char *to);
    // The time of the last change, in seconds, and the nanoseconds within
    // that second where the file system keeps them (else 0).
    bool modificationtime(const char *path, long long &seconds, long *nanoseconds = nullptr);

    // Calls found(name, isdir, data) for each entry of dir except "." and "..".
    // False when dir cannot be listed.
    typedef void (*direntryfun)(const char *name, bool isdir, void *data);
    bool listdirectory(const char *dir, direntryfun found, void *data);

    // The user's documents folder: the XDG documents folder, else ~/Documents.
    // Written without a trailing separator; false when it cannot be found.
    bool documentsfolder(char *buf, size_t len);

    // Whether the stream is a terminal (not a file or a pipe).
    bool isterminal(FILE *f);

    // Asks the system to run this process at a higher priority (a
    // dedicated server); false when it may not.
    bool raisepriority();

    // Holds the allocator to a fixed number of heaps for all threads; called
    // first in a program's main, before any thread starts.
    void boundheaps();

    // The processor time the calling thread has spent, in microseconds (0
    // where the system does not tell): what a piece of work cost, whatever
    // else the machine ran meanwhile.
    long long threadmicros();

    // Gives the memory freed since back to the system, where the allocator
    // keeps freed blocks for reuse (as it does those of worker threads).
    void releasefreedmemory();

    // Fills buf from the operating system's random source.
    bool randombytes(void *buf, size_t len);

    // Whether the directory exists and this program may list, read and
    // write files in it.
    bool writabledirectory(const char *path);

    // Clipboard text (client only): the desktop's clipboard when the window
    // can reach it, else the text last set here. A new heap copy the caller
    // frees with delete[], or null when there is no text.
    char *clipboardtext();
    void setclipboardtext(const char *text);

    // Tells the user about an unrecoverable error and waits briefly for an
    // acknowledgement (client only): always on standard error, and in the
    // window's caption and picture when a window is open.
    void messagebox(const char *caption, const char *text);

    // Shared memory made by another program under a name as given on the
    // platform the data tree comes from ("MumbleLink"); this layer maps it to
    // the local convention. Never created here: opening fails when the
    // object does not exist or is smaller than size. Null on failure.
    struct sharedmemory;
    sharedmemory *opensharedmemory(const char *name, size_t size);
    void *sharedmemorydata(sharedmemory *m);
    void closesharedmemory(sharedmemory *m);
}

#endif
