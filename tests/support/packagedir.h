// A package directory added to the file lookup for as long as the object
// lives: tests that read fixtures from a tree of their own take it off the
// list again, so that nothing of it is left when the program ends.
#ifndef KORVEX_TEST_PACKAGEDIR_H
#define KORVEX_TEST_PACKAGEDIR_H

#include "cube.h"

struct packagedir
{
    const char *dir;

    explicit packagedir(const char *path) : dir(addpackagedir(path)) {}
    ~packagedir()
    {
        if(!dir) return;
        packagedirs.removeobj((char *)dir);
        delete[] dir;
    }
    packagedir(const packagedir &) = delete;
    packagedir &operator=(const packagedir &) = delete;
};

#endif
