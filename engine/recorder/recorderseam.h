// The movie recorder as the client shell and the script host call it.
// Delivered by the recorder; until it exists, recorderstub.cpp, where
// nothing ever records.
#ifndef KORVEX_RECORDERSEAM_H
#define KORVEX_RECORDERSEAM_H

namespace recorder
{
    void stop();
    void cleanup();
    void capture();
}
void movie(const char *name);

#endif
