// The fuzz harness: thousands of structure-aware mutants of small seed files through
// measurement, cover art and playback, then a folder of them through the background
// analyser. Any crash, sanitizer report, hang or broken promise fails the run; the
// mutant being driven is always on disk at build/fuzz/current.* to reproduce it.
//
// PELKA_FUZZ_MUTANTS sets how many mutants (default 3000); PELKA_FUZZ_SEED the first
// mutation seed, so a long run can continue where another stopped.
#include "fuzz/FileMutator.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/HostileFiles.h"

#include "helpers/TestAudioFiles.h"
#include "playlist/PlaylistMetadataAnalyzer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace
{
#ifndef PELKA_FUZZ_DIR
#define PELKA_FUZZ_DIR "fuzz"
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif

// No single file may take longer than this anywhere (measurement has its own 10 s budget).
constexpr double hangLimitSeconds = 60.0;

int envInt (const char* name, int fallback)
{
    const char* v = std::getenv (name);
    return v != nullptr ? juce::String (v).getIntValue() : fallback;
}

long peakRssKiB()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/** Aborts the process, naming the file, when one step outlasts the hang limit. */
class HangWatchdog
{
public:
    HangWatchdog() :
        thread (
            [this]
            {
                while (!quit.load())
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (200));
                    const double started = stepStarted.load();
                    if (started > 0.0 && juce::Time::getMillisecondCounterHiRes() - started > hangLimitSeconds * 1000.0)
                    {
                        std::cerr << "HANG: " << current.load() << " took longer than " << hangLimitSeconds << " s"
                                  << std::endl;
                        std::abort();
                    }
                }
            })
    {
    }

    ~HangWatchdog()
    {
        quit.store (true);
        thread.join();
    }

    void begin (const char* what)
    {
        current.store (what);
        stepStarted.store (juce::Time::getMillisecondCounterHiRes());
    }
    void end() { stepStarted.store (0.0); }

private:
    std::atomic<bool> quit{false};
    std::atomic<double> stepStarted{0.0};
    std::atomic<const char*> current{""};
    std::thread thread;
};

juce::File fuzzFolder()
{
    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (PELKA_FUZZ_DIR);
    folder.createDirectory();
    return folder;
}
} // namespace

TEST (Fuzz, MutatedFilesNeitherCrashNorHangNorShowGarbage)
{
    testhelpers::TempFolder temp;
    auto seeds = fuzz::makeSeeds (temp.getFile ("seeds"));
    ASSERT_EQ (seeds.size(), 24u) << "every format with every cover";
    // And the chunks and tags around the audio, whose counts and sizes the mutations reach.
    const auto structures = fuzz::structureSeeds (temp.getFile ("seeds"));
    ASSERT_EQ (structures.size(), 7u) << "every chunk and tag structure";
    for (const auto& s : structures)
    {
        const juce::String fileName (s.fileName);
        seeds.push_back ({fileName.upToLastOccurrenceOf (".", false, false),
                          fileName.fromLastOccurrenceOf (".", true, false), s.bytes});
    }

    const int mutants = envInt ("PELKA_FUZZ_MUTANTS", 3000);
    const auto firstSeed = (juce::uint32) envInt ("PELKA_FUZZ_SEED", 1);
    const auto folder = fuzzFolder();

    PelkaDravishAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    // The idle plug-in, with an ordinary file played once, is the memory baseline.
    {
        const auto plain = folder.getChildFile ("current" + seeds.front().extension);
        plain.replaceWithData (seeds.front().bytes.getData(), seeds.front().bytes.getSize());
        fuzz::driveFile (plain, processor, 0);
    }
    const long idleKiB = peakRssKiB();

    HangWatchdog watchdog;
    int readable = 0, failures = 0;
    double slowestMs = 0.0;
    std::string slowestName;

    for (int n = 0; n < mutants; ++n)
    {
        const auto mutationSeed = firstSeed + (juce::uint32) n;
        const auto& seed = seeds[(size_t) n % seeds.size()];
        fuzz::FileMutator mutator (mutationSeed);
        const auto bytes = mutator.mutate (seed.bytes);

        const auto file = folder.getChildFile ("current" + seed.extension);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        const auto name = seed.name.toStdString() + " mutation " + std::to_string (mutationSeed);

        watchdog.begin (name.c_str());
        const auto report = fuzz::driveFile (file, processor, mutationSeed);
        watchdog.end();

        readable += report.readable ? 1 : 0;
        if (report.slowestStepMs > slowestMs)
        {
            slowestMs = report.slowestStepMs;
            slowestName = name;
        }

        for (const auto& problem : report.problems)
        {
            ADD_FAILURE() << name << ": " << problem;
            if (++failures == 1)
                file.copyFileTo (folder.getChildFile ("failed-" + juce::String (mutationSeed) + seed.extension));
        }

        // Change messages from the transport pile up unless the loop runs now and then.
        if (n % 64 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    const long growthMiB = (peakRssKiB() - idleKiB) / 1024;
    std::cout << "fuzz: " << mutants << " mutants, " << readable << " readable, slowest step " << slowestMs << " ms ("
              << slowestName << "), peak memory " << growthMiB << " MiB above idle" << std::endl;

    EXPECT_LT (slowestMs, defaultMeasurementBudgetSeconds * 1000.0 * (underSanitizer ? 3.0 : 1.0));
    if (!underSanitizer) // the sanitizers' own shadow memory and quarantine would count too
        EXPECT_LE (growthMiB, 64);
}

// Every file a fuzz run ever broke the product with, kept as a fixture.
TEST (Fuzz, FilesThatOnceFailedStayHarmless)
{
    const auto fixtures = juce::File (PELKA_FIXTURE_DIR).findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_FALSE (fixtures.isEmpty());

    PelkaDravishAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    for (const auto& file : fixtures)
        for (const auto& problem : fuzz::driveFile (file, processor, 1).problems)
            ADD_FAILURE() << file.getFileName() << ": " << problem;
}

// A folder of mutants and crafted files, with a symbolic link loop, through import and
// the background analyser: every row ends measured, with figures or a reason.
TEST (Fuzz, FolderOfDamagedFilesImportsAndMeasures)
{
    testhelpers::TempFolder temp;
    const auto seeds = fuzz::makeSeeds (temp.getFile ("seeds"));
    const auto dropped = temp.getFile ("dropped");
    dropped.getChildFile ("deep").createDirectory();

    constexpr int count = 240;
    for (int n = 0; n < count; ++n)
    {
        const auto& seed = seeds[(size_t) n % seeds.size()];
        fuzz::FileMutator mutator (100000u + (juce::uint32) n);
        const auto bytes = mutator.mutate (seed.bytes);
        dropped.getChildFile (n % 2 == 0 ? "deep" : ".")
            .getChildFile (juce::String (n) + seed.extension)
            .replaceWithData (bytes.getData(), bytes.getSize());
    }

    // deep/loop -> the dropped folder itself: followed once, never again.
    ASSERT_TRUE (dropped.createSymbolicLink (dropped.getChildFile ("deep/loop"), true));

    PelkaDravishAudioProcessor processor;
    HangWatchdog watchdog;
    watchdog.begin ("folder import");
    processor.getImporter().import ({dropped.getFullPathName()});
    ASSERT_TRUE (processor.getImporter().waitUntilIdle (60000));
    watchdog.end();

    EXPECT_EQ (processor.getPlaylist().size(), count);

    const auto allMeasured = [&]
    {
        const auto items = processor.getPlaylist().getItems();
        return std::all_of (items.begin(), items.end(), [] (const auto& i) { return i.analysed; });
    };
    ASSERT_TRUE (testhelpers::pumpMessagesUntil (allMeasured, underSanitizer ? 600000 : 120000));

    for (const auto& item : processor.getPlaylist().getItems())
    {
        const auto& m = item.measurement;
        if (m.error.isNotEmpty())
            continue;
        EXPECT_TRUE (std::isfinite (m.durationSeconds) && m.durationSeconds >= 0.0) << item.file.getFileName();
        EXPECT_TRUE (m.silent || m.noAudio || (std::isfinite (m.rmsDb) && m.crestFactor >= 1.0))
            << item.file.getFileName();
        EXPECT_GE (m.sampleRate, 1000.0) << item.file.getFileName();
    }
}

namespace
{
long statusKiB (const char* field)
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    return status.fromFirstOccurrenceOf (field, false, false).trim().getLargeIntValue();
}

/** Drives the file in a forked child, whose peak resident memory starts at what the
    parent holds now: the child's growth is the file's own cost. -1 if the child died. */
int childPeakGrowthMiB (const juce::File& file)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        PelkaDravishAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        const long idle = statusKiB ("VmRSS:");
        fuzz::driveFile (file, processor, 1);
        _exit ((int) juce::jlimit (0L, 250L, (statusKiB ("VmHWM:") - idle) / 1024));
    }

    int status = 0;
    waitpid (pid, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

// The most an accepted file may cost: covers at the size caps, the widest accepted
// header with a lying size, and claims far beyond the caps.
TEST (Fuzz, CraftedFilesStayWithinTheMemoryBudget)
{
    if (underSanitizer)
        GTEST_SKIP() << "the sanitizers' shadow memory would count too";

    testhelpers::TempFolder temp;
    const auto tone =
        testhelpers::makeBuffer (2, 4410, [] (int, int i) { return testhelpers::sine (440.0, 44100.0, i); });

    struct Case
    {
        const char* name;
        const char* fileName;
        std::function<juce::MemoryBlock()> cover;
        const char* mime;
    };
    const Case cases[] = {
        {"4096 x 4096 JPEG cover", "jpeg.mp3", [] { return fuzz::makeJpeg (4096, 4096); }, "image/jpeg"},
        {"4000 x 4000 PNG cover", "png.flac", [] { return fuzz::makePng (4000, 4000); }, "image/png"},
        {"3000 x 3000 GIF cover", "gif.wav", [] { return fuzz::makeGif (3000, 3000); }, "image/gif"},
        {"PNG cover claiming 100000 x 100000", "huge.aiff",
         []
         {
             auto png = fuzz::makePng (8, 8);
             auto* b = static_cast<juce::uint8*> (png.getData());
             b[17] = 0x01, b[18] = 0x86, b[19] = 0xa0, b[21] = 0x01, b[22] = 0x86, b[23] = 0xa0; // 100000 each
             return png;
         },
         "image/png"},
    };

    for (const auto& c : cases)
    {
        const auto file = temp.getFile (c.fileName);
        const bool written = file.hasFileExtension ("mp3") ? testhelpers::writeMp3File (file, tone, 44100.0)
                                                           : testhelpers::writeAudioFile (file, tone, 44100.0, 16);
        ASSERT_TRUE (written && fuzz::embedPicture (file, c.cover(), c.mime)) << c.name;

        const int growth = childPeakGrowthMiB (file);
        std::cout << "memory: " << c.name << ": " << growth << " MiB above idle" << std::endl;
        EXPECT_GE (growth, 0) << c.name << ": the child died";
        EXPECT_LE (growth, 64) << c.name;
    }

    // Chunks around the audio and tags that claim huge counts, sizes and nesting.
    for (const auto& c : fuzz::hostileChunkFiles())
    {
        const auto file = temp.getFile (c.fileName);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const int growth = childPeakGrowthMiB (file);
        std::cout << "memory: " << c.name << ": " << growth << " MiB above idle" << std::endl;
        EXPECT_GE (growth, 0) << c.name << ": the child died";
        EXPECT_LE (growth, 64) << c.name;
    }
    const auto tagFolder = temp.getFile ("tags");
    tagFolder.createDirectory();
    for (const auto& c : fuzz::hostileTagFiles (tagFolder, fuzz::makePng (64, 64), "image/png"))
    {
        const int growth = childPeakGrowthMiB (c.file);
        std::cout << "memory: " << c.name << ": " << growth << " MiB above idle" << std::endl;
        EXPECT_GE (growth, 0) << c.name << ": the child died";
        EXPECT_LE (growth, 64) << c.name;
    }

    // The widest header accepted: 64 channels at 768 kHz, 32-bit, with a data chunk
    // that claims 4 GB and a file of a few frames.
    juce::MemoryOutputStream wav;
    wav << fuzz::pcmWavHeader (64, 768000, 32, 0xffffffff, 0xfffffff0);
    for (int i = 0; i < 256 * 64; ++i)
        wav.writeByte ((char) i);
    const auto widest = temp.getFile ("widest.wav");
    widest.replaceWithData (wav.getData(), wav.getDataSize());
    const int growth = childPeakGrowthMiB (widest);
    std::cout << "memory: widest accepted header: " << growth << " MiB above idle" << std::endl;
    EXPECT_GE (growth, 0);
    EXPECT_LE (growth, 64);
}
