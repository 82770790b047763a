// Mutations that reach past the first size check of each parser.
#include "fuzz/FileMutator.h"

#include <cstring>

namespace fuzz
{
namespace
{
// Four-character tags of the containers and pictures the product reads.
const char* const tags[] = {"RIFF", "RF64", "WAVE", "fmt ", "data", "fact", "LIST", "bext", "smpl", "cue ",
                            "iXML", "axml", "id3 ", "ID3 ", "ds64", "FORM", "AIFF", "AIFC", "COMM", "SSND",
                            "MARK", "INST", "APPL", "fLaC", "APIC", "IHDR", "IDAT", "IEND", "PLTE", "tRNS",
                            "GIF8", "NETS", "Xing", "Info", "LAME", "TXXX", "TIT2", "COMT", "basc", "ANNO"};
} // namespace

// Produces fuzz mutants of audio files by editing near offsets where a known tag or marker starts.
// findStructurePoints scans for four-byte container and picture tags, ID3 headers and 0xFF sync
// bytes. mutate makes one to four edits and rescans before each one, picks an offset through
// pickStructurePoint, and applies one of six edit kinds drawn from eight equally likely outcomes.
// Every random choice draws from the single mt19937 seeded in the constructor, so a seed fixes the
// whole sequence of mutants. interestingValue supplies boundary numbers and writeValue writes them
// in either byte order.
std::vector<size_t> findStructurePoints (const juce::MemoryBlock& data)
{
    std::vector<size_t> points;
    const auto* b = static_cast<const juce::uint8*> (data.getData());
    const size_t n = data.getSize();

    // i + 4 <= n keeps the reads at i+1..i+3 inside the block. An offset can be pushed twice, as
    // when "ID3 " also passes the ID3 check, which gives it more weight in pickStructurePoint.
    // Sync bytes are added only while fewer than 20000 points are held, but tag matches are always
    // kept.
    for (size_t i = 0; i + 4 <= n; ++i)
    {
        for (const auto* tag : tags)
            if (std::memcmp (b + i, tag, 4) == 0)
                points.push_back (i);

        // ID3v2 header, MP3 frame sync and JPEG markers (SOF, DHT, DQT, SOS, DRI, APPn).
        if (b[i] == 'I' && b[i + 1] == 'D' && b[i + 2] == '3')
            points.push_back (i);
        else if (b[i] == 0xff && (b[i + 1] & 0xe0) == 0xe0 && b[i + 1] != 0xff && points.size() < 20000)
            points.push_back (i);
    }

    return points;
}

juce::uint32 FileMutator::interestingValue (size_t fileSize)
{
    static const juce::uint32 values[] = {
        0u,          1u,          2u,          3u,          4u,          7u,         8u,      15u,
        16u,         17u,         24u,         31u,         32u,         33u,        63u,     64u,
        65u,         127u,        128u,        255u,        256u,        1000u,      5761u,   32767u,
        32768u,      65535u,      65536u,      48000u,      768001u,     10000000u,  100000u, 2100000000u,
        0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu, 0x00ffffffu, 0x01000000u};
    // There are three picks beyond the table's 38 entries: the file size, the file size plus up to
    // 63, and a fully random 32-bit value, so each of the 41 outcomes is equally likely.
    const auto pick = below (std::size (values) + 3);

    if (pick < std::size (values))
        return values[pick];
    if (pick == std::size (values))
        return (juce::uint32) fileSize;
    if (pick == std::size (values) + 1)
        return (juce::uint32) fileSize + (juce::uint32) below (64);
    // Here pick is std::size (values) + 2, the only value left.
    return (juce::uint32) rng();
}

size_t FileMutator::pickStructurePoint (const std::vector<size_t>& points, size_t size)
{
    // One time in eight, or when no points were found, any offset in the file is chosen; mutate
    // never calls this with size 0.
    if (points.empty() || below (8) == 0)
        return below (size);
    return points[below (points.size())];
}

void FileMutator::writeValue (juce::MemoryBlock& data, size_t at, juce::uint32 value, int bytes)
{
    auto* b = static_cast<juce::uint8*> (data.getData());
    // The byte order is drawn per write, since the targeted formats mix little-endian (RIFF) and
    // big-endian (AIFF, FLAC, PNG) fields.
    const bool bigEndian = below (2) == 0;

    for (int k = 0; k < bytes; ++k)
    {
        const auto pos = at + (size_t) k;
        // Bytes past the end are dropped, so a value aimed near the end is written in part and
        // never grows the block.
        if (pos >= data.getSize())
            return;
        // For a 4-byte big-endian write, k = 0 takes shift 24, the top byte; little-endian, k = 0
        // takes shift 0.
        const int shift = 8 * (bigEndian ? bytes - 1 - k : k);
        b[pos] = (juce::uint8) (value >> shift);
    }
}

juce::MemoryBlock FileMutator::mutate (const juce::MemoryBlock& original)
{
    juce::MemoryBlock data (original);
    const int edits = 1 + (int) below (4);

    // The size check matters because a removal at offset 0 can empty a file of up to 16 bytes.
    for (int e = 0; e < edits && data.getSize() > 0; ++e)
    {
        // The scan is repeated each time because truncations, removals and splices move or drop
        // the offsets found before.
        const auto points = findStructurePoints (data);
        const size_t size = data.getSize();
        const size_t at = pickStructurePoint (points, size);

        switch (below (8))
        {
        case 0: // a size field: just after a RIFF/AIFF tag, or just before a PNG chunk tag
        case 1:
        {
            const bool before = below (2) == 0 && at >= 4;
            // Half the time the four bytes ahead of the tag are hit, the length-then-type layout;
            // otherwise the four after it, where RIFF and AIFF keep a chunk size; writeValue clips
            // either at the end.
            writeValue (data, before ? at - 4 : at + 4, interestingValue (size), 4);
            break;
        }
        case 2: // a header field within the first bytes after a tag
        case 3:
            // The width is 1, 2 or 4 bytes, since below (3) is 0 to 2, placed up to 47 bytes past
            // the point.
            writeValue (data, at + below (48), interestingValue (size), 1 << below (3));
            break;
        case 4: // random bytes near a structure point (picture data, frame headers)
        {
            auto* b = static_cast<juce::uint8*> (data.getData());
            const size_t count = 1 + below (8);
            for (size_t k = 0; k < count; ++k)
            {
                // Positions are clamped to the last byte, so edits near the end pile onto it
                // rather than going past it.
                const auto pos = juce::jmin (size - 1, at + below (256));
                // Half the time one bit is flipped, otherwise the byte is replaced at random.
                b[pos] = below (2) == 0 ? (juce::uint8) (b[pos] ^ (1u << below (8))) : (juce::uint8) rng();
            }
            break;
        }
        case 5: // truncation
            // At least one byte is kept. One time in four the cut falls anywhere in the file,
            // otherwise within 64 bytes after the point, cutting through the structure just found.
            data.setSize (juce::jmax<size_t> (1, below (4) == 0 ? below (size) : juce::jmin (size, at + below (64))));
            break;
        case 6: // remove a few bytes, shifting what follows
        {
            // Since at is below size, at least one byte is removed and the section never runs past
            // the end.
            const size_t count = juce::jmin (size - at, 1 + below (16));
            data.removeSection (at, count);
            break;
        }
        default: // splice a copy of another region in
        {
            const size_t from = below (size);
            const size_t count = juce::jmin (size - from, 1 + below (512));
            // The region is copied out first because insert resizes the block and may move the
            // bytes it would be read from.
            juce::MemoryBlock piece (static_cast<const char*> (data.getData()) + from, count);
            data.insert (piece.getData(), piece.getSize(), juce::jmin (size, at));
            break;
        }
        }
    }

    return data;
}
} // namespace fuzz
