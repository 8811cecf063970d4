// Helpers shared by the tests: scratch folders, small files, and running the
// real programs.
#ifndef KORVEX_TESTSUPPORT_H
#define KORVEX_TESTSUPPORT_H

#include <string>
#include <vector>

namespace testsupport
{
    // A fresh folder under the system's temporary directory, removed with
    // everything in it when the object goes away.
    struct tempdir
    {
        std::string path;
        tempdir();
        ~tempdir();
        std::string file(const std::string &name) const { return path + "/" + name; }
    };

    void writefile(const std::string &path, const std::string &contents);
    std::string readfile(const std::string &path);
    bool fileexists(const std::string &path);

    struct runresult
    {
        int status = -1;      // exit status, or -1 when the program did not exit normally
        std::string output;   // standard output and standard error together
    };

    // Runs a program with arguments (no shell), waits at most timeout seconds.
    runresult run(const std::vector<std::string> &argv, int timeout = 60, const std::string &cwd = "");

    // Runs a shell command line; for tests that call outside tools (gzip, zip...).
    runresult shell(const std::string &command, int timeout = 60);

    // A lock held by one test program on this machine at a time, across
    // build trees (ctest's resource locks hold within one run only): for
    // tests that use the default server port. Waits for it; let go when the
    // object goes away.
    struct machinelock
    {
        int fd = -1;
        explicit machinelock(const std::string &name);
        ~machinelock();
        machinelock(const machinelock &) = delete;
        machinelock &operator=(const machinelock &) = delete;
    };

    // A program left running (standard output and error into output), for
    // tests that act on it while it runs. Killed when the object goes away.
    struct running
    {
        int pid = -1, fd = -1;
        std::string output;

        running(const std::vector<std::string> &argv, const std::string &cwd = "");
        ~running();
        running(const running &) = delete;
        running &operator=(const running &) = delete;

        // Reads output until it holds text count times; false after
        // timeout seconds.
        bool waitfor(const std::string &text, int timeout = 30, int count = 1);
        // Reads what output there is now, without waiting: a program whose
        // output is not read stops when its pipe is full.
        void pump();
        // Waits for the program to end; its exit status, -1 when it did not
        // exit normally (killed after timeout seconds).
        int wait(int timeout = 30);
        // Sends the signal, then waits as wait does.
        int stop(int signal, int timeout = 30);
    };
}

#endif
