// Position records as the relay sends them, read from their byte layout: the
// code, the client number, the flags of the parts present and the parts.
#ifndef KORVEX_TEST_SERVERRELAY_RECORDS_H
#define KORVEX_TEST_SERVERRELAY_RECORDS_H

#include "rawpeer.h"

#include <vector>

namespace records
{
    // The client numbers of the records of every packet, in order; false
    // in complete when a packet holds anything but whole records.
    std::vector<int> positions(const std::vector<rawnet::packet> &packets, bool *complete = nullptr);
}

#endif
