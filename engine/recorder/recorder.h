// The movie recorder as the client shell and the script host call it
// (movie.cpp and moviecapture.cpp).
#ifndef KORVEX_RECORDER_H
#define KORVEX_RECORDER_H

namespace recorder
{
    void start(const char *filename, int videofps, int videow, int videoh, bool sound);
    void stop();
    bool isrecording();
    // Frees the capture's GL objects (a graphics reset).
    void cleanup();
    // Before every buffer swap: takes the frame when one is due.
    void capture();
}
// With a name, starts recording to that file at the movie variables' size
// and rate (unless recording already); without one, stops.
void movie(const char *name);

#endif
