# Textures, image files, screenshots; the variant slot table (both
# programs), texture and material slots, cube and environment maps.
korvex_sources(COMMON vslot.cpp imageblur.cpp)
korvex_sources(CLIENT texture.cpp imagedata.cpp imageops.cpp texnames.cpp imageprobe.cpp imagedecode.cpp imagefile.cpp
    screenshot.cpp)
korvex_sources(CLIENT bmpdecode.cpp tgadecode.cpp pngdecode.cpp jpegdecode.cpp gifdecode.cpp)
korvex_sources(CLIENT slot.cpp envmap.cpp)
# What other folders may include of this one.
korvex_interface(texture.h vslot.h)
