# Bitmap fonts and text; the widget tree and its widgets, the text editors;
# the rest of the user interface not built yet (cmake/seams.cmake chooses).
korvex_sources(CLIENT rendertext.cpp)
korvex_sources(CLIENT uiref.cpp uitree.cpp uilayout.cpp uicontrols.cpp textedit.cpp uidisplay.cpp uifield.cpp
    uivars.cpp uiqueue.cpp)
korvex_seam_sources(ui STANDIN VARIANT uistub.cpp)
# What other folders may include of this one.
korvex_interface(rendertext.h textedit.h uiseam.h)
