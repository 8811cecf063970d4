// The part every harness shares: the seed writer's flag, the quiet output
// and the home directory of its own.
#include "harness.h"

#include "cube.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzzharness
{
    // Empty until setup() has made the directory, which is how setup() and cleanup() tell whether
    // there is one. It ends in a slash, so file names are appended to it directly.
    static std::string home;

    static int removeentry(const char *path, const struct stat *, int, struct FTW *)
    {
        return remove(path);
    }

    void cleanup()
    {
        // FTW_DEPTH visits what a folder holds before the folder itself, since remove() takes a
        // directory only when it is empty. FTW_PHYS keeps the walk from following symbolic links
        // out of the home.
        if(!home.empty()) nftw(home.c_str(), removeentry, 16, FTW_DEPTH | FTW_PHYS);
    }

    const std::string &setup()
    {
        if(!home.empty()) return home;
        if(!freopen("/dev/null", "w", stdout)) fault("cannot send standard output to /dev/null");
        // An array, not a pointer to a literal: mkdtemp writes the name it chose over the X's.
        char dir[] = "/tmp/korvex-fuzz-XXXXXX";
        if(!mkdtemp(dir)) fault("cannot make a home directory");
        home = std::string(dir) + "/";
        atexit(cleanup);
        if(!sethomedir(home.c_str())) fault("cannot use the home directory");
        logger::current_level = logger::OFF;
        return home;
    }

    static bool makefolders(const std::string &file)
    {
        // Makes each folder that has a slash after it: "/tmp/a/b.lua" gives "/tmp", then "/tmp/a".
        // The search starts at 1 so that the leading slash yields no empty name.
        for(size_t sep = file.find('/', 1); sep != std::string::npos; sep = file.find('/', sep + 1))
        {
            std::string dir = file.substr(0, sep);
            if(mkdir(dir.c_str(), 0755) < 0 && errno != EEXIST) return false;
        }
        return true;
    }

    bool writehomefile(const std::string &name, const std::string &bytes)
    {
        std::string file = setup() + name;
        if(!makefolders(file)) return false;
        FILE *f = fopen(file.c_str(), "wb");
        if(!f) return false;
        // Buffered bytes may fail to reach the file only when it is closed, so success needs both
        // the full count and a clean fclose.
        bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return fclose(f) == 0 && ok;
    }

    std::string readhomefile(const std::string &name)
    {
        std::string bytes;
        FILE *f = fopen((setup() + name).c_str(), "rb");
        // A file that cannot be opened reads as an empty one.
        if(!f) return bytes;
        char buf[4096];
        for(size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) bytes.append(buf, n);
        fclose(f);
        return bytes;
    }

    void fault(const char *what)
    {
        fprintf(stderr, "fuzz harness: %s\n", what);
        abort();
    }

    // NAME_fuzz -write_seeds=DIR: the seeds go to DIR, one file each; the
// program ends there, without freeing what the engine made.
    static int writeseedsto(const char *dir)
    {
        std::vector<seed> seeds;
        writeseeds(seeds);
        // The added slash makes the last folder of the path too.
        if(!makefolders(std::string(dir) + "/"))
        {
            fprintf(stderr, "cannot make %s\n", dir);
            return 1;
        }
        for(const seed &s : seeds)
        {
            std::string file = std::string(dir) + "/" + s.name;
            FILE *f = fopen(file.c_str(), "wb");
            if(!f || fwrite(s.bytes.data(), 1, s.bytes.size(), f) != s.bytes.size() || fclose(f))
            {
                fprintf(stderr, "cannot write %s\n", file.c_str());
                return 1;
            }
        }
        fprintf(stderr, "%d seeds written to %s\n", int(seeds.size()), dir);
        return 0;
    }
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static const char flag[] = "-write_seeds=";
    for(int i = 1; i < *argc; i++)
        if(!strncmp((*argv)[i], flag, sizeof(flag) - 1))
        {
            int status = fuzzharness::writeseedsto((*argv)[i] + sizeof(flag) - 1);
            // _exit runs no atexit handlers and flushes no streams, so both are done by hand
            // first.
            fflush(nullptr);
            fuzzharness::cleanup();
            _exit(status);
        }
    return 0;
}
