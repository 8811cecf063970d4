// The positional-audio link, against a shared-memory object made the way
// the voice-chat program makes it.
#include "clienttest.h"
#include "mumble.h"
#include "startup.h"
#include "localplayer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
    // Plays the voice-chat program: makes the object, and reads it back.
    struct MumbleProgram
    {
        // The name ends in the user id, so each user has an object of their own. The client must
        // build the same name to find it.
        std::string name = "/MumbleLink." + std::to_string(getuid());
        int fd = -1;
        size_t size = 0;

        bool make(size_t bytes)
        {
            // O_EXCL makes shm_open fail on an existing object, so one left by an earlier run is
            // removed first. ftruncate then gives the new object its size, filled with zeros.
            shm_unlink(name.c_str());
            fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            size = bytes;
            return fd >= 0 && !ftruncate(fd, bytes);
        }

        MumbleInfo read() const
        {
            MumbleInfo info;
            memset(&info, 0, sizeof(info));
            void *p = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
            if(p == MAP_FAILED) return info;
            // Copies no more than the object holds. With a 64-byte object the rest of the record
            // stays zero, as does the whole record when the mapping fails.
            memcpy(&info, p, min(size, sizeof(info)));
            munmap(p, size);
            return info;
        }

        ~MumbleProgram()
        {
            if(fd >= 0) close(fd);
            shm_unlink(name.c_str());
        }
    };

    struct MumbleLink : ::testing::Test
    {
        dynent body;

        void SetUp() override
        {
            // The link is global, so one still open from an earlier test would write to that
            // test's object.
            closemumble();
            player = &body;
            mumble = 1;
        }
        void TearDown() override
        {
            closemumble();
            player = nullptr;
        }
    };

    std::u16string nameof(const MumbleInfo &info)
    {
        size_t len = 0;
        while(len < 256 && info.name[len]) len++;
        return std::u16string(info.name, len);
    }
}

TEST_F(MumbleLink, WritesThePlayerInMumblesFrame)
{
    MumbleProgram mumbleprogram;
    ASSERT_TRUE(mumbleprogram.make(sizeof(MumbleInfo)));
    initmumble();
    body.o = vec(800, 1600, 80);
    body.yaw = body.pitch = 0;
    updatemumble();

    MumbleInfo info = mumbleprogram.read();
    EXPECT_EQ(info.version, 1);
    EXPECT_EQ(nameof(info), u"Mekelbrand");
    // Positions are divided by 8, the axes are reordered and one is negated: x = -800 / 8, y = the
    // height 80 / 8, z = 1600 / 8.
    EXPECT_FLOAT_EQ(info.pos.x, -100);
    EXPECT_FLOAT_EQ(info.pos.y, 10);
    EXPECT_FLOAT_EQ(info.pos.z, 200);
    EXPECT_NEAR(info.front.x, 0, 1e-6);
    EXPECT_NEAR(info.front.y, 0, 1e-6);
    EXPECT_NEAR(info.front.z, 1, 1e-6);
    EXPECT_NEAR(info.top.x, 0, 1e-6);
    EXPECT_NEAR(info.top.y, 1, 1e-6);
    EXPECT_NEAR(info.top.z, 0, 1e-6);

    // Turning the link off and on again reopens it; time keeps counting.
    int first = info.timestamp;
    clienttest::freshscripts();
    // The object itself stays in place while the link is closed, so reopening finds it again. One
    // update follows, hence a timestamp of exactly one more than before.
    clienttest::eval("CAPI.setvar('mumble', 0) CAPI.setvar('mumble', 1)");
    updatemumble();
    EXPECT_EQ(mumbleprogram.read().timestamp, first + 1);
}

TEST_F(MumbleLink, NothingIsCreatedWhenMumbleIsNotRunning)
{
    MumbleProgram mumbleprogram;
    shm_unlink(mumbleprogram.name.c_str());
    initmumble();
    updatemumble();
    // Without O_CREAT this only looks for the object, so success would mean that the client had
    // made it.
    int fd = shm_open(mumbleprogram.name.c_str(), O_RDONLY, 0);
    EXPECT_LT(fd, 0);
    if(fd >= 0) close(fd);
}

TEST_F(MumbleLink, AnObjectTooSmallForTheRecordIsLeftAlone)
{
    MumbleProgram mumbleprogram;
    ASSERT_TRUE(mumbleprogram.make(64));
    initmumble();
    updatemumble();
    MumbleInfo info = mumbleprogram.read();
    EXPECT_EQ(info.version, 0);
    EXPECT_EQ(info.timestamp, 0);
}

TEST(MumbleFrame, FacingVectorsFollowYawAndPitch)
{
    vec pos, front, top;
    mumbleframe(vec(0, 0, 0), 90, 0, pos, front, top);
    EXPECT_NEAR(front.x, 1, 1e-6);
    EXPECT_NEAR(front.z, 0, 1e-6);
    // Looking straight up turns the front vector to +y and tips the top vector over backwards to
    // -z.
    mumbleframe(vec(0, 0, 0), 0, 90, pos, front, top);
    EXPECT_NEAR(front.y, 1, 1e-6);
    EXPECT_NEAR(top.z, -1, 1e-6);
}
