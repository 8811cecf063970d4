// The recorder's threads (the encoder, the mixer's audio thread) say
// nothing themselves: they post their messages here, and the main thread
// puts them on the console.
#ifndef KORVEX_MOVIEMESSAGES_H
#define KORVEX_MOVIEMESSAGES_H

// Any thread.
void postmoviemessage(int type, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// The main thread: every message posted so far, in order.
void flushmoviemessages();

#endif
