// Crafted chunk and tag structures, written byte by byte as the formats define them.
#include "fuzz/HostileFiles.h"

#include "helpers/TestAudioFiles.h"

#include <cmath>

namespace fuzz
{
namespace
{
// Runs the callback against a fresh stream and returns what it wrote; every builder below composes
// its bytes this way.
juce::MemoryBlock bytes (const std::function<void (juce::MemoryOutputStream&)>& write)
{
    juce::MemoryOutputStream out;
    write (out);
    return out.getMemoryBlock();
}

// Concatenates the parts in order, so an empty part such as `none` adds nothing and leaves the
// surrounding structure unchanged.
juce::MemoryBlock join (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock all;
    for (const auto& p : parts)
        all.append (p.getData(), p.getSize());
    return all;
}

// Interleaved little-endian 16-bit samples, frames × channels values; (i * 37) % 20000 - 10000
// stays within -10000..9999, e.g. i = 0 gives -10000 and i = 1 gives -9963. Zero frames gives an
// empty block.
juce::MemoryBlock pcm16 (int frames, int channels = 2)
{
    return bytes (
        [&] (auto& out)
        {
            for (int i = 0; i < frames * channels; ++i)
                out.writeShort ((short) ((i * 37) % 20000 - 10000));
        });
}

// A 16-byte PCM fmt body: tag 1, channels, rate, byte rate rate × channels × 2, block align
// channels × 2, 16 bits; stereo at 48000 gives 192000 and 4.
juce::MemoryBlock fmt16 (int channels, int rate)
{
    return riffChunk ("fmt ", bytes (
                                  [&] (auto& out)
                                  {
                                      out.writeShort (1);
                                      out.writeShort ((short) channels);
                                      out.writeInt (rate);
                                      out.writeInt (rate * channels * 2);
                                      out.writeShort ((short) (channels * 2));
                                      out.writeShort (16);
                                  }));
}

// With no claim, the size is the body plus the 4 bytes of "WAVE". A claim goes through uint32 so
// values up to 0xffffffff land in the field unchanged. The magic lets RF64 share this.
juce::MemoryBlock riff (const char* magic, const juce::MemoryBlock& body, juce::int64 claimedSize = -1)
{
    return bytes (
        [&] (auto& out)
        {
            out.write (magic, 4);
            out.writeInt ((int) (juce::uint32) (claimedSize >= 0 ? claimedSize : (juce::int64) body.getSize() + 4));
            out.write ("WAVE", 4);
            out.write (body.getData(), body.getSize());
        });
}

// Big-endian size counts only the data; an odd-sized chunk gets one pad byte that the size leaves
// out, keeping the next chunk on an even offset.
juce::MemoryBlock aiffChunk (const char* id, const juce::MemoryBlock& data)
{
    return bytes (
        [&] (auto& out)
        {
            out.write (id, 4);
            out.writeIntBigEndian ((int) data.getSize());
            out.write (data.getData(), data.getSize());
            if ((data.getSize() & 1) != 0)
                out.writeByte (0);
        });
}

/** An AIFF of 100 stereo 16-bit frames at 48 kHz with the given chunk before its sound. */
juce::MemoryBlock aiffWith (const juce::MemoryBlock& extra)
{
    // COMM: 2 channels, 100 frames, 16 bits, then the rate.
    const auto comm = aiffChunk ("COMM", bytes (
                                             [] (auto& out)
                                             {
                                                 out.writeShortBigEndian (2);
                                                 out.writeIntBigEndian (100);
                                                 out.writeShortBigEndian (16);
                                                 // 48000 as an 80-bit extended float: 0.75 * 2^16
                                                 out.writeShortBigEndian (16383 + 15);
                                                 out.writeInt64BigEndian ((juce::int64) 0xbb80000000000000ULL);
                                             }));
    // SSND: offset and block size as two zero 32-bit words (one 64-bit zero), then 200 big-endian
    // samples, i.e. the 100 stereo frames COMM declares.
    const auto ssnd = aiffChunk ("SSND", bytes (
                                             [] (auto& out)
                                             {
                                                 out.writeInt64 (0);
                                                 for (int i = 0; i < 200; ++i)
                                                     out.writeShortBigEndian ((short) (i * 50));
                                             }));
    // The extra chunk sits between COMM and SSND, so a reader has to walk past it to find the
    // sound.
    const auto body = join ({comm, extra, ssnd});
    return bytes (
        [&] (auto& out)
        {
            out.write ("FORM", 4);
            // The FORM size counts "AIFF" plus the body.
            out.writeIntBigEndian ((int) body.getSize() + 4);
            out.write ("AIFF", 4);
            out.write (body.getData(), body.getSize());
        });
}

// Reserves the whole size up front; zero times yields an empty block.
juce::MemoryBlock repeated (const juce::MemoryBlock& piece, int times)
{
    juce::MemoryOutputStream all (piece.getSize() * (size_t) times);
    for (int i = 0; i < times; ++i)
        all.write (piece.getData(), piece.getSize());
    return all.getMemoryBlock();
}

// The bytes of the string without its terminating NUL.
juce::MemoryBlock text (const char* s)
{
    return juce::MemoryBlock (s, std::strlen (s));
}
} // namespace

// A 44-byte canonical PCM header with no samples after it; both size fields hold whatever the
// caller claims, and the caller appends as many bytes as it likes. For 64 channels of 32 bits,
// frameBytes is 256 and the byte rate 768000 × 256 = 196 608 000, still within int.
juce::MemoryBlock pcmWavHeader (int channels, int rate, int bits, juce::uint32 riffSizeClaim,
                                juce::uint32 dataSizeClaim)
{
    return bytes (
        [&] (auto& out)
        {
            const int frameBytes = channels * bits / 8;
            out.write ("RIFF", 4);
            out.writeInt ((int) riffSizeClaim);
            out.write ("WAVEfmt ", 8);
            out.writeInt (16);
            out.writeShort (1);
            out.writeShort ((short) channels);
            out.writeInt (rate);
            out.writeInt (rate * frameBytes);
            out.writeShort ((short) frameBytes);
            out.writeShort ((short) bits);
            out.write ("data", 4);
            out.writeInt ((int) dataSizeClaim);
        });
}

// Without a claim (negative), the real data size is written; the uint32 cast carries claims up to
// 0xffffffff. Odd data is padded by one byte not counted in the size.
juce::MemoryBlock riffChunk (const char* id, const juce::MemoryBlock& data, juce::int64 claimedSize)
{
    return bytes (
        [&] (auto& out)
        {
            out.write (id, 4);
            out.writeInt ((int) (juce::uint32) (claimedSize >= 0 ? claimedSize : (juce::int64) data.getSize()));
            out.write (data.getData(), data.getSize());
            if ((data.getSize() & 1) != 0)
                out.writeByte (0);
        });
}

// Order is fmt, the `before` chunks, a stereo 16-bit data chunk of `frames`, then the `after`
// chunks; the fmt is always stereo at `rate`.
juce::MemoryBlock wavWithChunks (const juce::MemoryBlock& before, const juce::MemoryBlock& after, int frames, int rate)
{
    return riff ("RIFF", join ({fmt16 (2, rate), before, riffChunk ("data", pcm16 (frames)), after}));
}

// Each ID3v2.3 frame is a 4-byte id, a plain 32-bit big-endian size, 16-bit flags, then its body;
// only the tag header size is syncsafe.
juce::MemoryBlock id3v23Tag (const std::vector<Id3Frame>& frames)
{
    juce::MemoryOutputStream body;
    for (const auto& f : frames)
    {
        body.write (f.id, 4);
        body.writeIntBigEndian ((int) f.body.getSize());
        body.writeShortBigEndian ((short) f.flags);
        body.write (f.body.getData(), f.body.getSize());
    }
    const auto size = (juce::uint32) body.getDataSize();
    return bytes (
        [&] (auto& out)
        {
            // "ID3", version 3, revision 0, no tag flags.
            out.write ("ID3\x03\x00\x00", 6);
            // Syncsafe: 7 bits per byte, 28 bits in all; e.g. 300 is written 0, 0, 2, 0x2c.
            for (const int shift : {21, 14, 7, 0})
                out.writeByte ((char) ((size >> shift) & 0x7f));
            out.write (body.getData(), body.getDataSize());
        });
}

// APIC body: text encoding, NUL-terminated MIME type, picture type, the NUL ending the
// description, then the image bytes.
juce::MemoryBlock apicBody (const juce::MemoryBlock& picture, const char* mime)
{
    return bytes (
        [&] (auto& out)
        {
            out.writeByte (0); // Latin-1 description
            out.write (mime, std::strlen (mime) + 1);
            out.writeByte (3); // front cover
            out.writeByte (0); // empty description
            out.write (picture.getData(), picture.getSize());
        });
}

// The trailing number on each entry matches the frames written into its data chunk; two entries
// also carry a true flag.
std::vector<HostileFile> hostileChunkFiles()
{
    std::vector<HostileFile> files;
    const auto none = juce::MemoryBlock();

    // A list of labels cut short: its one sub-chunk claims more than the list holds.
    files.push_back ({"LIST/adtl chunk cut short", "adtl.wav",
                      wavWithChunks (none,
                                     bytes (
                                         [] (auto& out)
                                         {
                                             // The LIST claims 100 bytes but holds 14, and its
                                             // labl sub-chunk claims 200; as the chunk after the
                                             // data it also runs past the end of the file.
                                             out.write ("LIST", 4);
                                             out.writeInt (100);
                                             out.write ("adtllabl", 8);
                                             out.writeInt (200);
                                             out.writeShort (1);
                                         }),
                                     4),
                      4});

    // Claims 0x7fffffff cue points, followed by only six ints, the size of one point.
    const auto cueClaim = bytes (
        [] (auto& out)
        {
            out.writeInt (0x7fffffff);
            for (int i = 0; i < 6; ++i)
                out.writeInt (i);
        });
    files.push_back (
        {"cue chunk claiming 2^31 - 1 points", "cue.wav", wavWithChunks (riffChunk ("cue ", cueClaim), none, 4), 4});

    // The eighth of the nine header values is the loop count, 0x7fffffff, followed by six ints,
    // the size of one loop record.
    const auto smplClaim = bytes (
        [] (auto& out)
        {
            for (const int v : {0, 0, 20833, 60, 0, 0, 0, 0x7fffffff, 0})
                out.writeInt (v);
            for (int i = 0; i < 6; ++i)
                out.writeInt (i);
        });
    files.push_back (
        {"smpl chunk claiming 2^31 - 1 loops", "smpl.wav", wavWithChunks (riffChunk ("smpl", smplClaim), none, 4), 4});

    // 602 zero bytes under a size of 0x80000000; placed after the data, the claim runs off the end
    // of the file.
    files.push_back ({"bext chunk claiming 2 GB", "bext.wav",
                      wavWithChunks (none, riffChunk ("bext", juce::MemoryBlock (602, true), 0x80000000LL), 100), 100});

    // 40 000 unclosed "<a>" (120 000 bytes); iXML goes before the data, axml after.
    files.push_back ({"iXML of 40 000 nested elements", "ixml.wav",
                      wavWithChunks (riffChunk ("iXML", repeated (text ("<a>"), 40000)), none, 4), 4});
    files.push_back ({"axml of 40 000 nested elements", "axml.wav",
                      wavWithChunks (none, riffChunk ("axml", repeated (text ("<a>"), 40000)), 4), 4});

    // RF64 whose ds64 sizes are 2^63 - 1: the data is what the file holds.
    const auto ds64 = bytes (
        [] (auto& out)
        {
            // The RIFF size, data size and sample count, each the largest int64.
            for (int i = 0; i < 3; ++i)
                out.writeInt64 (std::numeric_limits<juce::int64>::max());
            // No table entries follow.
            out.writeInt (0);
        });
    // The RIFF size is 0xffffffff, as RF64 writes it, and the data chunk is built by hand so its
    // size can be the 0xffffffff sentinel that points readers to the lying ds64; 100 real frames
    // follow.
    files.push_back ({"RF64 ds64 sizes of 2^63 - 1", "rf64.wav",
                      riff ("RF64",
                            join ({riffChunk ("ds64", ds64), fmt16 (2, 48000),
                                   bytes (
                                       [] (auto& out)
                                       {
                                           out.write ("data", 4);
                                           out.writeInt (-1);
                                       }),
                                   pcm16 (100)}),
                            0xffffffffLL),
                      100});

    // WAVE_FORMAT_EXTENSIBLE with only the top bit of its channel mask set.
    const auto extensible =
        riffChunk ("fmt ", bytes (
                               [] (auto& out)
                               {
                                   // Format tag 0xfffe, then the usual PCM fields; 633 onward hold
                                   // the extension size 22, valid bits 16, the channel mask and
                                   // the subformat GUID.
                                   out.writeShort ((short) 0xfffe);
                                   out.writeShort (2);
                                   out.writeInt (48000);
                                   out.writeInt (48000 * 4);
                                   out.writeShort (4);
                                   out.writeShort (16);
                                   out.writeShort (22);
                                   out.writeShort (16);
                                   out.writeInt ((int) 0x80000000u);
                                   const juce::uint8 pcmGuid[] = {1,    0, 0, 0,    0, 0,    0x10, 0,
                                                                  0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
                                   out.write (pcmGuid, sizeof (pcmGuid));
                               }));
    // The extensible fmt is the only chunk before the data.
    files.push_back ({"extensible channel mask 0x80000000", "mask.wav",
                      riff ("RIFF", join ({extensible, riffChunk ("data", pcm16 (100))})), 100});

    // A zero-sized chunk: no data and no pad byte.
    files.push_back ({"an empty unknown chunk before the data", "empty-chunk.wav",
                      wavWithChunks (riffChunk ("junk", none), none, 48000), 48000});

    // The data chunk has a size of 0.
    files.push_back ({"a data chunk of no frames", "no-frames.wav", wavWithChunks (none, none, 0), 0});

    // 200 000 empty chunks before the data (1.6 MB of headers).
    files.push_back ({"200 000 empty chunks", "many-chunks.wav",
                      wavWithChunks (repeated (riffChunk ("abcd", none), 200000), none, 100), 100, true});

    // AIFF markers and comments, 65 535 of each.
    juce::MemoryOutputStream marks;
    // Count 0xffff; each marker is an id, a position, a 255 length byte and 255 bytes, 262 bytes
    // in all, about 17 MB; the pstring is already even, so no pad.
    marks.writeShortBigEndian ((short) 0xffff);
    for (int i = 0; i < 65535; ++i)
    {
        // Ids cycle 1..32000, so they repeat: i = 31999 gives 32000 and i = 32000 gives 1 again.
        // Positions run far past the 100 frames.
        marks.writeShortBigEndian ((short) (i % 32000 + 1));
        marks.writeIntBigEndian (i);
        marks.writeByte ((char) 255);
        for (int k = 0; k < 255; ++k)
            marks.writeByte ('m');
    }
    files.push_back (
        {"AIFF with 65 535 markers", "marks.aiff", aiffWith (aiffChunk ("MARK", marks.getMemoryBlock())), 100});

    // Count 0xffff; each comment is a zero timestamp, marker id 0, a length of 1, and its text, 10
    // bytes in all.
    juce::MemoryOutputStream comments;
    comments.writeShortBigEndian ((short) 0xffff);
    for (int i = 0; i < 65535; ++i)
    {
        comments.writeIntBigEndian (0);
        comments.writeShortBigEndian (0);
        comments.writeShortBigEndian (1);
        // One character plus the pad byte that keeps the text even.
        comments.write ("c\0", 2);
    }
    files.push_back ({"AIFF with 65 535 comments", "comments.aiff",
                      aiffWith (aiffChunk ("COMT", comments.getMemoryBlock())), 100, true});
    return files;
}

namespace
{
/** The FLAC file with the given metadata blocks (type, body) put right after its
    STREAMINFO, the last-block flag kept where it belongs. */
juce::MemoryBlock flacWithBlocks (const juce::MemoryBlock& flac,
                                  const std::vector<std::pair<int, juce::MemoryBlock>>& blocks)
{
    // Assumes "fLaC" followed by STREAMINFO as the first block: 4 + 4 + 34 = 42 bytes.
    const auto* b = static_cast<const juce::uint8*> (flac.getData());
    const size_t streamInfoEnd = 4 + 4 + 34;
    // The last-block flag is taken off STREAMINFO and given only to the final inserted block, and
    // only if STREAMINFO had it; otherwise the original later blocks keep their own flags.
    const bool streamInfoWasLast = (b[4] & 0x80) != 0;

    juce::MemoryOutputStream out;
    out.write (b, 4);
    const juce::uint8 header[4] = {(juce::uint8) (b[4] & 0x7f), b[5], b[6], b[7]};
    out.write (header, 4);
    out.write (b + 8, 34);
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const auto& body = blocks[i].second;
        // The block length is written as 24 bits, big-endian.
        const auto n = (juce::uint32) body.getSize();
        const bool last = streamInfoWasLast && i + 1 == blocks.size();
        const juce::uint8 h[4] = {(juce::uint8) (blocks[i].first | (last ? 0x80 : 0)), (juce::uint8) (n >> 16),
                                  (juce::uint8) (n >> 8), (juce::uint8) n};
        out.write (h, 4);
        out.write (body.getData(), body.getSize());
    }
    // Everything after STREAMINFO, original blocks and frames, follows unchanged.
    out.write (b + streamInfoEnd, flac.getSize() - streamInfoEnd);
    return out.getMemoryBlock();
}

// FLAC PICTURE body: type 3, MIME length and MIME without NUL, a zero description length, four
// zeros for width, height, depth and colour count, then the data length and data.
juce::MemoryBlock flacPictureBody (const juce::MemoryBlock& picture, const char* mime)
{
    return bytes (
        [&] (auto& out)
        {
            out.writeIntBigEndian (3);
            out.writeIntBigEndian ((int) std::strlen (mime));
            out.write (mime, std::strlen (mime));
            out.writeIntBigEndian (0);
            for (int i = 0; i < 4; ++i)
                out.writeIntBigEndian (0);
            out.writeIntBigEndian ((int) picture.getSize());
            out.write (picture.getData(), picture.getSize());
        });
}

// Each TXXX body is encoding 0, description "a", NUL, value "b"; with its 10-byte header one frame
// is 14 bytes, so 300 000 make 4.2 MB.
std::vector<Id3Frame> textFrames (int count)
{
    std::vector<Id3Frame> frames ((size_t) count, Id3Frame{"TXXX", 0, juce::MemoryBlock ("\0a\0b", 4)});
    return frames;
}
} // namespace

// Writes a plain MP3 and FLAC of 4410 stereo frames and builds every file from their bytes; if
// either write fails the result is empty. Only the cover-first MP3 and the FLAC with comments
// carry a true flag.
std::vector<HostileTagFile> hostileTagFiles (const juce::File& folder, const juce::MemoryBlock& picture,
                                             const char* mime)
{
    const auto tone =
        testhelpers::makeBuffer (2, 4410, [] (int, int i) { return testhelpers::sine (440.0, 44100.0, i, 0.3f); });
    const auto plainMp3 = folder.getChildFile ("plain.mp3");
    const auto plainFlac = folder.getChildFile ("plain.flac");
    if (!testhelpers::writeMp3File (plainMp3, tone, 44100.0) ||
        !testhelpers::writeAudioFile (plainFlac, tone, 44100.0, 16))
        return {};
    juce::MemoryBlock mp3, flac;
    plainMp3.loadFileAsData (mp3);
    plainFlac.loadFileAsData (flac);

    std::vector<HostileTagFile> files;
    // Each file goes to disk and into the result, in the order written.
    const auto write = [&] (const char* name, const char* fileName, const juce::MemoryBlock& data, bool reachable)
    {
        const auto f = folder.getChildFile (fileName);
        f.replaceWithData (data.getData(), data.getSize());
        files.push_back ({name, f, reachable});
    };
    const auto withTag = [&] (const std::vector<Id3Frame>& frames) { return join ({id3v23Tag (frames), mp3}); };

    // ID3v2.3 compression: a 4-byte inflated size, then zlib data.
    juce::MemoryOutputStream packed;
    // Declares 64 << 20 = 67 108 864 inflated bytes, while the stream inflates to the APIC body
    // plus 64 × 1 MiB of zeros.
    packed.writeIntBigEndian (64 << 20);
    {
        // The scope closes the compressor so it flushes into `packed` before its block is taken
        // below.
        juce::GZIPCompressorOutputStream zlib (packed, 9); // zlib format, as ID3v2 wants
        const auto body = apicBody (picture, mime);
        zlib.write (body.getData(), body.getSize());
        const juce::MemoryBlock zeros (1 << 20, true);
        for (int i = 0; i < 64; ++i)
            zlib.write (zeros.getData(), zeros.getSize());
    }
    // Flag 0x0080 is the ID3v2.3 compression bit, which is why the inflated size precedes the zlib
    // data.
    write ("a compressed cover frame inflating to 64 MB", "compressed.mp3",
           withTag ({{"APIC", 0x0080, packed.getMemoryBlock()}}), false);

    // The cover comes after 300 000 text frames here, and before them in the next file.
    auto coverLast = textFrames (300000);
    coverLast.push_back ({"APIC", 0, apicBody (picture, mime)});
    write ("300 000 frames before the cover", "frames-first.mp3", withTag (coverLast), false);

    auto coverFirst = textFrames (300000);
    coverFirst.insert (coverFirst.begin(), {"APIC", 0, apicBody (picture, mime)});
    write ("the cover before 300 000 frames", "cover-first.mp3", withTag (coverFirst), true);

    juce::MemoryOutputStream comments;
    comments.writeInt (0); // empty vendor string (little-endian counts, as Vorbis writes them)
    // A million 7-byte comments; the block is 7 000 008 bytes, within the 24-bit length.
    comments.writeInt (1000000);
    for (int i = 0; i < 1000000; ++i)
    {
        comments.writeInt (3);
        comments.write ("a=b", 3);
    }
    // Block type 4 is VORBIS_COMMENT, 6 is PICTURE.
    write ("1 000 000 comments before the cover", "comments.flac",
           flacWithBlocks (flac, {{4, comments.getMemoryBlock()}, {6, flacPictureBody (picture, mime)}}), true);

    // 100 000 empty type-1 (PADDING) blocks of 4 header bytes each, 400 KB, then the picture.
    std::vector<std::pair<int, juce::MemoryBlock>> padding (100000, {1, juce::MemoryBlock()});
    padding.push_back ({6, flacPictureBody (picture, mime)});
    write ("100 000 blocks before the cover", "blocks.flac", flacWithBlocks (flac, padding), false);
    return files;
}
// Well-formed versions of the same structures with small counts, as material for mutation; seven
// entries when both writes below succeed, five otherwise.
std::vector<HostileFile> structureSeeds (const juce::File& folder)
{
    std::vector<HostileFile> seeds;
    const auto none = juce::MemoryBlock();

    // Two 16-byte sub-chunks: labl for cue 1 "one" and note for cue 2 "two", each text
    // NUL-terminated.
    const auto labels = bytes (
        [] (auto& out)
        {
            out.write ("adtllabl", 8);
            out.writeInt (8);
            out.writeInt (1);
            out.write ("one", 4);
            out.write ("note", 4);
            out.writeInt (8);
            out.writeInt (2);
            out.write ("two", 4);
        });
    const auto cue = bytes (
        [] (auto& out)
        {
            // Two points, each id, position, "data", chunk start 0, block start 0, sample offset;
            // positions 10 and 20 lie within the 100 frames.
            out.writeInt (2);
            for (int point = 1; point <= 2; ++point)
            {
                out.writeInt (point);
                out.writeInt (point * 10);
                out.write ("data", 4);
                out.writeInt (0);
                out.writeInt (0);
                out.writeInt (point * 10);
            }
        });
    const auto smpl = bytes (
        [] (auto& out)
        {
            // One loop: id 1, type 0, from frame 10 to 90, no fraction, play count 0.
            for (const int v : {0, 0, 20833, 60, 0, 0, 0, 1, 0})
                out.writeInt (v);
            for (const int v : {1, 0, 10, 90, 0, 0})
                out.writeInt (v);
        });
    seeds.push_back (
        {"labels, cue points and a loop", "chunks.wav",
         wavWithChunks (join ({riffChunk ("cue ", cue), riffChunk ("smpl", smpl)}), riffChunk ("LIST", labels), 100),
         100});
    seeds.push_back ({"bext and iXML", "bwf.wav",
                      wavWithChunks (riffChunk ("bext", juce::MemoryBlock (602, true)),
                                     riffChunk ("iXML", text ("<BWFXML><A><B><C>x</C></B></A></BWFXML>")), 100),
                      100});
    // Builds the whole hostile chunk set and keeps only the RF64 and extensible files, moved out
    // of the temporary vector.
    for (auto& c : hostileChunkFiles())
        if (juce::String (c.fileName) == "rf64.wav" || juce::String (c.fileName) == "mask.wav")
            seeds.push_back (std::move (c));

    juce::MemoryOutputStream marks, comments;
    // Three markers at 10, 20 and 30 named "abc"; length byte plus 3 characters is even, so no
    // pad.
    marks.writeShortBigEndian (3);
    comments.writeShortBigEndian (2);
    for (int i = 1; i <= 3; ++i)
    {
        marks.writeShortBigEndian ((short) i);
        marks.writeIntBigEndian (i * 10);
        marks.write ("\x03"
                     "abc",
                     4);
    }
    for (int i = 1; i <= 2; ++i)
    {
        // Two comments, timestamp 0, tied to markers 1 and 2, text "hi".
        comments.writeIntBigEndian (0);
        comments.writeShortBigEndian ((short) i);
        comments.writeShortBigEndian (2);
        comments.write ("hi", 2);
    }
    seeds.push_back (
        {"markers and comments", "marks.aiff",
         aiffWith (join ({aiffChunk ("MARK", marks.getMemoryBlock()), aiffChunk ("COMT", comments.getMemoryBlock())})),
         100});

    // The tags around a short MP3 and FLAC: a few text frames, a compressed cover frame,
    // then a plain one; comments, then a picture block.
    const auto tone =
        testhelpers::makeBuffer (2, 4410, [] (int, int i) { return testhelpers::sine (440.0, 44100.0, i, 0.3f); });
    // On a failed write or load only the five seeds built so far are returned.
    const auto mp3File = folder.getChildFile ("seed.mp3"), flacFile = folder.getChildFile ("seed.flac");
    juce::MemoryBlock mp3, flac;
    if (!testhelpers::writeMp3File (mp3File, tone, 44100.0) ||
        !testhelpers::writeAudioFile (flacFile, tone, 44100.0, 16) || !mp3File.loadFileAsData (mp3) ||
        !flacFile.loadFileAsData (flac))
        return seeds;

    // Only the 8-byte PNG signature, no image data.
    const auto cover = juce::MemoryBlock ("\x89PNG\r\n\x1a\n", 8);
    juce::MemoryOutputStream packed;
    const auto picture = apicBody (cover, "image/png");
    // Unlike the hostile frame, the declared inflated size is the true one.
    packed.writeIntBigEndian ((int) picture.getSize());
    {
        juce::GZIPCompressorOutputStream zlib (packed, 9);
        zlib.write (picture.getData(), picture.getSize());
    }
    // TIT2 body is encoding 0 then "title", with no terminator.
    const auto tag = id3v23Tag ({{"TIT2", 0, juce::MemoryBlock ("\0title", 6)},
                                 {"TXXX", 0, juce::MemoryBlock ("\0a\0b", 4)},
                                 {"APIC", 0x0080, packed.getMemoryBlock()},
                                 {"APIC", 0, picture}});
    // 4410 is the frame count of the tone just written.
    seeds.push_back ({"ID3v2 frames, compressed and plain", "tags.mp3", join ({tag, mp3}), 4410});

    juce::MemoryOutputStream vorbis;
    // Empty vendor string, then three length-prefixed comments.
    vorbis.writeInt (0);
    vorbis.writeInt (3);
    for (const char* c : {"A=1", "B=2", "C=3"})
    {
        vorbis.writeInt (3);
        vorbis.write (c, 3);
    }
    seeds.push_back ({"comments and a picture block", "tags.flac",
                      flacWithBlocks (flac, {{4, vorbis.getMemoryBlock()}, {6, flacPictureBody (cover, "image/png")}}),
                      4410});
    return seeds;
}
} // namespace fuzz
