# The client shell: start-up, the window, the main loop and its clock, input
# and binds, the console, the quit path. The frame clock is both programs'.
korvex_sources(VARIANT frameclock.cpp)
korvex_sources(CLIENT console.cpp binds.cpp)
korvex_sources(CLIENT startup.cpp video.cpp screendraw.cpp clock.cpp fpshistory.cpp mainloop.cpp
    input.cpp commandline.cpp quit.cpp consoledraw.cpp)
# What other folders may include of this one.
korvex_interface(binds.h console.h frame.h input.h quit.h screendraw.h startup.h video.h)
