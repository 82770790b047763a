// Finds the first cover picture's tag data in an audio file by walking its chunks,
// blocks and frames with every count and size checked against caps first, so the tag
// library that decodes it only ever sees one small, bounded piece of the file.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace TagLocator
{
/** A cover picture's tag data larger than this is not read. */
constexpr juce::int64 maxPictureBytes = 16 * 1024 * 1024;
/** At most this many ID3v2 frames, FLAC metadata blocks or RIFF/AIFF chunks are walked. */
constexpr int maxEntries = 4096;

struct Found
{
    enum class Kind
    {
        id3v2Tag,   // an ID3v2 tag holding just the picture's frame (never compressed or encrypted)
        flacPicture // the body of a FLAC PICTURE block
    };

    Kind kind = Kind::id3v2Tag;
    juce::MemoryBlock bytes;
};

/** The size of an ID3v2 tag at the start of the stream, header and footer included;
    0 when there is none. The stream's position is left where it was. */
juce::int64 leadingId3v2Bytes (juce::InputStream& in);

/** The first picture of the file, in its own order: ID3v2 APIC frames of MP3, WAV and
    AIFF files, PICTURE blocks of FLAC files (then an ID3v2 tag in front of its stream).
    Nothing when there is none within the caps, or the structure around it is damaged.
    Pictures in compressed or encrypted frames are skipped, not inflated. */
std::optional<Found> findFirstPicture (juce::InputStream& in, const juce::String& extension);
} // namespace TagLocator
