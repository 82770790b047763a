// The mix held against a reference row: the reference is loaded into a player of its own,
// one switch chooses which is heard (the reference playing on from where it was, or in
// step with the host under DAW sync), and the reference plays at the gain that brings its
// whole-file loudness to the mix's live integrated loudness.
#pragma once

#include "analysis/LiveMeter.h"
#include "audio/FilePlayer.h"
#include "audio/ReferenceSwitch.h"
#include "playlist/Playlist.h"

#include <optional>

class ReferenceComparison : private Playlist::Listener
{
public:
    ReferenceComparison (Playlist& playlist, FilePlayer& referencePlayer, ReferenceSwitch& referenceSwitch,
                         LiveMeter& meter, FilePlayer& mainPlayer);
    ~ReferenceComparison() override;

    // Message thread.

    /** Makes the row the reference and loads it (-1: none, and the mix is heard again).
        Returns false when its file cannot be read (the notice says why). */
    bool setReference (int row);
    int getReferenceRow() const { return playlist.getReferenceIndex(); }
    /** The loaded reference's file name; empty without one. */
    juce::String getReferenceName() const { return loadedReference.getFileName(); }

    /** The reference follows the host's transport when the file player does (DAW sync);
        call when that may have changed. A heard reference keeps playing either way. */
    void followMainPlayer();

    /** Which one is heard. The reference cannot be heard without one loaded. */
    void setReferenceHeard (bool shouldHearReference);
    bool isReferenceHeard() const { return referenceSwitch.isReferenceHeard(); }
    void toggle() { setReferenceHeard (!isReferenceHeard()); }

    /** Loudness matching, on by default; the gain is set as the reference comes in. */
    void setMatching (bool shouldMatch);
    bool isMatching() const { return matching; }

    /** The gain that brings the reference to the mix (dB), when both are known: the mix's
        integrated loudness since the meters' last reset, the reference's whole file. */
    std::optional<float> matchingGainDb();

    /** "Cannot read NAME: reason" after a failed load; empty otherwise. */
    const juce::String& getNotice() const { return notice; }

    /** Selects the reference once a restored playlist lists its row. */
    void setReferenceWhenListed (int row);

private:
    void playlistChanged() override;
    void applyGain();

    Playlist& playlist;
    FilePlayer& referencePlayer;
    ReferenceSwitch& referenceSwitch;
    LiveMeter& meter;
    FilePlayer& mainPlayer;
    bool matching = true;
    int pendingReference = -1;
    juce::File loadedReference, unreadableReference;
    juce::String notice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceComparison)
};
