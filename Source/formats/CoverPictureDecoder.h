// Decodes an embedded cover picture (PNG, JPEG or GIF) into a small thumbnail through
// decoders whose error paths are safe, never trusting the picture's own size claims.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace CoverPictureDecoder
{
/** Pictures whose header claims more pixels than this are refused before any allocation. */
constexpr juce::int64 maxPixels = 16 * 1024 * 1024;

/** PNG and GIF decode at full size first: their pixels may take at most this much
    (a 3000 x 3000 cover with alpha takes 36 MB). JPEG decodes already scaled down. */
constexpr juce::int64 maxDecodedBytes = 48 * 1024 * 1024;

/** The side the playlist's thumbnails are kept at: twice the row's 36 px box, for HiDPI. */
constexpr int thumbnailSide = 72;

/** The picture in the bytes, scaled down (never up) to fit maxSide × maxSide with its
    aspect kept; a null image when the bytes are not a PNG, JPEG or GIF that decodes,
    or claim more than maxPixels. The first frame of an animated GIF. Never throws. */
juce::Image decode (const void* data, size_t numBytes, int maxSide = thumbnailSide);
} // namespace CoverPictureDecoder
