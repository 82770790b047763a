// One check of a reader's header claims, shared by playback, measurement and import.
#include "formats/AudioFileValidation.h"

#include "formats/FileKind.h"

#include "formats/Mpg123Format.h"
#include "formats/SafeFlacFormat.h"
#include "formats/SndfileFormat.h"

#include <cmath>
#include <filesystem>

namespace AudioFileValidation
{
namespace
{
// Compressed formats cannot hold more frames than this per byte of file: a FLAC frame
// of 65535 constant samples still costs about ten bytes, an MP3 frame 1152 samples
// in at least 24 bytes.
constexpr juce::int64 maxFlacFramesPerByte = 8192;
constexpr juce::int64 maxMp3FramesPerByte = 64;

bool isUncompressed (const juce::String& formatName)
{
    return formatName == "WAV file" || formatName == "AIFF file";
}

juce::String checkBitDepth (const juce::AudioFormatReader& reader)
{
    const auto name = reader.getFormatName();
    const auto bits = reader.bitsPerSample;
    const bool ok = [&]
    {
        if (isUncompressed (name))
            return bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 64;
        if (name == "FLAC file")
            return bits >= 4 && bits <= 32;
        if (name == "MP3 file")
            return bits == 32 && reader.usesFloatingPointData;
        return bits >= 8 && bits <= 32;
    }();

    if (ok)
        return {};

    return juce::String (bits) + "-bit " + (reader.usesFloatingPointData ? "float " : "") + "samples are not supported";
}

juce::int64 bytesPerFrame (const juce::AudioFormatReader& reader)
{
    return (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);
}
/** Why no reader took the file, from what its first bytes look like. */
juce::String whyUnreadable (const juce::File& file)
{
    juce::MemoryBlock head;
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return "it cannot be opened: " + in.getStatus().getErrorMessage().toLowerCase();
    in.readIntoMemoryBlock (head, FileKind::headBytes);
    const auto kind = FileKind::describe (head.getData(), head.getSize());

    // One of ours under another family's name: the readers go by the name.
    const auto extension = file.getFileExtension().toLowerCase();
    const struct
    {
        const char* kind;
        const char* extensions;
        const char* rename;
    } families[] = {{"a WAV file", ".wav .bwf .rf64 .w64", ".wav"},
                    {"an AIFF file", ".aif .aiff .aifc", ".aiff"},
                    {"an AIFF-C file", ".aif .aiff .aifc", ".aifc"},
                    {"a FLAC file", ".flac", ".flac"},
                    {"an MP3 file", ".mp3", ".mp3"}};
    for (const auto& f : families)
        if (kind == f.kind && !juce::StringArray::fromTokens (f.extensions, " ", "").contains (extension))
            return kind + " named " + (extension.isEmpty() ? juce::String ("without an extension") : extension) +
                   " (renamed " + f.rename + " it would be read)";

    if (kind == "a WAV file")
    {
        if (const auto data = FileKind::findAudioData (in); data && data->wavFormatTag >= 0)
        {
            const auto tag = data->wavFormatTag;
            if (tag != 0x0001 && tag != 0x0003 && tag != 0xfffe)
                return "a WAV file in " + FileKind::wavEncodingName (tag) + ", an encoding that is not supported";
        }
        return "a damaged WAV file (its header cannot be read)";
    }
    for (const char* ours : {"an AIFF file", "an AIFF-C file", "a FLAC file", "an MP3 file"})
        if (kind == ours)
            return juce::String ("a damaged ") + juce::String (ours).fromFirstOccurrenceOf (" ", false, false) +
                   " (its audio cannot be decoded)";
    for (const char* otherAudio :
         {"an Ogg file", "an M4A file", "an MP4 file", "a WavPack file", "a Monkey's Audio file", "a Core Audio file"})
        if (kind == otherAudio)
            return kind + ", a format that is not supported (WAV, AIFF, FLAC and MP3 are)";
    if (kind.isNotEmpty())
        return kind + ", not audio";
    return "not a WAV, AIFF, FLAC or MP3 file (its contents are not recognised)";
}
} // namespace

void registerFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (SndfileFormat::wav().release(), true);
    formats.registerFormat (SndfileFormat::aiff().release(), false);
    formats.registerFormat (new SafeFlacFormat(), false);
    formats.registerFormat (new Mpg123Format(), false);
}

juce::String checkReaderClaims (const juce::AudioFormatReader& reader, juce::int64 fileSizeInBytes)
{
    if (reader.numChannels < 1)
        return "no channels";

    // Some readers sign-extend a 16-bit count: say "more than" rather than a wrapped number.
    if (reader.numChannels > maxChannels)
        return "more than " + juce::String (maxChannels) + " channels";

    if (auto bits = checkBitDepth (reader); bits.isNotEmpty())
        return bits;

    if (!std::isfinite (reader.sampleRate) || reader.sampleRate < minSampleRate || reader.sampleRate > maxSampleRate)
        return "a sample rate of " + juce::String (reader.sampleRate, 0) + " Hz (1 kHz to 768 kHz are supported)";

    if (reader.lengthInSamples < 0)
        return "a negative length";

    const auto size = juce::jmax<juce::int64> (0, fileSizeInBytes);
    const auto name = reader.getFormatName();
    const auto framesPerByte = name == "FLAC file"  ? maxFlacFramesPerByte
                               : name == "MP3 file" ? maxMp3FramesPerByte
                                                    : juce::int64 (0);

    // Divide rather than multiply: the claimed length may be anything up to 2^63.
    if (framesPerByte > 0 && reader.lengthInSamples / framesPerByte > size)
        return "a length of " + juce::String (reader.lengthInSamples) + " frames that the file cannot hold";

    return {};
}

juce::String checkFileType (const juce::File& file)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const auto status = fs::status (file.getFullPathName().toStdString(), error);

    if (error || !fs::exists (status))
        return "the file does not exist";

    // Opening a pipe waits for a writer, a device may never end: refuse them by type,
    // before anything opens them.
    const auto type = status.type();
    if (type == fs::file_type::regular)
        return {};
    if (type == fs::file_type::directory)
        return "a folder, not a file";
    if (type == fs::file_type::fifo)
        return "a pipe, not a file";
    if (type == fs::file_type::socket)
        return "a socket, not a file";
    if (type == fs::file_type::block || type == fs::file_type::character)
        return "a device, not a file";
    return "not a regular file";
}

OpenedFile open (juce::AudioFormatManager& formats, const juce::File& file)
{
    OpenedFile result;

    if (auto why = checkFileType (file); why.isNotEmpty())
    {
        result.error = why;
        return result;
    }

    const auto size = file.getSize();
    if (size == 0)
    {
        result.error = "the file is empty (0 bytes)";
        return result;
    }
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String openError;

    // As the format manager does, by extension first; but a stream that cannot be opened
    // says why (permissions) instead of passing for a file of the wrong kind.
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (!format->canHandleFile (file))
            continue;

        auto stream = std::make_unique<juce::FileInputStream> (file);
        if (stream->failedToOpen())
        {
            openError = "it cannot be opened: " + stream->getStatus().getErrorMessage().toLowerCase();
            break;
        }
        reader.reset (format->createReaderFor (stream.release(), true));
    }

    if (reader == nullptr)
    {
        result.error = openError.isNotEmpty() ? openError : whyUnreadable (file);
        return result;
    }

    if (auto why = checkReaderClaims (*reader, size); why.isNotEmpty())
    {
        result.error = why;
        return result;
    }

    // JUCE reads frames past the end of a short file as silence: cut the length to
    // what the file can hold, so a lying size neither shows as hours nor plays as them.
    if (isUncompressed (reader->getFormatName()))
    {
        reader->lengthInSamples = juce::jmin (reader->lengthInSamples, size / bytesPerFrame (*reader));

        // A header that claims more audio than follows it: the file was cut short (a copy
        // or a recording that stopped). What is there plays; the row says what is missing.
        juce::FileInputStream in (file);
        if (const auto data = in.openedOk() ? FileKind::findAudioData (in) : std::nullopt;
            data && data->presentBytes < data->claimedBytes && data->claimedBytes < 0xffffffffLL - 8 &&
            bytesPerFrame (*reader) > 0)
            result.claimedFrames = data->claimedBytes / bytesPerFrame (*reader);
    }

    result.reader = std::move (reader);
    return result;
}
} // namespace AudioFileValidation
