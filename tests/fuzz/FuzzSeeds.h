// Small, valid seed files for the fuzz harness: WAV (16-bit, 24-bit, float), AIFF,
// FLAC and MP3, each bare and with a PNG, JPEG and GIF cover.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace fuzz
{
struct Seed
{
    juce::String name;      // e.g. "wav16-png"
    juce::String extension; // with the dot
    juce::MemoryBlock bytes;
};

/** Writes the seeds in a scratch folder and returns their bytes. Needs `lame` for MP3. */
std::vector<Seed> makeSeeds (const juce::File& scratchFolder);

/** A small picture of a coloured square in each format: PNG, JPEG and GIF. */
juce::MemoryBlock makePng (int width, int height);
juce::MemoryBlock makeJpeg (int width, int height);
juce::MemoryBlock makeGif (int width, int height, bool interlaced = false);

/** Embeds a picture in the file as its first cover (ID3v2 APIC, or a FLAC PICTURE block). */
bool embedPicture (const juce::File& audioFile, const juce::MemoryBlock& picture, const juce::String& mimeType);
} // namespace fuzz
