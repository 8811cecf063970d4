// What the send operations of the messages share: the log line of each send
// and the channel that messages travel on.
#ifndef KORVEX_MESSAGE_SENDING_H
#define KORVEX_MESSAGE_SENDING_H

#include "messages.h"
#include "netseam.h"

namespace MessageSystem
{
    enum { MESSAGE_CHANNEL = 1 };

    template<class T> static void logsending()
    {
        logger::log(logger::DEBUG, "Sending a message of type %s (%d)\r\n", T::NAME, T::CODE);
    }
}

#endif
