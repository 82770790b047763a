// libFuzzer entry for long, coverage-guided runs (scripts/fuzz.sh --libfuzzer): the
// first byte picks the file's format, the rest are its bytes, driven through the same
// entry points as the GoogleTest harness. With PELKA_FUZZ_CORPUS set, the seed files
// are written there first.
#include "fuzz/FuzzSeeds.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/HostileFiles.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
// The index of each extension is the value of the format byte that picks it, and TestOneInput
// takes that byte modulo the four entries: a first byte of 0x06 gives 6 % 4 = 2, so ".flac".
const char* const extensions[] = {".wav", ".aiff", ".flac", ".mp3"};

// The JUCE initialiser is the first member, so it is built before the folder and processor and
// destroyed after them; the processor is prepared once at 48 kHz with 512-sample blocks and reused
// for every input.
struct Session
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("pelka-libfuzzer", "", false);
    std::unique_ptr<PelkaDravishAudioProcessor> processor;

    Session()
    {
        scratch.createDirectory();
        processor = std::make_unique<PelkaDravishAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);
    }
    ~Session() { scratch.deleteRecursively(); }
};

// Created once in LLVMFuzzerInitialize; TestOneInput dereferences it without a check, so
// initialisation must run first.
Session* session = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    session = new Session();

    if (const char* corpus = std::getenv ("PELKA_FUZZ_CORPUS"))
    {
        const juce::File folder (corpus);
        folder.createDirectory();
        auto seeds = fuzz::makeSeeds (session->scratch.getChildFile ("seeds"));
        for (const auto& s : fuzz::structureSeeds (session->scratch.getChildFile ("seeds")))
        {
            const juce::String fileName (s.fileName);
            // Splits the seed's file name at its last dot: "cue.wav" becomes the name
            // "structure-cue" and the extension ".wav", the shape makeSeeds returns.
            seeds.push_back ({"structure-" + fileName.upToLastOccurrenceOf (".", false, false),
                              fileName.fromLastOccurrenceOf (".", true, false), s.bytes});
        }

        for (const auto& seed : seeds)
        {
            juce::MemoryBlock bytes;
            // Prepends the extension's index so that TestOneInput maps the corpus file back to the
            // same format; a seed whose extension is not listed gets no prefix byte, and its own
            // first byte then picks the format.
            for (juce::uint8 k = 0; k < std::size (extensions); ++k)
                if (seed.extension == extensions[k])
                    bytes.append (&k, 1);
            bytes.append (seed.bytes.getData(), seed.bytes.getSize());
            folder.getChildFile (seed.name).replaceWithData (bytes.getData(), bytes.getSize());
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // An empty input has no format byte, so there is nothing to drive.
    if (size < 1)
        return 0;

    const auto file =
        session->scratch.getChildFile (juce::String ("input") + extensions[data[0] % std::size (extensions)]);
    file.replaceWithData (data + 1, size - 1);

    const auto report = fuzz::driveFile (file, *session->processor, (juce::uint32) size);
    if (!report.problems.empty())
    {
        for (const auto& p : report.problems)
            fprintf (stderr, "PROBLEM: %s\n", p.c_str());
        // Aborting makes libFuzzer count the input as a crash and keep it.
        std::abort();
    }
    return 0;
}
