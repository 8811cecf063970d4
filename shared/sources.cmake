korvex_sources(COMMON tools.cpp geom.cpp stream.cpp paths.cpp gzstream.cpp zip.cpp
    platform_fs.cpp platform_random.cpp logfile.cpp
    safename.cpp platform_access.cpp platform_shm.cpp platform_process.cpp wire.cpp registrations.cpp replacefile.cpp backups.cpp gzblocks.cpp crc.cpp workers.cpp)
korvex_sources(CLIENT platform_clipboard.cpp platform_msgbox.cpp)
# Stop signals, for both programs' main loops.
korvex_sources(COMMON stoprequest.cpp)
# The console fronts; each program has its own conoutfv.
korvex_sources(COMMON conoutf.cpp)
# What other folders may include of this one.
korvex_interface(backups.h crc.h cube.h ents.h geom.h gzblocks.h iengine.h logfile.h packetbuf.h platform.h
    registrations.h replacefile.h safename.h stoprequest.h stream.h tools.h wire.h workers.h zip.h)
