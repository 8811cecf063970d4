korvex_sources(COMMON tools.cpp geom.cpp stream.cpp paths.cpp gzstream.cpp zip.cpp
    platform_fs.cpp platform_random.cpp logfile.cpp
    safename.cpp platform_access.cpp platform_shm.cpp wire.cpp)
korvex_sources(CLIENT platform_clipboard.cpp platform_msgbox.cpp)
