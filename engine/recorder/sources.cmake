# The movie recorder: capture, the encoder thread and the sound it takes
# from the mixer, the AVI writer and the frame conversions (the client).
korvex_sources(CLIENT movie.cpp moviecapture.cpp moviemessages.cpp movieavi.cpp movieyuv.cpp)
# What other folders may include of this one.
korvex_interface(recorder.h)
