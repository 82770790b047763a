// libFLAC's stream decoder behind juce::AudioFormatReader, checking every frame.
#include "formats/SafeFlacFormat.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <vector>

namespace
{
// A damaged stream can make the decoder run without delivering audio: give up after this many calls.
constexpr int maxUnproductiveCalls = 64;

// Decodes one FLAC frame at a time into `reservoir`. readSamples copies from it, and decodeFrom
// either decodes the next frame or seeks. Every decoded frame reaches useFrame through the write
// callback, which rejects frames that disagree with the stream header.
class SafeFlacReader : public juce::AudioFormatReader
{
public:
    explicit SafeFlacReader (juce::InputStream* in) : juce::AudioFormatReader (in, "FLAC file")
    {
        decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
            return;

        // `this` is handed to libFLAC so the static callbacks can reach the reader. Processing the
        // metadata calls useStreamInfo, and `haveStreamInfo` is tested only after that processing
        // has run, so a stream with no STREAMINFO block is refused.
        ok = FLAC__stream_decoder_init_stream (decoder, read, seek, tell, length, eof, write, metadata, error, this) ==
                 FLAC__STREAM_DECODER_INIT_STATUS_OK &&
             FLAC__stream_decoder_process_until_end_of_metadata (decoder) && haveStreamInfo;

        // A total_samples of 0 means the length is unknown. In counting mode useFrame only adds up
        // block sizes and copies nothing.
        if (ok && lengthInSamples == 0)
        {
            // The header does not say how long the stream is: count the frames once.
            counting = true;
            int unproductive = 0;
            // The count stops at the end of the stream, or after 64 calls in a row that add no
            // frames, so a damaged stream cannot spin forever.
            while (unproductive < maxUnproductiveCalls &&
                   FLAC__stream_decoder_get_state (decoder) < FLAC__STREAM_DECODER_END_OF_STREAM)
            {
                const auto before = counted;
                if (!FLAC__stream_decoder_process_single (decoder))
                    break;
                unproductive = counted == before ? unproductive + 1 : 0;
            }
            counting = false;
            lengthInSamples = counted;
            // The reset rewinds to the start, and the metadata is processed again to reach the
            // first frame. The repeated STREAMINFO is ignored by useStreamInfo's guard, so
            // lengthInSamples keeps the counted value rather than falling back to 0.
            ok = FLAC__stream_decoder_reset (decoder) && FLAC__stream_decoder_process_until_end_of_metadata (decoder);
        }
    }

    ~SafeFlacReader() override
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    bool isOpen() const { return ok; }

    // Serves each request from the reservoir when `start` falls inside the buffered frame, and
    // otherwise asks decodeFrom for more. It always returns true; whatever could not be decoded is
    // left as zeros.
    bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples) override
    {
        int unproductive = 0;

        while (numSamples > 0)
        {
            if (ok && start >= bufferStart && start < bufferStart + buffered)
            {
                const int offset = (int) (start - bufferStart);
                const int n = std::min (numSamples, buffered - offset);
                for (int ch = 0; ch < numDest; ++ch)
                    if (dest[ch] != nullptr)
                    {
                        // Destination channels beyond the stream's channel count get zeros rather
                        // than being read from the reservoir.
                        if (ch < (int) numChannels)
                            std::copy_n (channelData (ch) + offset, n, dest[ch] + destOffset);
                        else
                            std::fill_n (dest[ch] + destOffset, n, 0);
                    }
                start += n;
                destOffset += n;
                numSamples -= n;
                // A successful copy clears the count, so only consecutive decode attempts that
                // bring no usable frame lead to giving up.
                unproductive = 0;
                continue;
            }

            // Reading stops once the reader has failed, at or past the known length, after 64
            // fruitless attempts in a row, or when decoding fails.
            if (!ok || start >= lengthInSamples || ++unproductive > maxUnproductiveCalls || !decodeFrom (start))
                break;
        }

        // Whatever could not be decoded is silence.
        for (int ch = 0; ch < numDest; ++ch)
            if (dest[ch] != nullptr && numSamples > 0)
                std::fill_n (dest[ch] + destOffset, numSamples, 0);

        return true;
    }

private:
    /** Brings the frame holding `position` into the reservoir, or the next one. */
    bool decodeFrom (juce::int64 position)
    {
        // A read that continues right after the buffered frame decodes the next frame in order.
        // Anything else seeks.
        if (position == bufferStart + buffered &&
            FLAC__stream_decoder_get_state (decoder) < FLAC__STREAM_DECODER_END_OF_STREAM)
            return FLAC__stream_decoder_process_single (decoder) != 0;

        // The old frame is dropped first so that it cannot answer for a position it does not hold.
        // A seek that returns without filling the reservoir is retried by readSamples and counted
        // against the limit.
        buffered = 0;
        if (FLAC__stream_decoder_seek_absolute (decoder, (FLAC__uint64) position))
            return true;

        // After a failed seek the decoder must be flushed before it can be used again.
        FLAC__stream_decoder_flush (decoder);
        // From here on readSamples delivers only silence.
        ok = false;
        return false;
    }

    FLAC__StreamDecoderWriteStatus useFrame (const FLAC__Frame* frame, const FLAC__int32* const buffer[])
    {
        const auto& header = frame->header;

        // A frame is refused when its channel count or bit depth differs from STREAMINFO, or when
        // its block size is 0 or exceeds the reservoir. For example, a one-channel frame in a
        // stereo stream is aborted before buffer[1] is ever read.
        if (header.channels != numChannels || header.bits_per_sample != bitsPerSample ||
            header.blocksize > reservoirFrames || header.blocksize == 0)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

        if (counting)
        {
            counted += header.blocksize;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        // Frame-numbered streams use a fixed block size, so frame 10 with 4096-sample blocks
        // starts at sample 40960.
        const auto first = header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                               ? (juce::int64) header.number.sample_number
                               : (juce::int64) header.number.frame_number * (juce::int64) header.blocksize;
        // Samples are left-aligned in 32 bits: 16-bit data shifts by 16, turning 0x1234 into
        // 0x12340000. The shift is done unsigned so negative samples shift as bits: -1 becomes
        // 0xFFFF0000, which is -65536.
        const int shift = 32 - (int) bitsPerSample;

        for (unsigned int ch = 0; ch < numChannels; ++ch)
        {
            auto* out = channelData ((int) ch);
            for (unsigned int i = 0; i < header.blocksize; ++i)
                out[i] = (int) ((juce::uint32) buffer[ch][i] << shift);
        }

        // The frame's position is recorded only after all its channels have been written.
        bufferStart = first;
        buffered = (int) header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    void useStreamInfo (const FLAC__StreamMetadata_StreamInfo& info)
    {
        // Only the first STREAMINFO counts: a second one in a damaged file changes nothing.
        if (haveStreamInfo)
            return;

        haveStreamInfo = true;
        sampleRate = info.sample_rate;
        numChannels = info.channels;
        bitsPerSample = info.bits_per_sample;
        lengthInSamples = (juce::int64) info.total_samples;
        usesFloatingPointData = false;
        // Every frame must fit, whatever max_blocksize claims: FLAC frames hold at most 65535.
        reservoirFrames = 65535;
        reservoir.assign ((size_t) numChannels * reservoirFrames, 0);
    }

    static SafeFlacReader& self (void* data) { return *static_cast<SafeFlacReader*> (data); }

    // JUCE reads take an int, so each request is capped at 1 MiB. A read that gets nothing reports
    // end of stream with a byte count of 0.
    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                               void* data)
    {
        const auto wanted = (int) std::min<size_t> (*bytes, 1 << 20);
        const int got = self (data).input->read (buffer, wanted);
        *bytes = (size_t) std::max (0, got);
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    static FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data)
    {
        return self (data).input->setPosition ((juce::int64) offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                     : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }
    static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
    {
        *offset = (FLAC__uint64) self (data).input->getPosition();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    // An unknown or negative total length is reported to libFLAC as 0.
    static FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* total, void* data)
    {
        *total = (FLAC__uint64) std::max<juce::int64> (0, self (data).input->getTotalLength());
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    static FLAC__bool eof (const FLAC__StreamDecoder*, void* data) { return self (data).input->isExhausted(); }
    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* data)
    {
        return self (data).useFrame (frame, buffer);
    }
    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data)
    {
        if (block->type == FLAC__METADATA_TYPE_STREAMINFO)
            self (data).useStreamInfo (block->data.stream_info);
    }
    // Decoder errors are not acted on here. Failures surface through process_single, seek_absolute
    // and the checks in useFrame.
    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    FLAC__StreamDecoder* decoder = nullptr;
    bool ok = false, haveStreamInfo = false, counting = false;
    juce::int64 counted = 0, bufferStart = 0;
    int buffered = 0;
    // Holds one frame, channel after channel: channel ch starts at ch * reservoirFrames.
    std::vector<int> reservoir; // one frame, channel after channel
    unsigned int reservoirFrames = 0;

    int* channelData (int channel) { return reservoir.data() + (size_t) channel * reservoirFrames; }
};
} // namespace

SafeFlacFormat::SafeFlacFormat() : juce::AudioFormat ("FLAC file", ".flac") {}

juce::Array<int> SafeFlacFormat::getPossibleSampleRates()
{
    return {8000, 11025, 12000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
}

juce::Array<int> SafeFlacFormat::getPossibleBitDepths()
{
    return {16, 24};
}

juce::AudioFormatReader* SafeFlacFormat::createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<SafeFlacReader> (in);

    if (reader->isOpen())
        return reader.release();

    // A reader that fails to open would delete its stream when destroyed. Clearing `input` leaves
    // the stream with a caller that wants to keep it.
    if (!deleteStreamIfOpeningFails)
        reader->input = nullptr; // the caller keeps it
    return nullptr;
}
