// Bounded walks of ID3v2 tags, FLAC metadata and RIFF/AIFF chunks.
#include "formats/TagLocator.h"

namespace TagLocator
{
namespace
{
using Bytes = juce::MemoryBlock;

std::optional<Bytes> readAt (juce::InputStream& in, juce::int64 position, juce::int64 size)
{
    // The end check is written as a subtraction so that position + size cannot overflow. A stream
    // that reports an unknown length (-1) fails every read. The cap leaves room for a picture
    // frame's header on top of maxPictureBytes.
    if (position < 0 || size < 0 || size > maxPictureBytes + 64 || position > in.getTotalLength() - size ||
        !in.setPosition (position))
        return std::nullopt;
    Bytes bytes ((size_t) size);
    // A zero-size request gives an empty block without touching the stream. A short read gives
    // nothing rather than a partly filled block.
    if (size > 0 && in.read (bytes.getData(), (int) size) != (int) size)
        return std::nullopt;
    return bytes;
}

// Reads n bytes (at most 4) as one big-endian number; for example 01 02 03 gives 0x010203 = 66051.
juce::uint32 bigEndian (const juce::uint8* p, int n)
{
    juce::uint32 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

juce::uint32 littleEndian32 (const juce::uint8* p)
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

/** A 28-bit size in four 7-bit bytes; nothing when a byte has its top bit set. */
std::optional<juce::uint32> syncsafe (const juce::uint8* p)
{
    // Each byte carries 7 bits; for example 00 00 02 01 gives (2 << 7) | 1 = 257. The largest
    // value is 2^28 - 1, so adding 10 later cannot overflow 32 bits.
    if (((p[0] | p[1] | p[2] | p[3]) & 0x80) != 0)
        return std::nullopt;
    return ((juce::uint32) p[0] << 21) | ((juce::uint32) p[1] << 14) | ((juce::uint32) p[2] << 7) | p[3];
}

bool matches (const juce::uint8* p, const char* id, int n)
{
    return std::memcmp (p, id, (size_t) n) == 0;
}

// Drops the 0x00 that follows each 0xff; for example ff 00 e0 becomes ff e0, and ff 00 00 becomes
// ff 00. The output is never longer than the input, so n bytes are enough, and setSize trims the
// rest.
juce::MemoryBlock withoutUnsynchronisation (const juce::uint8* p, size_t n)
{
    juce::MemoryBlock out (n);
    auto* o = static_cast<juce::uint8*> (out.getData());
    size_t k = 0;
    for (size_t i = 0; i < n; ++i)
    {
        o[k++] = p[i];
        if (p[i] == 0xff && i + 1 < n && p[i + 1] == 0x00)
            ++i;
    }
    out.setSize (k);
    return out;
}

/** The ID3v2 tag at `position`, reduced to a tag of its first usable picture frame. */
std::optional<Found> pictureInId3v2 (juce::InputStream& in, juce::int64 position, juce::int64 available)
{
    const auto header = readAt (in, position, 10);
    // The header is read before `available` is checked, so a read that fails and a region too
    // short both end here.
    if (!header || available < 10)
        return std::nullopt;
    const auto* h = static_cast<const juce::uint8*> (header->getData());
    const auto tagSize = syncsafe (h + 6);
    const int version = h[3];
    if (!matches (h, "ID3", 3) || !tagSize || version < 2 || version > 4 || *tagSize + 10 > available)
        return std::nullopt;

    // For versions below 4, the header's 0x80 flag marks the whole tag as unsynchronised.
    const bool wholeTagUnsynchronised = version < 4 && (h[5] & 0x80) != 0;
    if (version == 2 && (h[5] & 0x40) != 0)
        return std::nullopt; // ID3v2.2's compression was never defined

    // An unsynchronised tag's frame sizes count the bytes after the scheme is undone, so
    // such a tag (rare: only old taggers wrote them) is read whole, within the cap.
    std::optional<Bytes> body;
    juce::int64 bodyStart = position + 10;
    if (wholeTagUnsynchronised)
    {
        body = readAt (in, bodyStart, *tagSize);
        if (!body)
            return std::nullopt;
        *body = withoutUnsynchronisation (static_cast<const juce::uint8*> (body->getData()), body->getSize());
    }
    // For an unsynchronised tag, every offset below indexes the undone bytes, which may be fewer
    // than tagSize.
    const juce::int64 bodySize = body ? (juce::int64) body->getSize() : (juce::int64) *tagSize;

    // Reads `n` bytes at `offset` into the tag's body, from memory or from the file.
    const auto bodyBytes = [&] (juce::int64 offset, juce::int64 n) -> std::optional<Bytes>
    {
        // Keeps every frame read inside the tag's body, whether the body sits in memory or in the
        // file.
        if (offset < 0 || n < 0 || offset + n > bodySize)
            return std::nullopt;
        if (body)
            return Bytes (static_cast<const char*> (body->getData()) + offset, (size_t) n);
        return readAt (in, bodyStart + offset, n);
    };

    juce::int64 offset = 0;
    if (version > 2 && (h[5] & 0x40) != 0)
    {
        const auto ext = bodyBytes (0, 4);
        if (!ext)
            return std::nullopt;
        const auto* e = static_cast<const juce::uint8*> (ext->getData());
        // A v2.3 extended-header size leaves out its own 4 bytes; a v2.4 size is syncsafe and
        // counts them. For example, a v2.3 size of 6 starts the frames at offset 10. An offset
        // past the body makes the loop below end at once.
        const auto extSize = version == 3 ? std::optional<juce::uint32> (bigEndian (e, 4) + 4) : syncsafe (e);
        if (!extSize)
            return std::nullopt;
        offset = *extSize;
    }

    // A v2.2 frame header is a 3-byte ID and a 3-byte size. Later versions use a 4-byte ID, a
    // 4-byte size and two flag bytes.
    const int headerSize = version == 2 ? 6 : 10;

    for (int frames = 0; frames < maxEntries && offset + headerSize <= bodySize; ++frames)
    {
        const auto frameHeader = bodyBytes (offset, headerSize);
        if (!frameHeader)
            return std::nullopt;
        const auto* f = static_cast<const juce::uint8*> (frameHeader->getData());
        if (f[0] == 0)
            return std::nullopt; // padding: no more frames

        const auto size = version == 2   ? std::optional<juce::uint32> (bigEndian (f + 3, 3))
                          : version == 3 ? std::optional<juce::uint32> (bigEndian (f + 4, 4))
                                         : syncsafe (f + 4);
        // A frame that runs past the body marks the tag as damaged, so the whole search fails
        // rather than skipping the frame.
        if (!size || offset + headerSize + (juce::int64) *size > bodySize)
            return std::nullopt;

        const bool isPicture = version == 2 ? matches (f, "PIC", 3) : matches (f, "APIC", 4);
        // v2.3: compression 0x80, encryption 0x40 in the second flag byte; v2.4: 0x08 and 0x04.
        const int formatFlags = version == 2 ? 0 : f[9];
        const bool packed = version == 3 ? (formatFlags & 0xc0) != 0 : version == 4 && (formatFlags & 0x0c) != 0;

        // Pictures that are compressed, encrypted or larger than the cap are stepped over like any
        // other frame.
        if (isPicture && !packed && *size <= (juce::uint32) maxPictureBytes)
        {
            const auto frame = bodyBytes (offset, headerSize + (juce::int64) *size);
            if (!frame)
                return std::nullopt;

            // A tag of this one frame, its own scheme already undone.
            const auto total = (juce::uint32) frame->getSize();
            // The flag bytes are zero, so TagLib sees no unsynchronisation or extended header. For
            // example, a total of 300 is stored as 0, 0, 2, 44, because 300 = 2 * 128 + 44.
            const juce::uint8 tagHeader[10] = {'I',
                                               'D',
                                               '3',
                                               (juce::uint8) version,
                                               0,
                                               0,
                                               (juce::uint8) ((total >> 21) & 0x7f),
                                               (juce::uint8) ((total >> 14) & 0x7f),
                                               (juce::uint8) ((total >> 7) & 0x7f),
                                               (juce::uint8) (total & 0x7f)};
            Found found;
            found.bytes.append (tagHeader, sizeof (tagHeader));
            found.bytes.append (frame->getData(), frame->getSize());
            return found;
        }
        offset += headerSize + (juce::int64) *size;
    }
    // Reaching maxEntries frames, or the end of the body, gives nothing.
    return std::nullopt;
}

std::optional<Found> pictureInFlac (juce::InputStream& in)
{
    // FLAC's "fLaC" marker is looked for just after any leading ID3v2 tag.
    const auto start = leadingId3v2Bytes (in);
    const auto magic = readAt (in, start, 4);
    if (!magic || !matches (static_cast<const juce::uint8*> (magic->getData()), "fLaC", 4))
        return std::nullopt;

    juce::int64 position = start + 4;
    for (int blocks = 0; blocks < maxEntries; ++blocks)
    {
        const auto header = readAt (in, position, 4);
        if (!header)
            break;
        const auto* b = static_cast<const juce::uint8*> (header->getData());
        // Each block header is one byte (the last-block flag 0x80 and the type in its low 7 bits)
        // followed by a 3-byte length. A length is at most 2^24 - 1, which stays under readAt's
        // cap.
        const auto length = (juce::int64) bigEndian (b + 1, 3);

        // Type 6 is FLAC's PICTURE block.
        if ((b[0] & 0x7f) == 6)
        {
            auto body = readAt (in, position + 4, length);
            if (!body)
                break;
            Found found;
            found.kind = Found::Kind::flacPicture;
            found.bytes = std::move (*body);
            return found;
        }
        if ((b[0] & 0x80) != 0)
            break; // the last metadata block
        // The walk also ends when a header can no longer be read, for example past the end of the
        // file.
        position += 4 + length;
    }

    // No PICTURE block: some taggers put an ID3v2 tag in front of the stream.
    return start > 0 ? pictureInId3v2 (in, 0, start) : std::nullopt;
}

/** RIFF (little-endian sizes) and AIFF (big-endian) files keep an ID3v2 tag in an
    "id3 " or "ID3 " chunk. */
std::optional<Found> pictureInChunks (juce::InputStream& in, bool riff)
{
    const auto header = readAt (in, 0, 12);
    if (!header)
        return std::nullopt;
    const auto* h = static_cast<const juce::uint8*> (header->getData());
    // RF64 and BW64 may store 0xffffffff in a 32-bit size and keep the real size in a ds64 chunk.
    const bool rf64 = matches (h, "RF64", 4) || matches (h, "BW64", 4);
    if (riff ? !((matches (h, "RIFF", 4) || rf64) && matches (h + 8, "WAVE", 4))
             : !(matches (h, "FORM", 4) && (matches (h + 8, "AIFF", 4) || matches (h + 8, "AIFC", 4))))
        return std::nullopt;

    const auto fileSize = in.getTotalLength();
    juce::int64 position = 12;
    juce::int64 rf64DataSize = -1;

    // The walk needs a whole 8-byte chunk header inside the file.
    for (int chunks = 0; chunks < maxEntries && position + 8 <= fileSize; ++chunks)
    {
        const auto chunkHeader = readAt (in, position, 8);
        if (!chunkHeader)
            break;
        const auto* c = static_cast<const juce::uint8*> (chunkHeader->getData());
        juce::int64 size = riff ? littleEndian32 (c + 4) : bigEndian (c + 4, 4);

        if (rf64 && matches (c, "ds64", 4))
            if (const auto ds64 = readAt (in, position + 8, 16))
            {
                const auto* d = static_cast<const juce::uint8*> (ds64->getData());
                const auto high = (juce::int64) littleEndian32 (d + 12);
                // A size past what any file holds ends the walk at the data chunk.
                rf64DataSize = high < (1 << 30) ? (high << 32) | (juce::int64) littleEndian32 (d + 8) : -1;
            }
        if (rf64 && matches (c, "data", 4) && size == 0xffffffff)
            size = rf64DataSize;
        if (size < 0)
            break;

        if (matches (c, "id3 ", 4) || matches (c, "ID3 ", 4))
            return pictureInId3v2 (in, position + 8, juce::jmin (size, fileSize - position - 8));

        // Chunks are padded to an even length; for example, a size of 5 advances 8 + 5 + 1 = 14
        // bytes.
        position += 8 + size + (size & 1);
    }
    return std::nullopt;
}
} // namespace

juce::int64 leadingId3v2Bytes (juce::InputStream& in)
{
    const auto before = in.getPosition();
    const auto header = readAt (in, 0, 10);
    // The position is restored whether or not the header could be read.
    in.setPosition (before);
    if (!header)
        return 0;
    const auto* h = static_cast<const juce::uint8*> (header->getData());
    const auto size = syncsafe (h + 6);
    if (!matches (h, "ID3", 3) || !size)
        return 0;
    // The footer flag 0x10 adds a 10-byte footer. For example, a size of 1000 with a footer gives
    // 10 + 1000 + 10 = 1020. The version byte is not checked here.
    return 10 + (juce::int64) *size + ((h[5] & 0x10) != 0 ? 10 : 0);
}

std::optional<Found> findFirstPicture (juce::InputStream& in, const juce::String& extension)
{
    // The extension is expected to include its dot; case is ignored, and any other extension gives
    // nothing.
    const auto ext = extension.toLowerCase();
    if (ext == ".mp3")
        return pictureInId3v2 (in, 0, in.getTotalLength());
    if (ext == ".flac")
        return pictureInFlac (in);
    if (ext == ".wav" || ext == ".bwf" || ext == ".rf64")
        return pictureInChunks (in, true);
    if (ext == ".aif" || ext == ".aiff" || ext == ".aifc")
        return pictureInChunks (in, false);
    return std::nullopt;
}
} // namespace TagLocator
