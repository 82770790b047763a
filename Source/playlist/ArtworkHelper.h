// Looks up the cover picture embedded in an audio file.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "formats/CoverPictureDecoder.h"

/** The first picture embedded in the file, in the file's own order (ID3v2 APIC
    frames of MP3, WAV and AIFF files; PICTURE blocks of FLAC files), decoded by
    CoverPictureDecoder and scaled down to fit maxSide. A null image when there is
    none or when that first picture does not decode; later pictures are not tried.
    Never throws. */
juce::Image getAudioFileArtwork (const juce::File& file, int maxSide = CoverPictureDecoder::thumbnailSide);
