// Writes on a full disk, played by a file-size limit (with SIGXFSZ ignored,
// a write beyond the limit fails with EFBIG): the part that fits reaches the
// disk, the rest fails, often only when the last buffer is flushed at the
// close. A writer that replaces a file must then leave the old one, and say
// on the console that it failed.
#ifndef KORVEX_TEST_FULLDISK_H
#define KORVEX_TEST_FULLDISK_H

#include "hardening.h"

#include <csignal>
#include <sys/resource.h>

namespace fulldisk
{
    // Runs write in a child process whose files may grow to limit bytes;
    // what it prints goes to printed, through a pipe (which no file-size
    // limit cuts).
    inline bool underlimit(rlim_t limit, const std::function<void()> &write, std::string *printed = nullptr)
    {
        int out[2];
        if(pipe(out)) return false;
        bool done = childprocess::completes([&] {
            close(out[0]);
            dup2(out[1], 1);
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl = { limit, limit };
            setrlimit(RLIMIT_FSIZE, &rl);
            write();
            fflush(stdout);
        });
        close(out[1]);
        char buf[4096];
        for(ssize_t n; (n = read(out[0], buf, sizeof(buf))) > 0;) if(printed) printed->append(buf, n);
        close(out[0]);
        return done;
    }

    // The complete write, then writes cut at the last byte, halfway, after
    // the first byte and before it: each must leave the previous contents
    // and no temporary file, and print complaint.
    inline void keepsoldfile(const std::string &target, const std::function<void()> &write, const std::string &complaint)
    {
        const std::string OLD = "-- the previous contents, which must survive\n";
        testsupport::writefile(target, OLD);
        ASSERT_TRUE(underlimit(RLIM_INFINITY, write));
        std::string complete = testsupport::readfile(target);
        ASSERT_NE(complete, OLD) << target << " was not written at all";
        ASSERT_GT(complete.size(), 1u);
        for(rlim_t limit : { rlim_t(complete.size() - 1), rlim_t(complete.size() / 2), rlim_t(1), rlim_t(0) })
        {
            SCOPED_TRACE("file-size limit " + std::to_string(limit) + " of " + std::to_string(complete.size()));
            testsupport::writefile(target, OLD);
            std::string printed;
            EXPECT_TRUE(underlimit(limit, write, &printed));
            EXPECT_EQ(testsupport::readfile(target), OLD);
            EXPECT_FALSE(testsupport::fileexists(target + ".tmp"));
            EXPECT_NE(printed.find(complaint), std::string::npos) << "the failure goes unsaid: " << printed;
        }
    }
}

#endif
