// The plug-in window: title bar, playlist, the three views, the visualiser
// controls and the import/transport section, refreshed by a 16 ms tick.
#pragma once

#include "audio/PluginProcessor.h"
#include "look/PelkaLookAndFeel.h"
#include "look/TitleBarButtonLookAndFeel.h"
#include "views/OscilloscopeComponent.h"
#include "views/SpectrumComponent.h"
#include "views/WaterfallComponent.h"
#include "window/PlaylistPanel.h"

#include <juce_gui_extra/juce_gui_extra.h>

class PelkaDravishAudioProcessorEditor : public juce::AudioProcessorEditor,
                                         public juce::Timer,
                                         public juce::Slider::Listener,
                                         public juce::Button::Listener,
                                         public juce::ComboBox::Listener,
                                         public juce::FileDragAndDropTarget,
                                         private Playlist::Listener
{
public:
    explicit PelkaDravishAudioProcessorEditor (PelkaDravishAudioProcessor&);
    ~PelkaDravishAudioProcessorEditor() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void updateTransportUI();
    void updateThemeColors();

    static juce::Image createAppIconImage();

    /** "Pelka Dravish v" and the build's version; the icon's line "vX.Y.Z (Release)". */
    static juce::String titleText();
    static juce::String iconVersionText();

    /** The position slider's seek: only while the user drags it, with a file
        loaded and DAW sync off. */
    void seekFromPositionSlider (bool userIsDragging);

private:
    // Outlives every child that draws with it.
    juce::SharedResourcePointer<PelkaLookAndFeel> lookAndFeel;

public:
    int viewMode = 0;
    PelkaDravishAudioProcessor& audioProcessor;
    OscilloscopeComponent oscilloscope;
    SpectrumComponent spectrum;
    WaterfallComponent waterfall;
    juce::TextButton logScaleButton{"Log Scale"};
    juce::Slider scopeRangeSlider;
    juce::Label scopeRangeLabel;
    juce::Slider dbRangeSlider;
    juce::ComboBox viewModeBox;
    juce::TextButton dawSyncButton{"DAW Sync: OFF"};
    juce::GroupComponent importGroup;
    juce::TextButton importButton{"Import File..."};
    juce::TextButton clearButton{"Clear File"};
    juce::TextButton playButton{"Play"};
    juce::Slider positionSlider;
    juce::Label modeLabel;
    juce::TextButton importPanelToggle;
    bool importPanelHidden = false;
    juce::Label titleLabel;
    juce::Image appIcon;
    juce::TextButton fullscreenButton;
    juce::TextButton themeButton;
    TitleBarButtonLookAndFeel titleBarLookAndFeel;
    std::unique_ptr<juce::FileChooser> fileChooser;
    PlaylistPanel playlistPanel;

private:
    void playlistChanged() override;
    void playlistSelectionChanged() override;

    /** Sets every control and view from the processor's saved settings. */
    void applySettings (const ViewSettings& settings);
    /** Writes the controls' state back into the processor, to be saved with the project. */
    void storeSettings();
    void showViewMode (int mode);

    bool applyingSettings = true; // until the saved settings are applied: construction must not overwrite them
    juce::uint32 appliedSettingsSerial = 0;
    void handleDawSyncClicked();
    void handleImportClicked();
    void handleClearClicked();
    void refreshTransportControls();

    std::vector<float> drainLeft, drainRight;
    juce::TooltipWindow tooltipWindow{this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelkaDravishAudioProcessorEditor)
};
