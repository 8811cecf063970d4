/*
 * Gives tests temporary folders, whole-file reads and writes, a lock between processes, and child
 * programs whose output is collected through a pipe. run() starts a program and returns when it
 * has ended, while a running object leaves it going and reads its output whenever one of its
 * methods is called. Both start it through the same fork and exec, and both read without blocking
 * so that their time limits hold.
 */
#include "testsupport.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <ctime>

namespace testsupport
{
    tempdir::tempdir()
    {
        const char *base = getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/korvex-test-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
        // terminating zero.
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if(!mkdtemp(buf.data())) abort();
        path = buf.data();
    }

    tempdir::~tempdir()
    {
        std::string cmd = "rm -rf '" + path + "'";
        if(system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path.c_str());
    }

    void writefile(const std::string &path, const std::string &contents)
    {
        std::ofstream out(path, std::ios::binary);
        out << contents;
    }

    std::string readfile(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    bool fileexists(const std::string &path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }

    // Collects the child's output until it exits (not until the pipe closes:
    // a program may leave a child of its own holding the pipe).
    static runresult waitfor(pid_t pid, int fd, int timeout)
    {
        runresult r;
        // Without O_NONBLOCK the read in drain would wait for more output once the pipe is empty,
        // and the deadline would not be checked.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        time_t deadline = time(nullptr) + timeout;
        int status = 0;
        auto drain = [&]() {
            char buf[4096];
            ssize_t n;
            while((n = read(fd, buf, sizeof(buf))) > 0) r.output.append(buf, n);
        };
        for(;;)
        {
            struct pollfd p = { fd, POLLIN, 0 };
            poll(&p, 1, 20);
            drain();
            if(waitpid(pid, &status, WNOHANG) == pid) break;
            // The clock counts whole seconds and must pass the deadline, so a timeout of 60 ends
            // the program after 60 to 61 seconds.
            if(time(nullptr) > deadline)
            {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                r.output += "\n[test: program killed after timeout]\n";
                break;
            }
        }
        // Picks up what the program wrote between the last drain and its exit.
        drain();
        close(fd);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

    // Starts the program with its standard output and error into a pipe;
    // the pipe's reading end goes to readfd. -1 when it cannot start.
    static pid_t start(const std::vector<std::string> &argv, const std::string &cwd, int &readfd)
    {
        int fds[2];
        if(pipe(fds) != 0) return -1;
        pid_t pid = fork();
        if(pid == 0)
        {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            // A folder or program that cannot be used shows up as exit status 127, not as a failed
            // start, because the fork has already succeeded. _exit leaves the stdio buffers copied
            // from the parent unflushed, so their text is not printed twice.
            if(!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
            std::vector<char *> args;
            for(const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        // The parent must give up its writing end, or the pipe would not report its end after the
        // child has closed its own.
        close(fds[1]);
        if(pid < 0)
        {
            close(fds[0]);
            return -1;
        }
        readfd = fds[0];
        return pid;
    }

    runresult run(const std::vector<std::string> &argv, int timeout, const std::string &cwd)
    {
        int fd = -1;
        pid_t pid = start(argv, cwd, fd);
        if(pid < 0) return runresult();
        return waitfor(pid, fd, timeout);
    }

    runresult shell(const std::string &command, int timeout)
    {
        return run({"/bin/sh", "-c", command}, timeout);
    }
}

namespace testsupport
{
    machinelock::machinelock(const std::string &name)
    {
        // The lock belongs to the open file, so O_CLOEXEC keeps programs started by the test from
        // holding it after this object is gone. The file itself stays: if it were removed, two
        // programs could each lock a different file of the same name.
        fd = open(("/tmp/korvex-" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if(fd >= 0) while(flock(fd, LOCK_EX) < 0 && errno == EINTR) {}
    }

    machinelock::~machinelock()
    {
        if(fd >= 0) close(fd);
    }

    running::running(const std::vector<std::string> &argv, const std::string &cwd)
    {
        pid = start(argv, cwd, fd);
        if(pid > 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }

    running::~running()
    {
        if(pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if(fd >= 0) close(fd);
    }

    static void drain(int fd, std::string &output)
    {
        char buf[4096];
        ssize_t n;
        while((n = read(fd, buf, sizeof(buf))) > 0) output.append(buf, n);
    }

    static int occurrences(const std::string &output, const std::string &text)
    {
        int n = 0;
        // Matches do not overlap: "aa" is found twice in "aaaa". The text must not be empty,
        // because the search moves on by its length.
        for(size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size())) n++;
        return n;
    }

    void running::pump()
    {
        if(fd >= 0) drain(fd, output);
    }

    bool running::waitfor(const std::string &text, int timeout, int count)
    {
        time_t deadline = time(nullptr) + timeout;
        // Counts over all output since the start, so text printed before this call counts too. To
        // wait for a second occurrence, ask for a count of 2.
        while(occurrences(output, text) < count)
        {
            if(time(nullptr) > deadline || fd < 0) return false;
            struct pollfd p = { fd, POLLIN, 0 };
            poll(&p, 1, 20);
            drain(fd, output);
        }
        return true;
    }

    int running::wait(int timeout)
    {
        if(pid <= 0) return -1;
        time_t deadline = time(nullptr) + timeout;
        int status = 0;
        while(waitpid(pid, &status, WNOHANG) != pid)
        {
            if(time(nullptr) > deadline)
            {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            struct pollfd p = { fd, POLLIN, 0 };
            poll(&p, 1, 20);
            // Reading goes on during the wait, since a program blocked on a full pipe would not
            // reach its exit.
            drain(fd, output);
        }
        drain(fd, output);
        // The process is reaped and its number may be given to another one, so the destructor and
        // stop() must not signal it again.
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int running::stop(int signal, int timeout)
    {
        // Also guards the kill below: a pid of -1 would send the signal to every process this user
        // may signal.
        if(pid <= 0) return -1;
        kill(pid, signal);
        return wait(timeout);
    }
}
