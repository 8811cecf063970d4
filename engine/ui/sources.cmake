# Bitmap fonts and text; the user-interface widgets (cmake/seams.cmake
# chooses).
korvex_sources(CLIENT rendertext.cpp)
korvex_seam_sources(ui STANDIN VARIANT uistub.cpp)
# What other folders may include of this one.
korvex_interface(rendertext.h uiseam.h)
