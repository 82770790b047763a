// What a file's first bytes say it is, and how much audio a WAV or AIFF header claims
// against what the file holds: for telling the user why a file cannot be read, or that
// it was cut short. Reads a bounded head of the file; every size is checked first.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace FileKind
{
/** At most this many bytes from the start are looked at. */
constexpr int headBytes = 64 * 1024;
/** At most this many chunks are walked to find the audio data. */
constexpr int maxChunks = 1024;

/** What the bytes look like, with an article: "a PNG picture", "an Ogg file", "text",
    "a WAV file"; empty when they are not recognised. */
juce::String describe (const void* head, size_t numBytes);

/** The audio data of a RIFF/WAVE or FORM/AIFF(C) file: where it starts, how many bytes
    its header claims and how many the file holds, and the WAV encoding's format tag
    (from its fmt chunk; -1 for AIFF or when there is none before the data). */
struct AudioData
{
    juce::int64 claimedBytes = 0, presentBytes = 0;
    int wavFormatTag = -1;
};
std::optional<AudioData> findAudioData (juce::InputStream& in);

/** The name of a WAV encoding, e.g. "IMA ADPCM" for 0x11; "format 0xNNNN" when unknown. */
juce::String wavEncodingName (int formatTag);
} // namespace FileKind
