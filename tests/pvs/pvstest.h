// What the visibility tests share: the fixture's clean-up, the script
// command that generates the sets, and the section as the map writer
// writes it, caught in memory.
#ifndef KORVEX_TEST_PVSTEST_H
#define KORVEX_TEST_PVSTEST_H

#include "pvsworld.h"
#include "pvssection.h"
#include "scriptrun.h"
#include "stdoutcapture.h"

#include "localplayer.h"
#include "pvs.h"
#include "pvsview.h"
#include "renderdata.h"
#include "vtxarray.h"

#include <gtest/gtest.h>

namespace pvstest
{
    // A stream over a string: what savepvs writes and loadpvs reads.
    struct memstream : stream
    {
        std::string data;
        // Stays between 0 and data.size(): seek refuses to leave that range, and read and write
        // advance only over bytes that exist.
        size_t at = 0;

        void close() override {}
        bool end() override { return at >= data.size(); }
        long tell() override { return long(at); }
        bool seek(long offset, int whence) override
        {
            // Any whence but SEEK_SET and SEEK_CUR counts from the end. A refused seek leaves the
            // position as it was.
            long to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? long(at) + offset : long(data.size()) + offset;
            if(to < 0 || to > long(data.size())) return false;
            at = size_t(to);
            return true;
        }
        int read(void *buf, int len) override
        {
            // Near the end the read is short: with 10 bytes held and the position at 8, asking for
            // 4 copies 2 and returns 2.
            int n = int(std::min(size_t(len), data.size() - std::min(at, data.size())));
            memcpy(buf, data.data() + at, n);
            at += n;
            return n;
        }
        int write(const void *buf, int len) override
        {
            // Overwrites what lies under the position and grows the string for the rest: with 10
            // bytes held and the position at 8, writing 4 replaces the last 2 and leaves 12.
            data.replace(at, std::min(size_t(len), data.size() - at), (const char *)buf, len);
            at += len;
            return len;
        }
    };

    inline std::string savedsection()
    {
        memstream m;
        savepvs(&m);
        return m.data;
    }

    inline int worldsizeof(const pvsworld::fixture &f) { return 1 << f.scale; }

    struct pvsfixture : ::testing::Test
    {
        testsupport::tempdir home;
        // Google Test runs TearDown even after a failed ASSERT in SetUp, so these need usable
        // values before the real ones are read.
        int oldthreads = 1, oldleaf = 64;
        dynent cam;
        dynent *oldcamera = nullptr;

        void SetUp() override
        {
            sethomedir(home.path.c_str());
            // The script engine outlives a single test, as TearDown leaves it running, so only the
            // first test that finds none creates it.
            if(!lua::engine.hashandle()) capturestdout([] { lua::engine.create(); });
            ASSERT_TRUE(lua::engine.hashandle());
            oldthreads = pvsthreads();
            oldleaf = var::get("pvsleafsize")->curv.i;
            oldcamera = camera1;
        }

        void TearDown() override
        {
            setvar("pvsthreads", oldthreads);
            setvar("pvsleafsize", oldleaf);
            // placecamera points camera1 at a member of this fixture, which is destroyed after the
            // test.
            camera1 = oldcamera;
            capturestdout([] { clearpvs(); });
            setviewcell(vec(0, 0, 0));
            clearvas(worldroot);
            testworld::makeworld(10, F_SOLID);
        }

        static int pvsthreads() { return var::get("pvsthreads")->curv.i; }
        static void setvar(const char *name, int v) { var::get(name)->set(v, true, true); }

        // The sets made by the script command with this many threads; what
        // it printed.
        static std::string generate(int threads, const std::string &arg = "32")
        {
            // The argument is pasted in as script text, so an empty string calls genpvs with no
            // argument. The thread count stays set until the next call or TearDown.
            setvar("pvsthreads", threads);
            return scriptrun::output("CAPI.genpvs(" + arg + ")");
        }

        // The section generated for the fixture, parsed.
        static pvssection::section parsed(const pvsworld::fixture &f, const std::string &bytes)
        {
            pvssection::section s;
            std::string why;
            // The record count comes from the engine's current sets, so parse the bytes before
            // generating or clearing again. A failed parse is reported, yet the partly filled
            // section is still returned.
            EXPECT_TRUE(pvssection::parse(bytes, size_t(getnumviewcells()), f.scale, s, why)) << f.name << ": " << why;
            EXPECT_EQ(s.size, bytes.size()) << f.name << ": bytes after the tree";
            return s;
        }

        void placecamera(const vec &o)
        {
            cam.o = o;
            camera1 = &cam;
        }
    };

    inline pvssection::ibox ibox(const pvsworld::box &b, int inset = 0)
    {
        pvssection::ibox r;
        loopk(3)
        {
            // A positive inset shrinks the box on both sides: 0 to 64 with inset 2 becomes 2 to
            // 62.
            r.lo[k] = b.lo[k] + inset;
            r.hi[k] = b.hi[k] - inset;
        }
        return r;
    }
}

#endif
