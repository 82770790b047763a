// The file source section: import a file, clear it, DAW sync, play/pause, the position
// slider and the status line that says what is being analysed.
#pragma once

#include "audio/FilePlayer.h"
#include "playlist/PlaylistImporter.h"
#include "playlist/PlaylistPlayback.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ImportSection : public juce::Component
{
public:
    ImportSection (FilePlayer& player, PlaylistPlayback& playback, PlaylistImporter& importer);

    void resized() override;

    /** Enables the controls for what is loaded and sets the status line. */
    void update();

    /** The tick: play/pause caption and the position, unless the user drags it. */
    void refresh();

    /** The position slider's seek: only while the user drags it, with a file
        loaded and DAW sync off. */
    void seekFromPositionSlider (bool userIsDragging);

    void updateColours();

    juce::GroupComponent importGroup;
    juce::TextButton importButton{"Import File..."}, clearButton{"Clear File"}, dawSyncButton{"DAW Sync: OFF"},
        playButton{"Play"};
    juce::Slider positionSlider;
    juce::Label modeLabel;

    static const juce::String liveModeText;

private:
    void chooseFile();

    FilePlayer& player;
    PlaylistPlayback& playback;
    PlaylistImporter& importer;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportSection)
};
