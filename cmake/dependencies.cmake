# The system libraries both programs link against, from Debian's -dev packages.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL REQUIRED IMPORTED_TARGET sdl)
pkg_check_modules(SDL_IMAGE REQUIRED IMPORTED_TARGET SDL_image)
# Truecolour PNG files with a colour key are read through libpng itself.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(SDL_MIXER REQUIRED IMPORTED_TARGET SDL_mixer)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
# The client reads the desktop clipboard through the X server of its window.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
find_package(ZLIB REQUIRED)
set(OpenGL_GL_PREFERENCE LEGACY)
find_package(OpenGL REQUIRED)
find_package(Threads REQUIRED)

add_library(korvex_deps_common INTERFACE)
target_link_libraries(korvex_deps_common INTERFACE
    PkgConfig::SDL PkgConfig::LUA PkgConfig::ENET ZLIB::ZLIB OpenGL::GL Threads::Threads)

add_library(korvex_deps_client INTERFACE)
target_link_libraries(korvex_deps_client INTERFACE
    korvex_deps_common PkgConfig::SDL_IMAGE PkgConfig::PNG PkgConfig::SDL_MIXER PkgConfig::X11)

add_library(korvex_deps_server INTERFACE)
target_link_libraries(korvex_deps_server INTERFACE korvex_deps_common)
