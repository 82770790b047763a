// Opens audio files for every part of the product through one check of what the
// file's header claims, so damaged or hostile files are refused in one place.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace AudioFileValidation
{
constexpr unsigned int maxChannels = 64;
constexpr double minSampleRate = 1000.0;
constexpr double maxSampleRate = 768000.0;

/** Registers the formats the product reads: the WAV and AIFF families (through
    SndfileFormat), FLAC (through SafeFlacFormat) and MP3 (through Mpg123Format). */
void registerFormats (juce::AudioFormatManager& formats);

/** Why a reader's claims cannot be trusted, or an empty string when they can: a channel
    count from 1 to maxChannels, a bit depth the format allows, a rate from 1 kHz to
    768 kHz and a length that fits the file's size. */
juce::String checkReaderClaims (const juce::AudioFormatReader& reader, juce::int64 fileSizeInBytes);

/** What a reader claims about its stream. Some decoders (FLAC) re-read their header
    while seeking in a damaged file, so a reader's claims are checked again after use. */
struct Claims
{
    double sampleRate = 0.0;
    unsigned int numChannels = 0, bitsPerSample = 0;
    bool usesFloatingPointData = false;

    static Claims of (const juce::AudioFormatReader& reader)
    {
        return {reader.sampleRate, reader.numChannels, reader.bitsPerSample, reader.usesFloatingPointData};
    }
    bool operator== (const Claims&) const = default;
};

/** An opened file: a reader whose claims passed the check, or the reason it was refused. */
struct OpenedFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String error;
    /** A WAV or AIFF file cut short: the frames its header claims (the reader plays
        those present); -1 when it holds what it claims. */
    juce::int64 claimedFrames = -1;
};

/** Why the path cannot be opened safely as a file (missing, a folder, a pipe, device
    or socket, whose opening may block or whose reading may never end), or an empty
    string for a regular file. Looks at the type only: nothing is opened. */
juce::String checkFileType (const juce::File& file);

/** Opens the file with the given formats and checks the reader. A PCM file whose data
    chunk claims more frames than the file holds (a recording cut short) is opened with
    its length cut to what is there. Anything but a regular file is refused before it
    is opened; a file that cannot be opened says why. */
OpenedFile open (juce::AudioFormatManager& formats, const juce::File& file);
} // namespace AudioFileValidation
