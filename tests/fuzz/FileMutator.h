// Deterministic, structure-aware mutation of audio files for the fuzz harness: chunk
// sizes, header fields, picture bytes, truncations, splices.
#pragma once

#include <juce_core/juce_core.h>

#include <random>
#include <vector>

namespace fuzz
{
class FileMutator
{
public:
    explicit FileMutator (juce::uint32 seed) : rng (seed) {}

    /** A mutated copy of the seed file: one to four edits, aimed mostly at the places
        where containers (RIFF, AIFF, FLAC, ID3, MP3 frames) and pictures (PNG, JPEG,
        GIF) keep their sizes and header fields. Same seed, same mutants. */
    juce::MemoryBlock mutate (const juce::MemoryBlock& original);

private:
    size_t below (size_t n) { return n == 0 ? 0 : (size_t) (rng() % n); }
    juce::uint32 interestingValue (size_t fileSize);
    size_t pickStructurePoint (const std::vector<size_t>& points, size_t size);
    void writeValue (juce::MemoryBlock& data, size_t at, juce::uint32 value, int bytes);

    std::mt19937 rng;
};

/** Offsets where a known chunk, block, frame or marker starts. */
std::vector<size_t> findStructurePoints (const juce::MemoryBlock& data);
} // namespace fuzz
