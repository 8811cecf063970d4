// Position records: a moving entity's state in quantised form, as it
// travels on channel 0 (N_POS), read from and written to the game stream
// and applied to a body with smoothing on the receiving side.
#ifndef KORVEX_NETWORK_SYSTEM_H
#define KORVEX_NETWORK_SYSTEM_H

#include "cube.h"

struct fpsent;

namespace NetworkSystem
{
    namespace PositionUpdater
    {
        struct QuantizedInfo
        {
            int clientNumber;
            bool hasPosition;
            ivec position;                  // sixteenths of a unit
            bool hasYaw, hasPitch, hasRoll;
            uchar yaw, pitch, roll;         // 256 steps a turn
            bool hasVelocity;
            ivec velocity;
            bool hasFalling;
            ivec falling;
            bool hasMisc;
            uchar misc;                     // physstate, life bit, move + 1, strafe + 1
            bool hasMapDefinedPositionData;
            uint mapDefinedPositionData;

            QuantizedInfo();

            void generateFrom(fpsent *d);
            // Reads a record whose N_POS code has been read already.
            void generateFrom(ucharbuf &p);
            void applyToBuffer(ucharbuf &q) const;
            void applyToBuffer(vector<uchar> &q) const;
            // With d null, to the body of clientNumber.
            void applyToEntity(fpsent *d = nullptr);
            int getLifeSequence() const { return (misc >> 3) & 1; }
        };

        // The body's whole record, sent on channel 0 on behalf of its client.
        void send(fpsent *d, bool reliable);

        int calcDesiredLatency(int sinceChanged, int receiveLatency);
        bool positionDatumDecider(bool sameValue, int sinceSend, int receiveLatencyRaw, int receiveLatencySafe, int sinceChanged);

        // An angle's byte and back, 256 steps a turn from -180.
        uchar encodeangle(float degrees);
        float decodeangle(uchar code);
    }
}

#endif
