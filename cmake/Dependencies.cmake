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

# MP3 is decoded with libmpg123 on every platform.
pkg_check_modules(PELKA_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
target_link_libraries(pelka_codecs INTERFACE PkgConfig::PELKA_MPG123)

# The WAV and AIFF families are read with libsndfile (its header is in the default
# include path; its pkg-config flags would only add its codecs' folders).
find_path(PELKA_SNDFILE_INCLUDE_DIR sndfile.h REQUIRED)
find_library(PELKA_SNDFILE_LIBRARY sndfile REQUIRED)
target_link_libraries(pelka_codecs INTERFACE ${PELKA_SNDFILE_LIBRARY})

# Embedded cover art is read with TagLib on every platform.
pkg_check_modules(PELKA_TAGLIB REQUIRED IMPORTED_TARGET taglib)
add_library(pelka_taglib INTERFACE)
target_link_libraries(pelka_taglib INTERFACE PkgConfig::PELKA_TAGLIB)
add_library(pelka::taglib ALIAS pelka_taglib)

# Cover pictures are decoded by libraries whose error paths return instead of
# jumping through our code: libpng's simplified API, TurboJPEG and giflib.
pkg_check_modules(PELKA_PICTURES REQUIRED IMPORTED_TARGET libpng libturbojpeg)
find_path(PELKA_GIF_INCLUDE_DIR gif_lib.h REQUIRED)
find_library(PELKA_GIF_LIBRARY gif REQUIRED)
add_library(pelka_pictures INTERFACE)
target_include_directories(pelka_pictures INTERFACE ${PELKA_GIF_INCLUDE_DIR})
target_link_libraries(pelka_pictures INTERFACE PkgConfig::PELKA_PICTURES ${PELKA_GIF_LIBRARY})
add_library(pelka::pictures ALIAS pelka_pictures)

# The saved state is read with expat: made for untrusted XML (no recursion, limits on
# entity expansion), where JUCE's own parser reads past the end of damaged input.
pkg_check_modules(PELKA_EXPAT REQUIRED IMPORTED_TARGET expat)
add_library(pelka_expat INTERFACE)
target_link_libraries(pelka_expat INTERFACE PkgConfig::PELKA_EXPAT)
add_library(pelka::expat ALIAS pelka_expat)

# Loudness (EBU R128 / ITU-R BS.1770) of playlist files.
pkg_check_modules(PELKA_EBUR128 REQUIRED IMPORTED_TARGET libebur128)
add_library(pelka_loudness INTERFACE)
target_link_libraries(pelka_loudness INTERFACE PkgConfig::PELKA_EBUR128)
add_library(pelka::loudness ALIAS pelka_loudness)

# The spectrum's transforms run on FFTW: JUCE's dsp::FFT uses it when told it is linked
# in, and its own fallback takes several times as long for the same transform.
pkg_check_modules(PELKA_FFTW REQUIRED IMPORTED_TARGET fftw3f)
add_library(pelka_fftw INTERFACE)
target_link_libraries(pelka_fftw INTERFACE PkgConfig::PELKA_FFTW)
add_library(pelka::fftw ALIAS pelka_fftw)
