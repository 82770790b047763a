// The file source section's controls, status line and transport.
#include "window/ImportSection.h"

#include "playlist/DroppedFileScanner.h"

#include "look/Theme.h"

namespace
{
// Inside the group: its margin, the caption's room, a row of buttons, the transport row
// and the status line on a row of its own, wide enough for a file's name.
constexpr int groupInset = 10, captionHeight = 10, buttonRowHeight = 25, transportRowHeight = 26, statusRowHeight = 18;
constexpr int importWidth = 110, clearWidth = 90, syncWidth = 125, buttonGap = 5;
constexpr int playWidth = 70, sliderInset = 2;

juce::Colour fromHex (const char* argb)
{
    return juce::Colour::fromString (argb);
}
} // namespace

const juce::String ImportSection::liveModeText ("Mode: Live Input (Hardware / DAW)");

ImportSection::ImportSection (FilePlayer& f, PlaylistPlayback& p, PlaylistImporter& i) :
    player (f), playback (p), importer (i)
{
    importGroup.setText ("Audio File Source / Offline Import");

    importButton.onClick = [this] { chooseFile(); };

    clearButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x4cff4444));
    clearButton.setTooltip ("Unload the file and go back to the live input");
    clearButton.onClick = [this]
    {
        player.setDawSync (false); // back on the live input, nothing to follow
        playback.clear();
        update();
    };

    dawSyncButton.setClickingTogglesState (true);
    dawSyncButton.setTooltip ("Play the file where the host's transport is, while it plays");
    dawSyncButton.onClick = [this]
    {
        const bool on = dawSyncButton.getToggleState();
        player.setDawSync (on);
        dawSyncButton.setButtonText (on ? "DAW Sync: ON" : "DAW Sync: OFF");
        update();
    };

    playButton.setTooltip ("Play or pause the loaded file");
    playButton.onClick = [this] { player.togglePlayPause(); };

    positionSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    positionSlider.setRange (0.0, 1.0, 0.001);
    positionSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    positionSlider.onValueChange = [this] { seekFromPositionSlider (positionSlider.isMouseButtonDown()); };

    modeLabel.setText (liveModeText, juce::dontSendNotification);
    modeLabel.setFont (juce::Font (12.0f, juce::Font::italic));
    modeLabel.setBorderSize ({0, 2, 0, 2});
    modeLabel.setMinimumHorizontalScale (1.0f);

    for (auto* c : std::initializer_list<juce::Component*>{&importGroup, &importButton, &clearButton, &dawSyncButton,
                                                           &playButton, &positionSlider, &modeLabel})
        addAndMakeVisible (*c);

    update();
}

void ImportSection::resized()
{
    importGroup.setBounds (getLocalBounds());

    auto inner = getLocalBounds().reduced (groupInset);
    inner.removeFromTop (captionHeight);

    auto buttonRow = inner.removeFromTop (buttonRowHeight);
    importButton.setBounds (buttonRow.removeFromLeft (importWidth));
    clearButton.setBounds (buttonRow.removeFromLeft (clearWidth).withTrimmedLeft (buttonGap));
    dawSyncButton.setBounds (buttonRow.removeFromLeft (syncWidth).withTrimmedLeft (buttonGap));

    auto transportRow = inner.removeFromTop (transportRowHeight);
    playButton.setBounds (transportRow.removeFromLeft (playWidth));
    positionSlider.setBounds (transportRow.reduced (sliderInset));

    modeLabel.setBounds (inner.removeFromTop (statusRowHeight));
}

void ImportSection::chooseFile()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Select an audio file to analyze...", juce::File(),
                                                       DroppedFileScanner::acceptedWildcard(), true, false, nullptr);

    juce::Component::SafePointer<ImportSection> safeThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis == nullptr)
                                      return;
                                  const auto f = chooser.getResult();
                                  if (f.existsAsFile())
                                  {
                                      safeThis->playback.loadFile (f);
                                      safeThis->update();
                                  }
                              });
}

void ImportSection::refresh()
{
    if (!player.isLoaded())
        return;

    playButton.setButtonText (player.isPlaying() ? "Pause" : "Play");

    if (positionSlider.isMouseButtonDown() || player.isDawSynced())
        return;

    const double length = player.getLengthSeconds();
    const double position = player.getPositionSeconds();
    const bool valid = std::isfinite (length) && length > 0.0 && std::isfinite (position);
    positionSlider.setValue (valid ? position / length : 0.0, juce::dontSendNotification);
}

void ImportSection::seekFromPositionSlider (bool userIsDragging)
{
    if (userIsDragging)
        player.seek (player.getLengthSeconds() * positionSlider.getValue());
}

void ImportSection::update()
{
    const bool loaded = player.isLoaded();
    const bool synced = player.isDawSynced();
    const bool light = Theme::isLightTheme;

    // DAW sync is kept while nothing is loaded: a restored playlist loads its file a moment later.
    dawSyncButton.setToggleState (synced, juce::dontSendNotification);
    dawSyncButton.setButtonText (synced ? "DAW Sync: ON" : "DAW Sync: OFF");

    playButton.setEnabled (loaded && !synced);
    positionSlider.setEnabled (loaded && !synced);
    clearButton.setEnabled (loaded);
    dawSyncButton.setEnabled (loaded);

    if (loaded)
    {
        auto text = "File: " + player.getFileName();
        if (synced)
            text += " [DAW Synced]";
        modeLabel.setText (text, juce::dontSendNotification);
        modeLabel.setColour (juce::Label::textColourId,
                             light ? fromHex ("#ff8c20d6") : fromHex (synced ? "#ff00ff66" : "#ffc13cff"));
        return;
    }

    auto notice = playback.getNotice();
    if (notice.isEmpty())
        notice = importer.getNotice();

    if (notice.isNotEmpty())
    {
        modeLabel.setText (notice, juce::dontSendNotification);
        modeLabel.setColour (juce::Label::textColourId, Theme::colour (Theme::Role::warning));
    }
    else
    {
        modeLabel.setText (liveModeText, juce::dontSendNotification);
        modeLabel.setColour (juce::Label::textColourId,
                             (light ? juce::Colours::black : juce::Colours::white).withAlpha ((juce::uint8) 0x80));
    }
    positionSlider.setValue (0.0, juce::dontSendNotification);
    playButton.setButtonText ("Play");
}

void ImportSection::updateColours()
{
    using Theme::Role;

    importGroup.setColour (juce::GroupComponent::outlineColourId, Theme::colour (Role::foreground, 0x26));
    importGroup.setColour (juce::GroupComponent::textColourId, Theme::colour (Role::foreground, 0x80));

    importButton.setColour (juce::TextButton::buttonColourId, Theme::colour (Role::button));
    dawSyncButton.setColour (juce::TextButton::buttonColourId, Theme::colour (Role::button));
    for (auto* b : {&importButton, &clearButton, &dawSyncButton})
        b->setColour (juce::TextButton::textColourOffId, Theme::colour (Role::foreground));
    dawSyncButton.setColour (juce::TextButton::textColourOnId, Theme::colour (Role::onAccentText));
    dawSyncButton.setColour (juce::TextButton::buttonOnColourId, Theme::colour (Role::syncAccent));

    playButton.setColour (juce::TextButton::buttonColourId, Theme::colour (Role::accent, 0x33));
    playButton.setColour (juce::TextButton::textColourOffId, Theme::colour (Role::foreground));

    positionSlider.setColour (juce::Slider::thumbColourId, Theme::colour (Role::accent));
    positionSlider.setColour (juce::Slider::trackColourId, Theme::colour (Role::foreground, 0x4c));

    update();
}
