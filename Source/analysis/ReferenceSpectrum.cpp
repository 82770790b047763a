// Whole-file averages through the spectrum's own engine, on a thread, kept per settings.
#include "analysis/ReferenceSpectrum.h"

#include "formats/AudioFileValidation.h"
#include "formats/FiniteSampleReader.h"

#include <cmath>
#include <tuple>

namespace
{
// The destructor waits this long for run to leave; compute asks its stop test once per run of
// samples, so a stop lands after at most one read and push.
constexpr int stopTimeoutMs = 4000;
} // namespace

float ReferenceSpectrum::Curve::levelAt (float hz, int channel) const
{
    const auto n = frequencies.size();
    // No points, or a frequency that is zero, negative or NaN (the negated test catches NaN),
    // reads as the engine's floor.
    if (n == 0 || !(hz > 0.0f))
        return SpectrumEngine::floorDb;
    const auto level = [&] (size_t p)
    {
        // Any channel of 0 or more is masked to 0 or 1; -1 averages the two in power, e.g. -10 dB
        // and -20 dB give powers 0.1 and 0.01, mean 0.055, about -12.6 dB.
        if (channel >= 0)
            return levels[channel & 1][p];
        const double power = 0.5 * (std::pow (10.0, levels[0][p] / 10.0) + std::pow (10.0, levels[1][p] / 10.0));
        return (float) (10.0 * std::log10 (juce::jmax (1.0e-30, power)));
    };
    // The first point at or above hz; frequencies below the first point or above the last take
    // that end point's level.
    const auto above = (size_t) (std::lower_bound (frequencies.begin(), frequencies.end(), hz) - frequencies.begin());
    if (above == 0)
        return level (0);
    if (above >= n)
        return level (n - 1);
    const auto lo = frequencies[above - 1], hi = frequencies[above];
    // The position between the two points in log frequency, e.g. lo 1000 Hz, hi 2000 Hz, hz 1414
    // Hz gives t of about 0.5; a lower point at 0 Hz gives t = 0, its own level.
    const float t = lo > 0.0f ? (float) (std::log (hz / lo) / std::log (hi / lo)) : 0.0f;
    return level (above - 1) + t * (level (above) - level (above - 1));
}

bool ReferenceSpectrum::Key::operator<(const Key& o) const
{
    const auto tie = [] (const Key& k)
    {
        const auto& s = k.settings;
        // Only these fields order keys, so keys that differ only in averaging or its time are the
        // same map entry.
        return std::make_tuple (k.path, s.transformSize, s.smoothingOctaves, s.tiltDbPerOctave, s.midSide);
    };
    return tie (*this) < tie (o);
}

ReferenceSpectrum::ReferenceSpectrum (juce::AudioFormatManager& f) : juce::Thread ("Reference spectrum"), formats (f) {}

ReferenceSpectrum::~ReferenceSpectrum()
{
    // Dropping a posted update first keeps onReady from being called after destruction.
    cancelPendingUpdate();
    signalThreadShouldExit();
    // Wakes a run that waits without timeout, so it sees the exit flag.
    work.signal();
    stopThread (stopTimeoutMs);
}

std::shared_ptr<const ReferenceSpectrum::Curve> ReferenceSpectrum::get (const juce::File& file,
                                                                        const SpectrumEngine::Settings& settings)
{
    // Averaging and its time do not change a whole file's average: they are not in the key.
    Key key{file.getFullPathName(), settings};
    key.settings.averaging = SpectrumEngine::Averaging::infinite;
    key.settings.averageSeconds = 1.0f;
    {
        const std::lock_guard<std::mutex> l (lock);
        if (const auto found = kept.find (key); found != kept.end())
            return found->second;
        // Only the latest miss waits: an earlier request not yet taken is replaced.
        wanted = key;
    }
    if (!isThreadRunning())
        startThread (juce::Thread::Priority::low);
    work.signal();
    // On a miss the caller gets nothing now and calls again after onReady.
    return nullptr;
}

std::shared_ptr<const ReferenceSpectrum::Curve> ReferenceSpectrum::compute (juce::AudioFormatManager& formats,
                                                                            const juce::File& file,
                                                                            const SpectrumEngine::Settings& asked,
                                                                            const std::function<bool()>& shouldStop)
{
    auto opened = AudioFileValidation::open (formats, file);
    // An unreadable file yields no curve, so it is never kept and is tried again on the next get.
    if (opened.reader == nullptr)
        return nullptr;
    FiniteSampleReader reader (std::move (opened.reader));

    auto settings = asked;
    settings.averaging = SpectrumEngine::Averaging::infinite;
    SpectrumEngine engine;
    engine.prepare (reader.sampleRate, settings);

    // Pushed in runs of half the longest transform: every frame of the short transform and
    // half-overlapping frames of the long ones.
    const int run =
        juce::jmax (SpectrumEngine::hopSize,
                    (settings.transformSize == SpectrumEngine::multiResolution ? 16384 : settings.transformSize) / 2);
    const int channels = (int) reader.numChannels;
    // Room for at least two channels; a mono file's one channel is read as both left and right
    // below.
    juce::AudioBuffer<float> chunk (juce::jmax (2, channels), run);
    std::vector<float> mid ((size_t) run), side ((size_t) run);
    for (juce::int64 at = 0; at < reader.lengthInSamples; at += run)
    {
        if (shouldStop && shouldStop())
            return nullptr;
        const int n = (int) std::min<juce::int64> (run, reader.lengthInSamples - at);
        // Clearing leaves the last, shorter run's tail silent.
        chunk.clear();
        reader.read (&chunk, 0, n, at, true, true);
        const float* l = chunk.getReadPointer (0);
        const float* r = chunk.getReadPointer (channels > 1 ? 1 : 0);
        if (settings.midSide)
        {
            for (int i = 0; i < n; ++i)
            {
                // Scaled by sqrt2/2 so power is kept: L = R = 1 gives mid 1.414, side 0, both sums
                // of squares 2.
                mid[(size_t) i] = (l[i] + r[i]) * juce::MathConstants<float>::sqrt2 * 0.5f;
                side[(size_t) i] = (l[i] - r[i]) * juce::MathConstants<float>::sqrt2 * 0.5f;
            }
            l = mid.data();
            r = side.data();
        }
        engine.push (l, r, n);
    }

    auto curve = std::make_shared<Curve>();
    curve->frequencies.assign (engine.frequencies(), engine.frequencies() + engine.size());
    for (int ch = 0; ch < 2; ++ch)
        curve->levels[ch].assign (engine.levels (ch), engine.levels (ch) + engine.size());
    // E.g. 480000 samples at 48000 Hz give 10 seconds.
    curve->seconds = (double) reader.lengthInSamples / reader.sampleRate;
    return curve;
}

void ReferenceSpectrum::run()
{
    while (!threadShouldExit())
    {
        std::optional<Key> key;
        {
            const std::lock_guard<std::mutex> l (lock);
            // Taking and clearing under the lock lets a get during the computation set a new
            // request, which the stop test sees.
            key = std::exchange (wanted, std::nullopt);
        }
        if (!key)
        {
            work.wait (-1);
            continue;
        }

        auto curve = compute (formats, juce::File (key->path), key->settings,
                              [this, &key]
                              {
                                  // Another file or setting asked for meanwhile: that one first.
                                  const std::lock_guard<std::mutex> l (lock);
                                  // Keys neither less nor greater are equal; a different wanted
                                  // key stops this one and is taken next time round.
                                  return threadShouldExit() || (wanted && (*wanted < *key || *key < *wanted));
                              });
        if (curve == nullptr)
            continue;
        {
            const std::lock_guard<std::mutex> l (lock);
            kept[*key] = std::move (curve);
            order.push_back (*key);
            // Eviction by order of computing: the seventeenth curve removes the first kept.
            if (order.size() > maxKept)
            {
                kept.erase (order.front());
                order.erase (order.begin());
            }
        }
        // Posts to the message thread; curves finished before it runs share one onReady call.
        triggerAsyncUpdate();
    }
}

void ReferenceSpectrum::handleAsyncUpdate()
{
    if (onReady)
        onReady();
}
