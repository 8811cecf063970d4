// The ENet channels the network hosts open: channel 0 carries positions,
// channel 1 everything else; channel 2 is open but unused.
#ifndef KORVEX_CHANNELS_H
#define KORVEX_CHANNELS_H

enum { CHAN_POSITIONS = 0, CHAN_MESSAGES = 1, CHAN_FILES = 2, NUMCHANNELS = 3 };

#endif
