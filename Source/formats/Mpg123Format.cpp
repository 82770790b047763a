// libmpg123 behind juce::AudioFormatReader: float output, one format for the whole stream.
#include "formats/Mpg123Format.h"

#include "formats/InterleavedSamples.h"
#include "formats/TagLocator.h"

#include <mpg123.h>

#include <vector>

namespace
{
constexpr int chunkFrames = 4096;
// A damaged stream can make the decoder return without audio: give up after this many calls.
constexpr int maxUnproductiveCalls = 64;

// Frames of bit reservoir a seek decodes before its target (511 bytes back, at 8 kbit/s).
constexpr long seekPreFrames = 20;

// Files up to this size without an encoder's Info tag have their frames counted when opened.
constexpr juce::int64 maxBytesToCount = 64 << 20;

class Mpg123Reader : public juce::AudioFormatReader
{
public:
    explicit Mpg123Reader (juce::InputStream* in) : juce::AudioFormatReader (in, "MP3 file")
    {
        int error = MPG123_OK;
        handle = mpg123_new (nullptr, &error);
        if (handle == nullptr)
            return;

        mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT, 0.0);
        // A seek decodes this many frames before its target first: at low bit rates a
        // frame's data can start that far back in the bit reservoir (511 bytes), and the
        // default of 2 then plays a seek's first frame differently.
        mpg123_param (handle, MPG123_PREFRAMES, seekPreFrames, 0.0);
        mpg123_format_none (handle);
        const long* rates = nullptr;
        size_t numRates = 0;
        mpg123_rates (&rates, &numRates);
        for (size_t i = 0; i < numRates; ++i)
            mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_replace_reader_handle (handle, readBytes, seekBytes, nullptr) != MPG123_OK ||
            mpg123_open_handle (handle, this) != MPG123_OK ||
            mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1 ||
            channels > 2 || encoding != MPG123_ENC_FLOAT_32)
            return;

        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;

        lengthInSamples = juce::jmax<juce::int64> (0, (juce::int64) measureLength());

        scratch.resize ((size_t) (chunkFrames * channels));
        ok = true;
    }

    ~Mpg123Reader() override
    {
        if (handle != nullptr)
        {
            mpg123_close (handle);
            mpg123_delete (handle);
        }
    }

    bool isOpen() const { return ok; }

    bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples) override
    {
        int unproductive = 0;

        if (ok && start != position)
        {
            const auto reached = mpg123_seek (handle, (off_t) start, SEEK_SET);
            position = reached < 0 ? -1 : (juce::int64) reached;
        }

        while (ok && numSamples > 0 && position == start && unproductive < maxUnproductiveCalls)
        {
            const int channels = (int) numChannels;
            const size_t wanted = (size_t) juce::jmin (numSamples, chunkFrames) * (size_t) channels * sizeof (float);
            size_t done = 0;
            const int result = mpg123_read (handle, scratch.data(), wanted, &done);

            if (result == MPG123_NEW_FORMAT && !sameFormat())
                ok = false; // a damaged stream that switches layout mid-way: silence from here
            else if (result != MPG123_OK && result != MPG123_NEW_FORMAT && done == 0)
                break; // the end, or damage the decoder cannot get past

            const int frames = (int) (done / (sizeof (float) * (size_t) channels));
            unproductive = frames > 0 ? 0 : unproductive + 1;

            InterleavedSamples::spread (scratch.data(), channels, frames, dest, numDest, destOffset);

            start += frames;
            position += frames;
            destOffset += frames;
            numSamples -= frames;
        }

        // Whatever could not be decoded is silence.
        InterleavedSamples::silence (dest, numDest, destOffset, numSamples);

        return true;
    }

private:
    /** The length in frames: the encoder's Info tag states it exactly; without one, the
        frame headers are counted (about 2 ms a megabyte, no decoding). A file too large
        to count at once is estimated from the bytes after its ID3v2 tag: libmpg123's own
        estimate counts a cover picture as audio. */
    off_t measureLength()
    {
        long delay = -1;
        double unused = 0.0;
        const bool hasInfoTag = mpg123_getstate (handle, MPG123_ENC_DELAY, &delay, &unused) == MPG123_OK && delay >= 0;
        const auto fileSize = input->getTotalLength();

        if (!hasInfoTag && fileSize <= maxBytesToCount && mpg123_scan (handle) == MPG123_OK)
            return mpg123_length (handle);

        if (!hasInfoTag)
            mpg123_set_filesize (
                handle, (off_t) juce::jmax<juce::int64> (0, fileSize - TagLocator::leadingId3v2Bytes (*input)));
        return mpg123_length (handle);
    }

    bool sameFormat()
    {
        long rate = 0;
        int channels = 0, encoding = 0;
        return mpg123_getformat (handle, &rate, &channels, &encoding) == MPG123_OK && (double) rate == sampleRate &&
               channels == (int) numChannels && encoding == MPG123_ENC_FLOAT_32;
    }

    static mpg123_ssize_t readBytes (void* self, void* buffer, size_t bytes)
    {
        auto& reader = *static_cast<Mpg123Reader*> (self);
        return (mpg123_ssize_t) juce::jmax (0, reader.input->read (buffer, (int) juce::jmin<size_t> (bytes, 1 << 20)));
    }

    static off_t seekBytes (void* self, off_t offset, int whence)
    {
        auto& in = *static_cast<Mpg123Reader*> (self)->input;
        const juce::int64 base = whence == SEEK_CUR ? in.getPosition() : whence == SEEK_END ? in.getTotalLength() : 0;
        const auto target = base + (juce::int64) offset;
        return target >= 0 && in.setPosition (target) ? (off_t) in.getPosition() : (off_t) -1;
    }

    mpg123_handle* handle = nullptr;
    bool ok = false;
    juce::int64 position = 0; // the next frame mpg123_read delivers
    std::vector<float> scratch;
};
} // namespace

Mpg123Format::Mpg123Format() : juce::AudioFormat ("MP3 file", ".mp3") {}

juce::Array<int> Mpg123Format::getPossibleSampleRates()
{
    return {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
}

juce::AudioFormatReader* Mpg123Format::createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<Mpg123Reader> (in);

    if (reader->isOpen())
        return reader.release();

    if (!deleteStreamIfOpeningFails)
        reader->input = nullptr; // the caller keeps it
    return nullptr;
}
