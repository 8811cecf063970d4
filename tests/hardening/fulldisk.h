// Writes on a full disk, played by a file-size limit (with SIGXFSZ ignored,
// a write beyond the limit fails with EFBIG): the part that fits reaches the
// disk, the rest fails, often only when the last buffer is flushed at the
// close. A writer that replaces a file must then leave the old one.
#ifndef KORVEX_TEST_FULLDISK_H
#define KORVEX_TEST_FULLDISK_H

#include "hardening.h"

#include <csignal>
#include <sys/resource.h>

namespace fulldisk
{
    // Runs write in a child process whose files may grow to limit bytes.
    inline bool underlimit(rlim_t limit, const std::function<void()> &write)
    {
        return childprocess::completes([&] {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl = { limit, limit };
            setrlimit(RLIMIT_FSIZE, &rl);
            write();
        });
    }

    // The complete write, then writes cut at the last byte, halfway, after
    // the first byte and before it: each must leave the previous contents
    // and no temporary file.
    inline void keepsoldfile(const std::string &target, const std::function<void()> &write)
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
            EXPECT_TRUE(underlimit(limit, write));
            EXPECT_EQ(testsupport::readfile(target), OLD);
            EXPECT_FALSE(testsupport::fileexists(target + ".tmp"));
        }
    }
}

#endif
