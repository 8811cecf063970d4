// The outbox: a transport of the send tap that keeps every send while
// recording is on, so that tests can read the bytes each message sends. It
// takes the sends of any test program that uses it, from the start.
#ifndef KORVEX_TEST_OUTBOX_H
#define KORVEX_TEST_OUTBOX_H

#include "sendtap.h"

namespace sendtap
{
    // One send: the client number (-1 for a message queued to the server),
    // the channel, the reliability and the bytes, the code first.
    struct sent
    {
        int cn, chan;
        bool reliable;
        vector<uchar> data;
    };

    extern bool recording;
    extern int numclients;           // what getnumclients answers while recording
    extern vector<sent *> outbox;
    void clear();
}

#endif
