# Third-party libraries, all from Debian packages (tools/dev/install-deps.sh
# installs them). Everything the engine links is gathered in velkora_deps.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(VK_SDL2       REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(VK_LUA        REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(VK_LUASOCKET  REQUIRED IMPORTED_TARGET lua5.1-socket)
pkg_check_modules(VK_ZLIB       REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(VK_PNG        REQUIRED IMPORTED_TARGET libpng16)
pkg_check_modules(VK_JPEG       REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(VK_DEFLATE    REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(VK_VORBIS     REQUIRED IMPORTED_TARGET ogg vorbis vorbisfile)
pkg_check_modules(VK_THEORA     REQUIRED IMPORTED_TARGET theoradec)
pkg_check_modules(VK_FREETYPE   REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(VK_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(VK_CRYPTO     REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(VK_SSL        REQUIRED IMPORTED_TARGET libssl)
pkg_check_modules(VK_FFMPEG     REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)

add_library(velkora_deps INTERFACE)
target_link_libraries(velkora_deps INTERFACE
  PkgConfig::VK_SDL2 PkgConfig::VK_LUA PkgConfig::VK_LUASOCKET PkgConfig::VK_ZLIB
  PkgConfig::VK_PNG PkgConfig::VK_JPEG PkgConfig::VK_DEFLATE PkgConfig::VK_VORBIS PkgConfig::VK_THEORA
  PkgConfig::VK_FREETYPE PkgConfig::VK_FONTCONFIG PkgConfig::VK_CRYPTO PkgConfig::VK_SSL
  Threads::Threads ${CMAKE_DL_LIBS})
# FFmpeg: its headers only. The video player opens the libraries on first use
# (src/video/ffmpeg_library.cpp): linked, their hundred dependencies cost
# every start of the engine.
get_target_property(_ffmpeg_inc PkgConfig::VK_FFMPEG INTERFACE_INCLUDE_DIRECTORIES)
if(_ffmpeg_inc)
  target_include_directories(velkora_deps SYSTEM INTERFACE ${_ffmpeg_inc})
endif()
get_target_property(_ffmpeg_cflags PkgConfig::VK_FFMPEG INTERFACE_COMPILE_OPTIONS)
if(_ffmpeg_cflags)
  target_compile_options(velkora_deps INTERFACE ${_ffmpeg_cflags})
endif()

# Third-party headers never produce warnings in our build.
foreach(tgt PkgConfig::VK_SDL2 PkgConfig::VK_LUA PkgConfig::VK_LUASOCKET PkgConfig::VK_FREETYPE
            PkgConfig::VK_FONTCONFIG)
  get_target_property(_inc ${tgt} INTERFACE_INCLUDE_DIRECTORIES)
  if(_inc)
    set_target_properties(${tgt} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_inc}")
  endif()
endforeach()

if(VELKORA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VELKORA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
