// The file source section: import files and folders, clear the file, DAW sync,
// play/pause, the position slider with the elapsed and total time, and the status line
// that says what is being analysed.
#pragma once

#include "audio/FilePlayer.h"
#include "playlist/PlaylistImporter.h"
#include "playlist/PlaylistPlayback.h"
#include "playlist/ReferenceComparison.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <tuple>

class ImportSection : public juce::Component
{
public:
    ImportSection (FilePlayer& player, PlaylistPlayback& playback, PlaylistImporter& importer,
                   ReferenceComparison& comparison);

    void resized() override;

    /** Enables the controls for what is loaded and sets the status line. */
    void update();

    /** The tick: play/pause caption and the position, unless the user drags it. */
    void refresh();

    /** The position slider's seek: only while the user drags it, with a file
        loaded and DAW sync off. */
    void seekFromPositionSlider (bool userIsDragging);

    /** What the chooser gives back: files are added to the playlist (the first loaded),
        folders walked in the background; the folder is remembered for the next time. */
    void importChosen (const juce::Array<juce::File>& chosen);

    /** In the stand-alone app there is no host transport: DAW sync is unavailable. */
    void setHostTransportAvailable (bool available);

    /** "1:05 / 4:00" while playing; tenths of a second while paused ("1:05.3 / 4:00"). */
    static juce::String timeText (double elapsedSeconds, double totalSeconds, bool paused);

    void updateColours();

    juce::GroupComponent importGroup;
    juce::TextButton importButton{"Import File..."}, clearButton{"Clear File"}, dawSyncButton{"DAW Sync: OFF"},
        playButton{"Play"}, referenceButton{"A: Mix"};
    juce::Slider positionSlider;
    juce::Label timeLabel, modeLabel;

    static const juce::String liveModeText;

    /** The A/B switch's caption and tooltip for what is heard (the tick). */
    void refreshReference();

    /** The A/B switch: the window hears the reference or the mix, or makes the selected
        row the reference when there is none. */
    std::function<void()> onReferenceClicked;

private:
    void chooseFile();

    FilePlayer& player;
    PlaylistPlayback& playback;
    PlaylistImporter& importer;
    ReferenceComparison& comparison;
    std::unique_ptr<juce::FileChooser> fileChooser;
    bool hostTransport = true;
    int shownReference = -1;
    juce::String matchText;
    std::tuple<juce::int64, juce::int64, bool> shownTime{-1, -1, false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportSection)
};
