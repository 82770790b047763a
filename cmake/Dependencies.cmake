# JUCE from Debian's juce-modules-source; its bundled codecs are stripped, so the
# system's FLAC and Ogg Vorbis libraries are linked instead.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)

if(NOT APPLE)
    pkg_check_modules(PELKA_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg zlib)
    add_library(pelka_codecs INTERFACE)
    target_link_libraries(pelka_codecs INTERFACE PkgConfig::PELKA_CODECS)
else()
    add_library(pelka_codecs INTERFACE)
endif()
add_library(pelka::codecs ALIAS pelka_codecs)

# Embedded cover art is read with TagLib on every platform.
pkg_check_modules(PELKA_TAGLIB REQUIRED IMPORTED_TARGET taglib)
add_library(pelka_taglib INTERFACE)
target_link_libraries(pelka_taglib INTERFACE PkgConfig::PELKA_TAGLIB)
add_library(pelka::taglib ALIAS pelka_taglib)
