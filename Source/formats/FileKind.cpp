// Magic numbers and a bounded walk over RIFF and IFF chunks.
#include "formats/FileKind.h"

namespace FileKind
{
namespace
{
// The magic is compared at offset `at` only when the buffer holds all of it, so nothing past `b +
// n` is read. Its length comes from strlen, so a magic cannot contain a zero byte. With n = 10,
// "WAVE" at 8 needs 12 bytes and fails.
bool startsWith (const juce::uint8* b, size_t n, const char* magic, size_t at = 0)
{
    const auto len = std::strlen (magic);
    return n >= at + len && std::memcmp (b + at, magic, len) == 0;
}

// Only the first 512 bytes are judged. A zero byte rules out text at once. Other control bytes
// simply do not count, while every byte from 0x20 up except 0x7f counts, so the bytes of multibyte
// UTF-8 pass.
bool looksLikeText (const juce::uint8* b, size_t n)
{
    if (n == 0)
        return false;
    size_t printable = 0;
    const auto checked = juce::jmin<size_t> (n, 512);
    for (size_t i = 0; i < checked; ++i)
        if (b[i] == '\n' || b[i] == '\r' || b[i] == '\t' || (b[i] >= 0x20 && b[i] != 0x7f))
            ++printable;
        else if (b[i] == 0)
            return false;
    // At least 95% must be printable, compared in integers. Of 512 bytes, 487 pass (48700 >=
    // 48640) and 486 fail.
    return printable * 100 >= checked * 95;
}

// Bytes 01 02 03 04 read as 0x04030201 here and as 0x01020304 in readBE32.
juce::uint32 readLE32 (const juce::uint8* p)
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

juce::uint32 readBE32 (const juce::uint8* p)
{
    return (juce::uint32) p[3] | ((juce::uint32) p[2] << 8) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[0] << 24);
}
} // namespace

juce::String describe (const void* head, size_t n)
{
    const auto* b = static_cast<const juce::uint8*> (head);
    struct Magic
    {
        const char* bytes;
        size_t at;
        const char* kind;
    };
    static const Magic magics[] = {
        {"WAVE", 8, "a WAV file"},
        {"AIFF", 8, "an AIFF file"},
        {"AIFC", 8, "an AIFF-C file"},
        {"fLaC", 0, "a FLAC file"},
        {"ID3", 0, "an MP3 file"},
        {"OggS", 0, "an Ogg file"},
        {"ftypM4A", 4, "an M4A file"},
        {"ftyp", 4, "an MP4 file"},
        {"wvpk", 0, "a WavPack file"},
        {"MAC ", 0, "a Monkey's Audio file"},
        {"caff", 0, "a Core Audio file"},
        {"MThd", 0, "a MIDI file"},
        {"\x89PNG", 0, "a PNG picture"},
        {"\xff\xd8\xff", 0, "a JPEG picture"},
        {"GIF8", 0, "a GIF picture"},
        {"%PDF", 0, "a PDF document"},
        {"PK\x03\x04", 0, "a ZIP archive"},
        {"\x7f"
         "ELF",
         0, "a program"},
        {"WEBP", 8, "a WebP picture"},
        {"AVI ", 8, "an AVI video"},
    };
    // The first match wins, so "ftypM4A" must stay ahead of the plainer "ftyp". Magics at offset 8
    // are form types and count only under a RIFF or FORM header, so "WAVE" at 8 on its own is not
    // taken.
    for (const auto& m : magics)
        if (startsWith (b, n, m.bytes, m.at) && (m.at != 8 || startsWith (b, n, "RIFF") || startsWith (b, n, "FORM")))
            return m.kind;

    // MPEG audio without a tag: an 11-bit frame sync, layer III.
    if (n >= 2 && b[0] == 0xff && (b[1] & 0xe0) == 0xe0 && (b[1] & 0x06) == 0x02)
        return "an MP3 file";
    // Text is tried only after every magic has failed, so a recognised header made of printable
    // bytes is still named by its format.
    if (looksLikeText (b, n))
        return "text";
    return {};
}

std::optional<AudioData> findAudioData (juce::InputStream& in)
{
    juce::uint8 header[12];
    // The 12-byte container header must be readable from the very start. A stream that cannot seek
    // to 0 or is shorter than 12 bytes gives nothing.
    if (!in.setPosition (0) || in.read (header, 12) != 12)
        return std::nullopt;

    const bool riff = std::memcmp (header, "RIFF", 4) == 0 && std::memcmp (header + 8, "WAVE", 4) == 0;
    const bool iff = std::memcmp (header, "FORM", 4) == 0 &&
                     (std::memcmp (header + 8, "AIFF", 4) == 0 || std::memcmp (header + 8, "AIFC", 4) == 0);
    if (!riff && !iff)
        return std::nullopt;

    const auto total = in.getTotalLength();
    AudioData found;
    juce::int64 at = 12;
    // The walk begins after the header and needs a whole 8-byte chunk header before the end, so a
    // file under 20 bytes yields nothing. At most maxChunks chunks are visited.
    for (int chunk = 0; chunk < maxChunks && at + 8 <= total; ++chunk)
    {
        juce::uint8 id[8];
        if (!in.setPosition (at) || in.read (id, 8) != 8)
            return std::nullopt;
        // The size is 32-bit, little-endian in RIFF and big-endian in IFF. It is held in int64 so
        // that body + size cannot overflow.
        const juce::int64 size = riff ? readLE32 (id + 4) : readBE32 (id + 4);
        const auto body = at + 8;

        // After reading the chunk header the stream already stands at the body, so the next two
        // bytes are the format tag. Only an fmt chunk that comes before the data chunk is seen.
        if (riff && std::memcmp (id, "fmt ", 4) == 0 && size >= 2)
        {
            juce::uint8 tag[2];
            if (in.read (tag, 2) == 2)
                found.wavFormatTag = tag[0] | (tag[1] << 8);
        }
        if ((riff && std::memcmp (id, "data", 4) == 0) || (iff && std::memcmp (id, "SSND", 4) == 0))
        {
            // AIFF's sound data begins with an offset and a block size.
            const juce::int64 skip = iff ? 8 : 0;
            // Example: a data chunk at 36 claiming 1000 bytes in a 544-byte file has its body at
            // 44, so claimedBytes is 1000 and presentBytes 500. presentBytes never exceeds the
            // claim and never drops below zero.
            found.claimedBytes = juce::jmax<juce::int64> (0, size - skip);
            found.presentBytes = juce::jlimit<juce::int64> (0, found.claimedBytes, total - body - skip);
            return found;
        }
        // Chunks are padded to an even size.
        at = body + size + (size & 1);
    }
    // The data chunk was not reached within the bounded walk, or the file ended first.
    return std::nullopt;
}

juce::String wavEncodingName (int tag)
{
    switch (tag)
    {
    case 0x0001:
        return "PCM";
    case 0x0002:
        return "Microsoft ADPCM";
    case 0x0003:
        return "floating point";
    case 0x0006:
        return "A-law";
    case 0x0007:
        return "mu-law";
    case 0x0011:
        return "IMA ADPCM";
    case 0x0031:
        return "GSM 6.10";
    case 0x0050:
        return "MPEG";
    case 0x0055:
        return "MP3";
    case 0x0092:
        return "Dolby AC-3";
    case 0x00ff:
    case 0x1610:
        return "AAC";
    case 0x2000:
        return "Dolby AC-3";
    case 0xfffe:
        return "extensible PCM";
    default:
        // An unknown tag is shown as at least four upper-case hex digits, so 0x161 gives "format
        // 0x0161".
        return "format 0x" + juce::String::toHexString (tag).paddedLeft ('0', 4).toUpperCase();
    }
}
} // namespace FileKind
