# Sound and music through SDL_mixer, and the positional-audio link.
korvex_sources(CLIENT sound.cpp music.cpp mumble.cpp)
# What other folders may include of this one.
korvex_interface(mumble.h sound.h)
