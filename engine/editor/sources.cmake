# The world editor.
korvex_sources(VARIANT octaedit.cpp octaundo.cpp editlight.cpp octaeditents.cpp octaeditentcopy.cpp blendbrush.cpp
    octaundoshare.cpp)
korvex_sources(COMMON octacopy.cpp octaeditreplay.cpp editcost.cpp octacubeedit.cpp octatexedit.cpp octahmap.cpp)
korvex_sources(CLIENT editcursor.cpp editdisplay.cpp editboxes.cpp entdisplay.cpp texpanel.cpp blendpreview.cpp)
# What other folders may include of this one.
korvex_interface(blendbrush.h editor.h entedit.h octaedit.h)
