// Counts of the GL state calls the program makes, taken at the link (every
// entry point below is wrapped by the linker) and at the engine's table of
// extension entry points, so that what is counted is what reached the
// driver, whatever the code that made the call believes it has cached.
#ifndef KORVEX_TEST_GLCOUNT_H
#define KORVEX_TEST_GLCOUNT_H

#include <map>
#include <string>

namespace glcount
{
    // Starts counting from zero (the extension entry points are wrapped on
    // the first call).
    void start();
    // Calls since start: all of them, or those of one entry point.
    int total();
    int calls(const std::string &name);
    const std::map<std::string, int> &all();
    // A readable list for failure messages.
    std::string describe();
}

#endif
