// Shared test helpers.
#include "helpers/TestAudioFiles.h"

namespace testhelpers
{
// getNonexistentChildFile picks a name not yet in use, so concurrent tests each get their own
// folder.
TempFolder::TempFolder() :
    folder (
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("pelka-test", "", false))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

juce::AudioBuffer<float> makeBuffer (int numChannels, int numSamples, const SampleFunction& fn)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, fn (c, i));
    return b;
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                     int bitsPerSample)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
        return false;

    // JUCE opens an existing file for output positioned at its end, so the old file is deleted
    // first; otherwise the new bytes would follow the old ones.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;

    // The stream is released only once a writer exists, so when writer creation fails the
    // unique_ptr still owns it.
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

namespace
{
bool runLame (juce::StringArray args)
{
    // Inserting at the front twice yields "lame --quiet" followed by the caller's arguments.
    args.insert (0, "--quiet");
    args.insert (0, "lame");
    juce::ChildProcess lame;
    if (!lame.start (args))
        return false;
    // Waits at most 30 seconds before the exit code is read.
    lame.waitForProcessToFinish (30000);
    return lame.getExitCode() == 0;
}
} // namespace

bool writeMp3File (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                   const juce::StringArray& lameOptions)
{
    // The intermediate 16-bit WAV sits next to the output as "<stem>-source.wav" and is deleted
    // whether or not lame succeeds.
    const auto wav = file.getSiblingFile (file.getFileNameWithoutExtension() + "-source.wav");
    if (!writeAudioFile (wav, buffer, sampleRate, 16))
        return false;

    auto args = lameOptions;
    args.add (wav.getFullPathName());
    args.add (file.getFullPathName());
    const bool ok = runLame (args);
    wav.deleteFile();
    return ok && file.existsAsFile();
}

std::optional<juce::AudioBuffer<float>> decodeWithLame (const juce::File& mp3)
{
    const auto wav = mp3.getSiblingFile (mp3.getFileNameWithoutExtension() + "-lame-decoded.wav");
    if (!runLame ({"--decode", mp3.getFullPathName(), wav.getFullPathName()}))
        return std::nullopt;

    juce::WavAudioFormat format;
    // Passing true hands the input stream to the reader, which deletes it.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    if (reader == nullptr)
        return std::nullopt;

    juce::AudioBuffer<float> decoded ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&decoded, 0, decoded.getNumSamples(), 0, true, true);
    // The reader is destroyed before the WAV is deleted, so the file is no longer held open.
    reader.reset();
    wav.deleteFile();
    return decoded;
}

bool readsOnlyFiniteSamples (juce::AudioFormatReader& reader, int maxFrames)
{
    // The frame count is clamped to 0..maxFrames: a 100 000-frame file with the default limit
    // reads 65 536 frames.
    const int n = (int) juce::jlimit<juce::int64> (0, maxFrames, reader.lengthInSamples);
    // At least one frame is allocated, so an empty file still gives a valid buffer; the loops then
    // check nothing and return true.
    juce::AudioBuffer<float> got ((int) reader.numChannels, juce::jmax (1, n));
    reader.read (&got, 0, n, 0, true, true);
    for (int ch = 0; ch < got.getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
            if (!std::isfinite (got.getSample (ch, i)))
                return false;
    return true;
}

float sine (double frequency, double sampleRate, int sample, float amplitude)
{
    // The phase is 2π·f·i/rate: 1000 Hz at 48 kHz, sample 12, gives a quarter cycle and so the
    // full amplitude.
    return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * sample / sampleRate);
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // The condition is tested before any pumping, so one that already holds returns true at once;
    // otherwise the loop runs in 5 ms slices until the deadline.
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
long threadWakeUps (const juce::String& threadName)
{
    long total = 0;
    // Each thread of the process has a folder under /proc/self/task; its comm file holds the name
    // cut to 15 characters, hence the compare against the first 15.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == threadName.substring (0, 15))
            total += task.getChildFile ("status")
                         .loadFileAsString()
                         .fromFirstOccurrenceOf ("voluntary_ctxt_switches:", false, false)
                         .trim()
                         .getLargeIntValue();
    return total;
}
} // namespace testhelpers
