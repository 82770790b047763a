// The reference row, its player, the switch and the loudness match.
#include "playlist/ReferenceComparison.h"

ReferenceComparison::ReferenceComparison (Playlist& p, FilePlayer& r, ReferenceSwitch& s, LiveMeter& m,
                                          FilePlayer& main) :
    playlist (p),
    referencePlayer (r), referenceSwitch (s), meter (m), mainPlayer (main)
{
    // The destructor removes this listener again. In between, playlistChanged follows row removals
    // and undos.
    playlist.addListener (this);
}

ReferenceComparison::~ReferenceComparison()
{
    playlist.removeListener (this);
}

bool ReferenceComparison::setReference (int row)
{
    const auto item = playlist.getItem (row);
    // getItem gives nothing for -1 or an out-of-range row. Either way everything is cleared, but
    // only -1 reports success.
    if (!item)
    {
        playlist.setReference (-1);
        setReferenceHeard (false);
        referencePlayer.clear();
        loadedReference = juce::File();
        notice = {};
        return row == -1;
    }

    playlist.setReference (row);
    const auto result = referencePlayer.load (item->file);
    notice =
        result.wasOk() ? juce::String() : "Cannot read " + item->file.getFileName() + ": " + result.getErrorMessage();
    // After a load exactly one of these two files is set. playlistChanged compares against both,
    // so it neither reloads the same file nor retries one that failed.
    loadedReference = result.wasOk() ? item->file : juce::File();
    unreadableReference = result.wasOk() ? juce::File() : item->file;
    referencePlayer.setDawSync (mainPlayer.isDawSynced());
    if (!result.wasOk())
        setReferenceHeard (false);
    else if (isReferenceHeard())
        setReferenceHeard (true); // the new one plays where the old one did
    return result.wasOk();
}

void ReferenceComparison::setReferenceHeard (bool shouldHear)
{
    if (shouldHear && !referencePlayer.isLoaded())
        shouldHear = false;

    // The reference follows the host under DAW sync; otherwise it plays while heard and
    // waits where it was while the mix is.
    referencePlayer.setDawSync (mainPlayer.isDawSynced());
    if (shouldHear)
    {
        applyGain();
        if (!referencePlayer.isDawSynced())
            referencePlayer.play();
    }
    else if (!referencePlayer.isDawSynced())
    {
        referencePlayer.pause();
    }
    referenceSwitch.setReferenceHeard (shouldHear);
}

void ReferenceComparison::followMainPlayer()
{
    // Nothing changes without a reference, or when the sync setting already matches the main
    // player's.
    if (!referencePlayer.isLoaded() || referencePlayer.isDawSynced() == mainPlayer.isDawSynced())
        return;
    referencePlayer.setDawSync (mainPlayer.isDawSynced());
    if (isReferenceHeard() && !referencePlayer.isDawSynced())
        referencePlayer.play();
}

void ReferenceComparison::setMatching (bool shouldMatch)
{
    matching = shouldMatch;
    applyGain();
}

std::optional<float> ReferenceComparison::matchingGainDb()
{
    const auto item = playlist.getItem (playlist.getReferenceIndex());
    if (!item || !item->loudness || !std::isfinite (item->loudness->integratedLufs))
        return std::nullopt;
    const auto mix = meter.figures().integrated;
    if (!std::isfinite (mix))
        return std::nullopt;
    // The gain is the mix's loudness minus the reference's. For example, a mix at -12 and a
    // reference at -16 give +4 dB, clamped to ±maxGainDb.
    return juce::jlimit (-ReferenceSwitch::maxGainDb, ReferenceSwitch::maxGainDb,
                         (float) (mix - item->loudness->integratedLufs));
}

void ReferenceComparison::applyGain()
{
    // With matching off, or with either loudness unknown, the reference plays at 0 dB.
    const auto gain = matching ? matchingGainDb() : std::nullopt;
    referenceSwitch.setReferenceGainDb (gain.value_or (0.0f));
}

void ReferenceComparison::setReferenceWhenListed (int row)
{
    pendingReference = row;
    // The row is tried at once, in case the playlist already lists it.
    playlistChanged();
}

void ReferenceComparison::playlistChanged()
{
    // std::exchange clears the pending row before loading it, so the row is tried only once.
    if (pendingReference >= 0 && playlist.size() > pendingReference)
        setReference (std::exchange (pendingReference, -1));

    // While a row is still pending, the stored reference index is left alone.
    if (pendingReference >= 0)
        return;
    const int row = playlist.getReferenceIndex();
    // The reference's row went (removed, or the list cleared): nothing to compare with.
    if (row < 0 && loadedReference != juce::File())
        setReference (-1);
    // It came back (an undo): loaded again, unless it could not be read.
    else if (const auto item = playlist.getItem (row);
             item && item->file != loadedReference && item->file != unreadableReference)
        setReference (row);
}
