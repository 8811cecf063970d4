// What the recorder's main-thread capture (moviecapture.cpp) and its
// queues and threads (movie.cpp) share: a captured frame's buffer.
#ifndef KORVEX_MOVIE_H
#define KORVEX_MOVIE_H

#include "cube.h"

namespace recorder
{
    struct videobuffer
    {
        uchar *video;
        uint w, h, bpp, frame;  // frame: the movie frame it holds, all ones when free
        int format;             // VID_RGB, VID_YUV or VID_YUV420
    };

    // Reads the window into the buffer for a movie of w x h, converting
    // and scaling it on the graphics card where it can.
    void readbuffer(videobuffer &m, uint frame, uint w, uint h);
    // Finds the movie shaders, so that they are loaded before the first
    // capture.
    void findmovieshaders();
    // The recording indicator over the picture (not part of the movie).
    void drawindicator(double bytes, float quality);
}

#endif
