// libsndfile behind juce::AudioFormatReader, through virtual I/O on JUCE's stream.
#include "formats/SndfileFormat.h"

#include "formats/InterleavedSamples.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int chunkFrames = 2048;
// The validation refuses more channels (and says so): never size a buffer from a larger claim.
constexpr int maxChannels = 64;

bool startsWith (const char* bytes, const char* magic)
{
    return std::memcmp (bytes, magic, std::strlen (magic)) == 0;
}

/** Only files that start like the family's own reach libsndfile: it would otherwise
    guess among its other formats (and decoders) by content. */
bool looksLikeFamily (juce::InputStream& in, bool wav)
{
    char head[16] = {};
    const auto start = in.getPosition();
    const bool whole = in.read (head, (int) sizeof (head)) == (int) sizeof (head);
    in.setPosition (start);
    if (!whole)
        return false;

    if (!wav)
        return startsWith (head, "FORM") && (startsWith (head + 8, "AIFF") || startsWith (head + 8, "AIFC"));

    static const unsigned char wave64[] = {0x72, 0x69, 0x66, 0x66, 0x2e, 0x91, 0xcf, 0x11,
                                           0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00};
    return ((startsWith (head, "RIFF") || startsWith (head, "RIFX") || startsWith (head, "RF64") ||
             startsWith (head, "BW64")) &&
            startsWith (head + 8, "WAVE")) ||
           std::memcmp (head, wave64, sizeof (wave64)) == 0;
}

bool isFamilyContainer (int format, bool wav)
{
    const auto major = format & SF_FORMAT_TYPEMASK;
    if (!wav)
        return major == SF_FORMAT_AIFF;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 || major == SF_FORMAT_W64;
}

/** The encodings read, with their depth: plain PCM, floats and the telephone laws. */
int bitDepthOf (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    case SF_FORMAT_DOUBLE:
        return 64;
    default:
        return 0;
    }
}

class SndfileReader : public juce::AudioFormatReader
{
public:
    SndfileReader (juce::InputStream* in, const juce::String& name) : juce::AudioFormatReader (in, name)
    {
        io.get_filelen = [] (void* self) -> sf_count_t { return stream (self).getTotalLength(); };
        io.seek = seekBytes;
        io.read = [] (void* buffer, sf_count_t bytes, void* self) -> sf_count_t
        {
            // JUCE streams take an int count: never ask for more than fits.
            const auto wanted = (int) std::clamp<sf_count_t> (bytes, 0, 1 << 30);
            return (sf_count_t) std::max (0, stream (self).read (buffer, wanted));
        };
        io.write = [] (const void*, sf_count_t, void*) -> sf_count_t { return 0; };
        io.tell = [] (void* self) -> sf_count_t { return stream (self).getPosition(); };

        SF_INFO info{};
        file = sf_open_virtual (&io, SFM_READ, &info, this);
        if (file == nullptr)
            return;

        const auto bits = bitDepthOf (info.format);
        if (info.channels < 1 || info.samplerate <= 0 || info.frames < 0 || bits == 0)
        {
            sf_close (file);
            file = nullptr;
            return;
        }

        format = info.format;
        sampleRate = info.samplerate;
        numChannels = (unsigned int) info.channels;
        bitsPerSample = (unsigned int) bits;
        // Every encoding is delivered as floats scaled to +-1; float files keep their values.
        usesFloatingPointData = true;
        lengthInSamples = info.frames;
        sf_command (file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        ok = true;
        // A wider claim is refused by the validation, which reads nothing.
        if (info.channels <= maxChannels)
            scratch.resize ((size_t) chunkFrames * (size_t) info.channels);
    }

    ~SndfileReader() override { close(); }

    /** Lets go of the file; the reader then reads silence. */
    void close()
    {
        if (file != nullptr)
            sf_close (file);
        file = nullptr;
        ok = false;
    }

    bool isOpen() const { return ok; }
    int getSndfileFormat() const { return format; }

    bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples) override
    {
        const int channels = (int) numChannels;

        if (ok && start != position)
            position = sf_seek (file, (sf_count_t) start, SEEK_SET) == (sf_count_t) start ? start : -1;

        while (ok && !scratch.empty() && numSamples > 0 && position == start)
        {
            const auto got = (int) sf_readf_float (file, scratch.data(), std::min (numSamples, chunkFrames));
            if (got <= 0)
                break;

            InterleavedSamples::spread (scratch.data(), channels, got, dest, numDest, destOffset);

            start += got;
            position += got;
            destOffset += got;
            numSamples -= got;
        }

        // Whatever the file does not hold is silence.
        InterleavedSamples::silence (dest, numDest, destOffset, numSamples);

        return true;
    }

private:
    static juce::InputStream& stream (void* self) { return *static_cast<SndfileReader*> (self)->input; }

    static sf_count_t seekBytes (sf_count_t offset, int whence, void* self)
    {
        auto& in = stream (self);
        const juce::int64 base = whence == SEEK_CUR ? in.getPosition() : whence == SEEK_END ? in.getTotalLength() : 0;
        // Offsets come from the file's own fields: a sum that would overflow is a failed seek.
        juce::int64 target = 0;
        if (__builtin_add_overflow (base, (juce::int64) offset, &target) || target < 0 || !in.setPosition (target))
            return -1;
        return in.getPosition();
    }

    SF_VIRTUAL_IO io{};
    SNDFILE* file = nullptr;
    int format = 0;
    bool ok = false;
    juce::int64 position = 0; // the next frame sf_readf_float delivers
    std::vector<float> scratch;
};
} // namespace

SndfileFormat::SndfileFormat (Family f, const juce::String& name, const juce::StringArray& extensions) :
    juce::AudioFormat (name, extensions), family (f)
{
}

std::unique_ptr<SndfileFormat> SndfileFormat::wav()
{
    return std::unique_ptr<SndfileFormat> (
        new SndfileFormat (Family::wav, "WAV file", juce::StringArray (".wav", ".bwf", ".rf64", ".w64")));
}

std::unique_ptr<SndfileFormat> SndfileFormat::aiff()
{
    return std::unique_ptr<SndfileFormat> (
        new SndfileFormat (Family::aiff, "AIFF file", juce::StringArray (".aif", ".aiff", ".aifc")));
}

juce::AudioFormatReader* SndfileFormat::createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails)
{
    const bool wav = family == Family::wav;

    if (in != nullptr && looksLikeFamily (*in, wav))
    {
        auto reader = std::make_unique<SndfileReader> (in, getFormatName());
        if (reader->isOpen() && isFamilyContainer (reader->getSndfileFormat(), wav))
            return reader.release();
        reader->close();
        reader->input = nullptr; // handled below
    }

    if (deleteStreamIfOpeningFails)
        delete in;
    return nullptr;
}
