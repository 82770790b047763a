// The plug-in window: the title bar, the playlist, the three views with their level
// range, the visualiser controls and the import section, refreshed by a 16 ms tick.
#pragma once

#include <optional>

#include "audio/PluginProcessor.h"
#include "look/PelkaLookAndFeel.h"
#include "views/OscilloscopeComponent.h"
#include "views/SpectrumComponent.h"
#include "views/WaterfallComponent.h"
#include "window/ImportSection.h"
#include "window/MeterPanel.h"
#include "window/PlaylistPanel.h"
#include "window/TitleBar.h"
#include "window/VisualiserControls.h"

#include <juce_gui_extra/juce_gui_extra.h>

class PelkaDravishAudioProcessorEditor : public juce::AudioProcessorEditor,
                                         public juce::Timer,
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
    /** The window's keys, wherever the focus is (unless a text field takes them): Space
        plays or pauses, up and down go to the previous and next row, left and right seek
        by seekStepSeconds, R switches between the mix and the reference, Ctrl+Z undoes the
        last removal of rows. */
    bool keyPressed (const juce::KeyPress& key) override;
    static constexpr double seekStepSeconds = 5.0;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Takes the theme's colours everywhere in the window. */
    void updateThemeColors();

private:
    // Outlives every child that draws with it.
    juce::SharedResourcePointer<PelkaLookAndFeel> lookAndFeel;

public:
    PelkaDravishAudioProcessor& audioProcessor;
    TitleBar titleBar;
    PlaylistPanel playlistPanel;
    OscilloscopeComponent oscilloscope;
    SpectrumComponent spectrum;
    WaterfallComponent waterfall;
    juce::Slider dbRangeSlider;
    VisualiserControls visualiserControls;
    ImportSection importSection;
    MeterPanel meterPanel;

private:
    void playlistChanged() override;
    void playlistSelectionChanged() override;

    /** Sets every control and view from the processor's saved settings. */
    void applySettings (const ViewSettings& settings);
    /** Writes the controls' state back into the processor, to be saved with the project. */
    void storeSettings();
    void showViewMode (int mode);
    /** The level range's values in its tooltip. */
    void showDbRange();
    /** Looks for a while whether the host's window shows the whole editor. */
    void checkHostFitSoon();
    /** Shrinks the editor to what the host's window shows, when it shows less. */
    void fitHostWindow();
    /** The playlist's column at a window width. */
    static int playlistWidthFor (int windowWidth);

public:
    /** A saved window size made to fit a screen's free area (the window's frame and the
        desktop's panels left out), never below the minimum. */
    static juce::Point<int> fittedSize (juce::Point<int> saved, juce::Rectangle<int> screenUserArea);

    /** The views as shown (scope, spectrum, sonogram, whichever are visible, in their
        layout and theme) drawn at `width` pixels wide, the height in proportion: each view
        is laid out at that size for the picture, so it is sharp, then put back. */
    juce::Image renderViews (int width);
    /** Writes renderViews (width) as PNG; false when it cannot be written. */
    bool savePicture (const juce::File& file, int width);

    /** A right click on a view offers the picture, at the window's size or wider. */
    void mouseDown (const juce::MouseEvent& e) override;

    /** Writes the playlist's report to the file, CSV or (for a .json name) JSON, judged
        against the meters' delivery target; false when it cannot be written. */
    bool writeReport (const juce::File& file);

    /** The stand-alone window fills its screen (beyond the largest size a project keeps)
        and comes back to the size it had. A plug-in's window is its host's. */
    void toggleFullScreen();

private:
    /** The free area of the screen the window is on (or the main one), if there is a screen. */
    std::optional<juce::Rectangle<int>> screenUserArea() const;
    std::optional<juce::Point<int>> sizeBeforeFullScreen;
    /** The reference's average for the spectrum, under the current settings (computed in
        the background the first time). */
    void refreshReferenceCurve();
    /** The A/B switch and the R key: the other one heard, or the selected row made the
        reference when there is none. */
    void toggleReference();
    /** "Export Report...": asks where, in the folder of the last import, then writes it. */
    void exportReport();
    /** "Save Picture...": asks where, then writes the views at that width. */
    void choosePictureFile (int width);
    juce::Rectangle<int> viewsArea() const;
    std::unique_ptr<juce::FileChooser> pictureChooser;
    std::unique_ptr<juce::FileChooser> reportChooser;
    int ticksSinceReference = 0;

    bool applyingSettings = true; // until the saved settings are applied: construction must not overwrite them
    juce::uint32 appliedSettingsSerial = 0;
    int viewMode = 0;
    int hostFitTicksLeft = 0;
    int ticksSinceMeters = 0;
    float peakDecay = ViewSettings{}.peakDecayDbPerSecond; // set only by a restored state
    std::vector<float> drainLeft, drainRight;
    int pairsSinceRow = 0; // the audio the next sonogram row stands for, frozen time included
    juce::TooltipWindow tooltipWindow{this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelkaDravishAudioProcessorEditor)
};
