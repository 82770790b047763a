// Small crafted files for each class of hostile structure around the audio: metadata
// chunks of WAV and AIFF files that claim huge counts, sizes or nesting, and tags with
// huge frames, frame counts and comment counts. Shared by the format tests (what each
// reads as), the memory budget test and the fuzz harness's seeds.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace fuzz
{
struct HostileFile
{
    const char* name;
    const char* fileName;
    juce::MemoryBlock bytes;
    juce::int64 audioFrames;   // the frames of audio the file really holds
    bool mayBeRefused = false; // a reader may also refuse it whole (with a reason)
};

/** WAV, RF64 and AIFF files whose chunks around a little audio are hostile. */
std::vector<HostileFile> hostileChunkFiles();

/** Small, well-formed files that hold each structure above with plausible counts and
    sizes (labels, cue points, loops, bext, iXML, RF64's ds64, an extensible format,
    AIFF markers and comments, ID3v2 frames compressed and plain, FLAC comments and a
    picture block): seeds from which the fuzz harness mutates the hostile ones. Needs
    `lame`; written in the folder. */
std::vector<HostileFile> structureSeeds (const juce::File& folder);

/** A short MP3 or FLAC with a hostile tag, written in the folder. */
struct HostileTagFile
{
    const char* name;
    juce::File file;
    bool hasReachableCover; // the cover lies within the caps and must be found
};

/** MP3 files with a compressed cover frame inflating to 64 MB, 300 000 frames before
    or after the cover; FLAC files with 1 000 000 comments, 100 000 blocks before the
    cover. Needs `lame`. */
std::vector<HostileTagFile> hostileTagFiles (const juce::File& folder, const juce::MemoryBlock& picture,
                                             const char* mime);

/** A 16-bit stereo WAV of `frames` frames (a quiet ramp), with the given chunks before
    and after its data chunk. */
juce::MemoryBlock wavWithChunks (const juce::MemoryBlock& before, const juce::MemoryBlock& after, int frames,
                                 int rate = 48000);

/** The 44-byte header of a PCM WAV with the size fields given as they are to be claimed. */
juce::MemoryBlock pcmWavHeader (int channels, int rate, int bits, juce::uint32 riffSizeClaim,
                                juce::uint32 dataSizeClaim);

/** One RIFF chunk: its four-character id, a size (the data's own when negative), the data. */
juce::MemoryBlock riffChunk (const char* id, const juce::MemoryBlock& data, juce::int64 claimedSize = -1);

/** An ID3v2.3 tag of the given frames (each: id, flags, body). */
struct Id3Frame
{
    const char* id;
    int flags;
    juce::MemoryBlock body;
};
juce::MemoryBlock id3v23Tag (const std::vector<Id3Frame>& frames);

/** The body of an APIC frame holding the picture. */
juce::MemoryBlock apicBody (const juce::MemoryBlock& picture, const char* mime);
} // namespace fuzz
