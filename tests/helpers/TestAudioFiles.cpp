// Shared test helpers.
#include "helpers/TestAudioFiles.h"

namespace testhelpers
{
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

    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

bool writeMp3File (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const auto wav = file.getSiblingFile (file.getFileNameWithoutExtension() + "-source.wav");
    if (!writeAudioFile (wav, buffer, sampleRate, 16))
        return false;

    juce::ChildProcess lame;
    const juce::StringArray args{"lame", "--quiet", "-b", "128", wav.getFullPathName(), file.getFullPathName()};
    if (!lame.start (args))
        return false;

    lame.waitForProcessToFinish (30000);
    wav.deleteFile();
    return lame.getExitCode() == 0 && file.existsAsFile();
}

bool readsOnlyFiniteSamples (juce::AudioFormatReader& reader, int maxFrames)
{
    const int n = (int) juce::jlimit<juce::int64> (0, maxFrames, reader.lengthInSamples);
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
    return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * sample / sampleRate);
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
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
} // namespace testhelpers
