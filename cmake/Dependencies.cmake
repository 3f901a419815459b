# Every outside package of the project, found once here and used through imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
add_library(vx::lua ALIAS PkgConfig::LUA51)
find_program(VX_LUAC luac5.1 REQUIRED)
find_program(VX_LUA lua5.1 REQUIRED)

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
add_library(vx::sodium ALIAS PkgConfig::SODIUM)

find_package(Iconv REQUIRED)

# Standalone Asio: headers only.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(vx_asio INTERFACE)
target_include_directories(vx_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(vx_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(vx_asio INTERFACE Threads::Threads)
add_library(vx::asio ALIAS vx_asio)

pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
add_library(vx::curl ALIAS PkgConfig::CURL)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
add_library(vx::pugixml ALIAS PkgConfig::PUGIXML)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
add_library(vx::sqlite ALIAS PkgConfig::SQLITE3)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_image SDL2_ttf)
add_library(vx::sdl2 ALIAS PkgConfig::SDL2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
add_library(vx::fontconfig ALIAS PkgConfig::FONTCONFIG)

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
add_library(vx::gtk ALIAS PkgConfig::GTK3)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo pangocairo gdk-pixbuf-2.0)
add_library(vx::cairo ALIAS PkgConfig::CAIRO)
pkg_check_modules(WEBKIT IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(APPINDICATOR IMPORTED_TARGET ayatana-appindicator3-0.1)
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0)
add_library(vx::gstreamer ALIAS PkgConfig::GSTREAMER)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
add_library(vx::alsa ALIAS PkgConfig::ALSA)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
add_library(vx::x11 ALIAS PkgConfig::X11)
pkg_check_modules(XTST IMPORTED_TARGET xtst)

find_path(HTTPLIB_INCLUDE_DIR httplib.h)
find_package(benchmark QUIET)
find_package(OpenSSL QUIET)
