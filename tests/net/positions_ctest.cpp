// Position records: the quantisation of a body, its byte layout read by the
// tests' own decoder, and the application to another body with smoothing.
#include "rawpeer.h"
#include "game.h"
#include "network_system.h"

#include <gtest/gtest.h>

using NetworkSystem::PositionUpdater::QuantizedInfo;
using rawnet::reader;

namespace
{
    // The sending half of a round trip: the body is quantised and written out, including the
    // leading message code.
    std::vector<uint8_t> recordof(fpsent &d)
    {
        QuantizedInfo q;
        q.generateFrom(&d);
        vector<uchar> out;
        q.applyToBuffer(out);
        return std::vector<uint8_t>(out.getbuf(), out.getbuf() + out.length());
    }

    // The receiving half. generateFrom expects the buffer just after the message code, so the 4 is
    // read first. A record must be used up exactly: reading past its end or leaving bytes over
    // fails the calling test.
    QuantizedInfo readback(const std::vector<uint8_t> &bytes)
    {
        ucharbuf p(const_cast<uint8_t *>(bytes.data()), bytes.size());
        EXPECT_EQ(getint(p), 4);
        QuantizedInfo q;
        q.generateFrom(p);
        EXPECT_FALSE(p.overread());
        EXPECT_EQ(p.remaining(), 0);
        return q;
    }

    struct Positions : ::testing::Test
    {
        fpsent d, other;
        int savedmove = game::smoothmove, saveddist = game::smoothdist;

        void SetUp() override
        {
            d.clientnum = 2;
            other.clientnum = 2;
            // Not zero, so that a smoothing start time equal to lastmillis can be told from 0,
            // which means no smoothing.
            lastmillis = 1000;
        }
        void TearDown() override
        {
            game::smoothmove = savedmove;
            game::smoothdist = saveddist;
        }
    };
}

TEST_F(Positions, TheRecordHasTheLayoutOfTheStream)
{
    d.o = vec(100.03f, 0, 5);
    d.yaw = 0;
    d.pitch = -90;
    d.roll = 0;
    d.vel = vec(3.7f, -2.2f, 0);
    d.physstate = PHYS_FLOOR;
    d.lifesequence = 1;
    d.move = 1;
    d.strafe = -1;
    d.mapDefinedPositionData = 300;
    std::vector<uint8_t> bytes = recordof(d);
    reader r(bytes);
    EXPECT_EQ(r.i(), 4);
    EXPECT_EQ(r.i(), 2);
    // Everything but falling, which is zero.
    EXPECT_EQ(r.byte(), 0xFF & ~(1 << 5));
    // Positions are stored in sixteenths and cut off: 100.03 * 16 = 1600.48 gives 1600, and 5 * 16
    // gives 80.
    EXPECT_EQ(r.u(), 1600);
    EXPECT_EQ(r.u(), 0);
    EXPECT_EQ(r.u(), 80);
    // Angles take one byte in steps of 360 / 256 degrees with 128 as zero. The pitch of -90 is 64
    // steps down, so 128 - 64 = 64, while yaw and roll stay at 128.
    EXPECT_EQ(r.byte(), 128);
    EXPECT_EQ(r.byte(), 64);
    EXPECT_EQ(r.byte(), 128);
    // Velocities are cut towards zero: 3.7 becomes 3 and -2.2 becomes -2, not -3.
    EXPECT_EQ(r.i(), 3);
    EXPECT_EQ(r.i(), -2);
    EXPECT_EQ(r.i(), 0);
    // physstate | life bit << 3 | (move + 1) << 4 | (strafe + 1) << 6
    EXPECT_EQ(r.byte(), PHYS_FLOOR | 1 << 3 | 2 << 4 | 0 << 6);
    // 300 does not fit in one byte; a field cut to eight bits would read 44.
    EXPECT_EQ(r.u(), 300);
    EXPECT_TRUE(r.done());
    EXPECT_FALSE(r.overread);
}

TEST_F(Positions, AnglesTakeTheirStepsAndComeBack)
{
    // A yaw of 359 is 255 whole steps; 255 + 128 = 383 wraps to 127 in a byte. Read back, that is
    // one step below zero, -1.40625, which becomes 358.59375. A yaw therefore returns between 0
    // and 360, so -90 comes back as 270, while the pitch keeps its sign.
    struct { float yaw, pitch; int yawcode, pitchcode; float yawback, pitchback; } cases[] =
    {
        { 0, 0, 128, 128, 0, 0 },
        { 359, -90, 127, 64, 358.59375f, -90 },
        { -90, 45, 64, 160, 270, 45 },
    };
    // Applied at once, not smoothed over the next frames.
    game::smoothmove = 0;
    for(auto &c : cases)
    {
        d.yaw = c.yaw;
        d.pitch = c.pitch;
        QuantizedInfo q = readback(recordof(d));
        EXPECT_EQ(q.yaw, c.yawcode) << c.yaw;
        EXPECT_EQ(q.pitch, c.pitchcode) << c.pitch;
        // A record of another life would be ignored, and the angles below would then be the old
        // ones.
        other.lifesequence = d.lifesequence;
        q.applyToEntity(&other);
        EXPECT_FLOAT_EQ(other.yaw, c.yawback) << c.yaw;
        EXPECT_FLOAT_EQ(other.pitch, c.pitchback) << c.pitch;
    }
}

TEST_F(Positions, ARecordWithoutFallingReadsAsNone)
{
    d.falling = vec(0, 0, 0);
    std::vector<uint8_t> bytes = recordof(d);
    // The code 4 and the client number 2 take one byte each, so the flags are at index 2.
    EXPECT_FALSE(bytes[2] & (1 << 5));
    QuantizedInfo q = readback(bytes);
    EXPECT_FALSE(q.hasFalling);
    // The record carries no falling vector, so the reader has to supply the zero itself.
    EXPECT_TRUE(q.falling.iszero());
    d.falling = vec(0, 0, -7.5f);
    q = readback(recordof(d));
    EXPECT_TRUE(q.hasFalling);
    EXPECT_EQ(q.falling, ivec(0, 0, -7));
}

// The record carries one life bit, 1 here, against 0 in the body it is applied to. The mismatch
// drops the whole update, so a late packet cannot move a respawned player.
TEST_F(Positions, AnUpdateOfAnEarlierLifeChangesNothing)
{
    d.o = vec(64, 64, 64);
    d.lifesequence = 1;
    other.o = vec(8, 8, 8);
    other.lifesequence = 0;
    readback(recordof(d)).applyToEntity(&other);
    EXPECT_EQ(other.o, vec(8, 8, 8));
}

TEST_F(Positions, NearMovesAreSmoothedAndFarOnesApplyAtOnce)
{
    game::smoothmove = 75;
    game::smoothdist = 32;
    other.o = vec(100, 100, 100);
    other.smoothmillis = 0;
    d.o = vec(110, 100, 100);
    readback(recordof(d)).applyToEntity(&other);
    // The body stays and is moved towards the new place over the frames.
    EXPECT_EQ(other.o, vec(100, 100, 100));
    EXPECT_EQ(other.newpos, vec(110, 100, 100));
    // deltapos is the old place minus the new one, 100 - 110 = -10: the offset still to be worn
    // away.
    EXPECT_EQ(other.deltapos, vec(-10, 0, 0));
    EXPECT_EQ(other.smoothmillis, lastmillis);

    // Now the move is 40, beyond the limit of 32, where the first was 10. The smoothing started
    // above is still on, so the final check also shows that a far move cancels it.
    other.o = vec(100, 100, 100);
    d.o = vec(140, 100, 100);
    readback(recordof(d)).applyToEntity(&other);
    EXPECT_EQ(other.o, vec(140, 100, 100));
    EXPECT_EQ(other.smoothmillis, 0);
}

TEST_F(Positions, AHostileBodyStillMakesAReadableRecord)
{
    d.o = vec(NAN, 1e30f, -1e30f);
    d.yaw = INFINITY;
    d.pitch = NAN;
    d.vel = vec(1e30f, NAN, -INFINITY);
    d.physstate = 9;
    QuantizedInfo q = readback(recordof(d));
    EXPECT_LT(q.misc & 7, 8);
    // Coordinates that are NaN or far out of range all become 0 instead of being held at the
    // nearest limit. readback has already checked that the record keeps its length.
    EXPECT_EQ(q.position, ivec(0, 0, 0));
}

TEST(PositionLatency, TheWantedLatencyGrowsOverTwoSeconds)
{
    using namespace NetworkSystem::PositionUpdater;
    EXPECT_EQ(calcDesiredLatency(0, 20), 20);
    // Halfway through the two seconds, the wanted latency has risen by 90 from its start of 20.
    EXPECT_EQ(calcDesiredLatency(1000, 20), 110);
    EXPECT_EQ(calcDesiredLatency(5000, 50), 333);
    // A second argument of -1, or a first argument of false, is accepted at once. Otherwise the
    // wanted 20 has to be reached: 10 with 0 falls short, 15 with 5 just gets there.
    EXPECT_TRUE(positionDatumDecider(true, -1, 20, 0, 0));
    EXPECT_TRUE(positionDatumDecider(false, 10, 20, 0, 0));
    EXPECT_FALSE(positionDatumDecider(true, 10, 20, 0, 0));
    EXPECT_TRUE(positionDatumDecider(true, 15, 20, 5, 0));
}
