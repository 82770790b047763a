// Switches what the plug-in outputs between the mix (what it would output otherwise) and
// a reference, without a click: a raised-cosine crossfade of fadeSeconds, the reference
// at its loudness-matching gain. The audio thread's side: fixed work per frame, nothing
// allocated, locked or posted.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class ReferenceSwitch
{
public:
    /** How long a switch takes. */
    static constexpr double fadeSeconds = 0.005;
    /** The gain is held within this many dB either way. */
    static constexpr float maxGainDb = 24.0f;

    void prepare (double sampleRate) noexcept;

    /** Any thread: which one is heard, and the reference's gain. */
    void setReferenceHeard (bool shouldHearReference) noexcept { wantReference = shouldHearReference; }
    bool isReferenceHeard() const noexcept { return wantReference.load(); }
    void setReferenceGainDb (float db) noexcept;
    float getReferenceGainDb() const noexcept { return gainDb.load(); }

    /** True while any of the reference is heard (heard, or fading in or out). */
    bool isReferenceAudible() const noexcept { return audible.load(); }

    /** The audio thread: `buffer` holds the mix, `reference` the reference's frames for the
        same block (at least numSamples of its first two channels); what is heard goes into
        `buffer`. */
    void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& reference,
                  int numSamples) noexcept;

private:
    std::atomic<bool> wantReference{false}, audible{false};
    std::atomic<float> gainDb{0.0f};

    // Audio thread.
    double position = 0.0; // 0 the mix, 1 the reference
    double step = 1.0;
    float appliedGain = 1.0f;
};
