// Position records in both directions of the wire, and the latency rules
// for deciding whether a position datum needs sending.
#include "network_system.h"
#include "cube.h"
#include "game.h"
#include "gamecodes.h"
#include "netclient.h"
#include "packetbuf.h"

namespace NetworkSystem
{
    namespace PositionUpdater
    {
        // Bit order matches the order in which writerecord writes the fields and
        // generateFrom(ucharbuf) reads them. Both ends of the wire depend on these values, so
        // moving a bit means changing sender and receiver together.
        enum
        {
            HAS_POSITION = 1 << 0, HAS_YAW = 1 << 1, HAS_PITCH = 1 << 2, HAS_ROLL = 1 << 3,
            HAS_VELOCITY = 1 << 4, HAS_FALLING = 1 << 5, HAS_MISC = 1 << 6, HAS_MAPDATA = 1 << 7
        };

        // Every field starts as present, so a record filled from a body is a whole one;
        // generateFrom(fpsent) clears hasFalling alone, when there is no fall to send.
        QuantizedInfo::QuantizedInfo()
            : clientNumber(-1), hasPosition(true), position(0, 0, 0), hasYaw(true), hasPitch(true), hasRoll(true),
              yaw(0), pitch(0), roll(0), hasVelocity(true), velocity(0, 0, 0), hasFalling(true), falling(0, 0, 0),
              hasMisc(true), misc(0), hasMapDefinedPositionData(true), mapDefinedPositionData(0)
        {
        }

        // The cast to uchar wraps modulo 256, so a yaw in 0 to 360 fits as well: 270 gives 450 *
        // 256 / 360 = 320, kept as 64, which decodes to -90, the same direction. A step is about
        // 1.4 degrees and the fraction is cut off.
        uchar encodeangle(float degrees) { return uchar(int((degrees + 180) * 256 / 360)); }
        float decodeangle(uchar code) { return code * 360.0f / 256 - 180; }

        // Into [lo, lo + 360], kept in the body.
        static float wrapangle(float a, float lo)
        {
            // fmodf of an infinity or NaN yields NaN, which encodeangle would then convert to int
            // with undefined result. The replacement is 0 for the ranges from -180, and lo for
            // yaw.
            if(!std::isfinite(a)) return lo < 0 ? 0 : lo;
            a = fmodf(a - lo, 360.0f);
            // fmodf keeps the sign of its first argument: with lo -180, an angle of -190 leaves
            // -10, becomes 350 here and returns as 170.
            if(a < 0) a += 360;
            return a + lo;
        }

        static ivec truncated(const vec &v) { return ivec(int(v.x), int(v.y), int(v.z)); }

        static int sixteenths(float v)
        {
            // Far outside every world, and NaN, become 0 rather than undefined.
            if(!(fabsf(v) < float(INT_MAX / 16))) return 0;
            // Truncates towards zero: 10.99 becomes 175, which the receiver divides back to
            // 10.9375.
            return int(v * 16);
        }

        static ivec clampedvec(const vec &v)
        {
            // The limit is applied before the conversion to int, since converting a float outside
            // the range of int is undefined. Velocity and falling keep whole units, so 0.9 is sent
            // as 0.
            const float lim = float(INT_MAX / 2);
            return truncated(vec(std::isfinite(v.x) ? clamp(v.x, -lim, lim) : 0,
                                 std::isfinite(v.y) ? clamp(v.y, -lim, lim) : 0,
                                 std::isfinite(v.z) ? clamp(v.z, -lim, lim) : 0));
        }

        // Changes the body as well as the record: its yaw, pitch and roll are replaced by their
        // wrapped values before being encoded.
        void QuantizedInfo::generateFrom(fpsent *d)
        {
            clientNumber = d->clientnum;
            position = ivec(sixteenths(d->o.x), sixteenths(d->o.y), sixteenths(d->o.z));
            d->yaw = wrapangle(d->yaw, 0);
            yaw = encodeangle(d->yaw);
            d->pitch = wrapangle(d->pitch, -180);
            pitch = encodeangle(d->pitch);
            d->roll = wrapangle(d->roll, -180);
            roll = encodeangle(d->roll);
            velocity = clampedvec(d->vel);
            falling = clampedvec(d->falling);
            // Tested after truncation, so a fall of less than one unit on each axis counts as
            // none. Leaving the field out loses nothing, because the reader takes its absence as
            // zero.
            hasFalling = !falling.iszero();
            // The state machine never produces more; a body that claims it
            // is sent as falling rather than with bits that mean otherwise.
            int physstate = d->physstate < 8 ? d->physstate : PHYS_FALL;
            // Bits 0 to 2 hold the physstate, bit 3 the parity of lifesequence, bits 4 and 5 move
            // + 1, bits 6 and 7 strafe + 1. Physstate 4, lifesequence 3, move 1 and strafe -1 give
            // 4 + 8 + 32 + 0 = 44.
            misc = uchar(physstate | ((d->lifesequence & 1) << 3) | ((clamp(int(d->move), -1, 1) + 1) << 4) |
                         ((clamp(int(d->strafe), -1, 1) + 1) << 6));
            mapDefinedPositionData = d->mapDefinedPositionData;
        }

        static ivec getivec(ucharbuf &p, bool isunsigned)
        {
            ivec v;
            // One read per turn fixes the order x, y, z; as arguments of one constructor call the
            // reads could be evaluated in any order.
            loopk(3) v[k] = isunsigned ? getuint(p) : getint(p);
            return v;
        }

        // The reads must follow writerecord step for step, since the record carries no lengths and
        // one field skipped or misread shifts all that come after it. A field whose flag is off
        // keeps the value this object already had, apart from falling.
        void QuantizedInfo::generateFrom(ucharbuf &p)
        {
            clientNumber = getint(p);
            int flags = p.get();
            hasPosition = (flags & HAS_POSITION) != 0;
            hasYaw = (flags & HAS_YAW) != 0;
            hasPitch = (flags & HAS_PITCH) != 0;
            hasRoll = (flags & HAS_ROLL) != 0;
            hasVelocity = (flags & HAS_VELOCITY) != 0;
            hasFalling = (flags & HAS_FALLING) != 0;
            hasMisc = (flags & HAS_MISC) != 0;
            hasMapDefinedPositionData = (flags & HAS_MAPDATA) != 0;
            if(hasPosition) position = getivec(p, true);
            if(hasYaw) yaw = p.get();
            if(hasPitch) pitch = p.get();
            if(hasRoll) roll = p.get();
            if(hasVelocity) velocity = getivec(p, false);
            // Absent falling means not falling, so it is cleared rather than left at an earlier
            // value.
            falling = hasFalling ? getivec(p, false) : ivec(0, 0, 0);
            if(hasMisc) misc = p.get();
            if(hasMapDefinedPositionData) mapDefinedPositionData = uint(getuint(p));
        }

        static int flagbyte(const QuantizedInfo &q)
        {
            return (q.hasPosition ? HAS_POSITION : 0) | (q.hasYaw ? HAS_YAW : 0) | (q.hasPitch ? HAS_PITCH : 0) |
                   (q.hasRoll ? HAS_ROLL : 0) | (q.hasVelocity ? HAS_VELOCITY : 0) | (q.hasFalling ? HAS_FALLING : 0) |
                   (q.hasMisc ? HAS_MISC : 0) | (q.hasMapDefinedPositionData ? HAS_MAPDATA : 0);
        }

        // One writer for both kinds of buffer.
        template<class B> static void writerecord(const QuantizedInfo &q, B &out)
        {
            // The code goes out first, but generateFrom(ucharbuf) starts at the client number:
            // whoever dispatches on the code has consumed it by then.
            putint(out, N_POS);
            putint(out, q.clientNumber);
            out.put(uchar(flagbyte(q)));
            // Position uses the unsigned coding and velocity and falling the signed one; each must
            // match the isunsigned argument getivec gets for that field.
            if(q.hasPosition) loopk(3) putuint(out, q.position[k]);
            if(q.hasYaw) out.put(q.yaw);
            if(q.hasPitch) out.put(q.pitch);
            if(q.hasRoll) out.put(q.roll);
            if(q.hasVelocity) loopk(3) putint(out, q.velocity[k]);
            if(q.hasFalling) loopk(3) putint(out, q.falling[k]);
            if(q.hasMisc) out.put(q.misc);
            if(q.hasMapDefinedPositionData) putuint(out, int(q.mapDefinedPositionData));
        }

        void QuantizedInfo::applyToBuffer(ucharbuf &q) const { writerecord(*this, q); }
        void QuantizedInfo::applyToBuffer(vector<uchar> &q) const { writerecord(*this, q); }

        void send(fpsent *d, bool reliable)
        {
            packetbuf q(100, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
            QuantizedInfo info;
            info.generateFrom(d);
            info.applyToBuffer(q);
            sendclientpacket(q.finalize(), CHAN_POSITIONS, d->clientnum);
        }

        // The wanted latency slides from receiveLatency to the cap as a value stays unchanged for
        // two seconds, so steady values are sent less and less often. With latency 50 the cap is
        // min(500, 333) = 333; after 1000 ms the result is 0.5 * 333 + 0.5 * 50, cut to 191.
        int calcDesiredLatency(int sinceChanged, int receiveLatency)
        {
            float a = min(sinceChanged / 2000.0f, 1.0f);
            int cap = min(10 * receiveLatency, 333);
            return int(a * cap + (1 - a) * receiveLatency);
        }

        bool positionDatumDecider(bool sameValue, int sinceSend, int receiveLatencyRaw, int receiveLatencySafe, int sinceChanged)
        {
            // A sinceSend of -1 forces a send whatever the value, as does a changed value; the
            // latency rule concerns repeats alone.
            if(sinceSend == -1 || !sameValue) return true;
            // With both latencies 50 and a value unchanged for 2000 ms, the wanted latency is 333,
            // so the repeat goes out once 283 ms have passed since the last send.
            return sinceSend + receiveLatencySafe >= calcDesiredLatency(sinceChanged, receiveLatencyRaw);
        }
    }
}
