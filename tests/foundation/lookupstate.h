// Scratch state for tests of the file lookup: the home and package
// directories and the working directory are put back as they were.
#ifndef KORVEX_TEST_LOOKUPSTATE_H
#define KORVEX_TEST_LOOKUPSTATE_H

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "cube.h"

// The engine's form of a system path: backslash separators.
inline std::string enginepath(std::string p)
{
    for(char &c : p) if(c == '/') c = '\\';
    return p;
}

struct lookupstate
{
    string savedhome;
    int savedpackages;

    lookupstate() : savedpackages(packagedirs.length())
    {
        copystring(savedhome, homedir);
        homedir[0] = '\0';
    }
    ~lookupstate()
    {
        copystring(homedir, savedhome);
        while(packagedirs.length() > savedpackages) delete[] packagedirs.pop();
    }
};

// Runs the test with a folder of its own as the working directory.
struct workingdir
{
    std::string saved;

    explicit workingdir(const std::string &dir)
    {
        char buf[4096];
        if(getcwd(buf, sizeof(buf))) saved = buf;
        if(chdir(dir.c_str())) abort();
    }
    ~workingdir() { if(!saved.empty() && chdir(saved.c_str())) abort(); }
};

#endif
