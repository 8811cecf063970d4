korvex_sources(COMMON tools.cpp geom.cpp stream.cpp paths.cpp gzstream.cpp zip.cpp
    platform_fs.cpp platform_random.cpp)
