// The file source section's controls, status line and transport.
#include "window/ImportSection.h"

#include "playlist/DroppedFileScanner.h"

#include "look/Theme.h"

namespace
{
// Inside the group: its margin, the caption's room, a row of buttons, the transport row
// and the status line on a row of its own, wide enough for a file's name.
constexpr int groupInset = 10, captionHeight = 10, buttonRowHeight = 25, transportRowHeight = 26, statusRowHeight = 18;
// Widths in pixels of the button row, laid out left to right; every button after the first gives
// buttonGap of its width to the gap on its left, so the clear button is clearWidth minus buttonGap
// wide.
constexpr int importWidth = 110, clearWidth = 90, syncWidth = 125, buttonGap = 5;
// The transport row: the play and reference buttons take fixed widths from the left, the time
// label takes timeWidth from the right, and the slider gets whatever is left, shrunk by
// sliderInset on every side.
constexpr int playWidth = 70, sliderInset = 2, timeWidth = 112, referenceWidth = 62;

// Parses an ARGB colour string; used only for the file line's colours in update.
juce::Colour fromHex (const char* argb)
{
    return juce::Colour::fromString (argb);
}
} // namespace

// The status line's text for the live input, set by the constructor and again by update when
// nothing is loaded and there is no notice.
const juce::String ImportSection::liveModeText ("Mode: Live Input (Hardware / DAW)");

// The section holds references to the player, playback, importer and comparison, so they must
// outlive it. The constructor wires each control and ends with update so texts and enabled states
// match the player from the start.
ImportSection::ImportSection (FilePlayer& f, PlaylistPlayback& p, PlaylistImporter& i, ReferenceComparison& c) :
    player (f), playback (p), importer (i), comparison (c)
{
    // The button does not flip itself: refreshReference sets its toggle state from whether the
    // comparison reports the reference heard, so after a click it shows the comparison's state.
    referenceButton.setClickingTogglesState (false);
    referenceButton.onClick = [this]
    {
        if (onReferenceClicked)
            onReferenceClicked();
        // Runs after the callback so the button and the status line reflect whatever the callback
        // changed.
        refreshReference();
    };

    importGroup.setText ("Audio File Source / Offline Import");

    importButton.onClick = [this] { chooseFile(); };
    importButton.setTooltip ("Add audio files or folders to the playlist (several at once with shift or ctrl); "
                             "the first file chosen is loaded");

    clearButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x4cff4444));
    clearButton.setTooltip ("Unload the file and go back to the live input (the playlist stays)");
    // Unloads the file but keeps the playlist, then update puts the section into its live-input
    // look.
    clearButton.onClick = [this]
    {
        player.setDawSync (false); // back on the live input, nothing to follow
        playback.clear();
        update();
    };

    dawSyncButton.setClickingTogglesState (true);
    // The button toggles itself and the new state goes to the player; update then sets the toggle
    // again from player.isDawSynced, so the button ends up showing the player's state.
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
    // Only a change made while the mouse is pressed seeks: the code's own setValue calls send no
    // notification, and changes without a press are ignored by seekFromPositionSlider.
    positionSlider.onValueChange = [this] { seekFromPositionSlider (positionSlider.isMouseButtonDown()); };

    timeLabel.setJustificationType (juce::Justification::centredRight);
    timeLabel.setFont (juce::Font (12.0f));
    timeLabel.setBorderSize ({0, 2, 0, 2});
    timeLabel.setMinimumHorizontalScale (1.0f);
    timeLabel.setTooltip ("Elapsed and total time of the loaded file");

    modeLabel.setText (liveModeText, juce::dontSendNotification);
    modeLabel.setFont (juce::Font (12.0f, juce::Font::italic));
    modeLabel.setBorderSize ({0, 2, 0, 2});
    modeLabel.setMinimumHorizontalScale (1.0f);

    for (auto* c :
         std::initializer_list<juce::Component*>{&importGroup, &importButton, &clearButton, &dawSyncButton, &playButton,
                                                 &referenceButton, &positionSlider, &timeLabel, &modeLabel})
        addAndMakeVisible (*c);

    // Sets the initial texts and enabled states from the player, playback and comparison.
    update();
}

void ImportSection::resized()
{
    importGroup.setBounds (getLocalBounds());

    // Everything inside the group is placed below the caption's room, row after row from the top.
    auto inner = getLocalBounds().reduced (groupInset);
    inner.removeFromTop (captionHeight);

    auto buttonRow = inner.removeFromTop (buttonRowHeight);
    importButton.setBounds (buttonRow.removeFromLeft (importWidth));
    clearButton.setBounds (buttonRow.removeFromLeft (clearWidth).withTrimmedLeft (buttonGap));
    dawSyncButton.setBounds (buttonRow.removeFromLeft (syncWidth).withTrimmedLeft (buttonGap));

    auto transportRow = inner.removeFromTop (transportRowHeight);
    playButton.setBounds (transportRow.removeFromLeft (playWidth));
    referenceButton.setBounds (transportRow.removeFromLeft (referenceWidth).withTrimmedLeft (buttonGap));
    timeLabel.setBounds (transportRow.removeFromRight (timeWidth));
    positionSlider.setBounds (transportRow.reduced (sliderInset));

    // The status line gets a row of its own, the full inner width.
    modeLabel.setBounds (inner.removeFromTop (statusRowHeight));
}

void ImportSection::chooseFile()
{
    // The product's own chooser, inside the window: it opens over it in a plug-in too, and
    // takes files and folders together (the desktop's choosers take one kind or the other).
    const auto folder = playback.importFolderOr (juce::File::userMusicDirectory);
    // The member keeps the chooser alive while its dialog is open; a new call replaces any earlier
    // chooser.
    fileChooser = std::make_unique<juce::FileChooser> ("Import audio files or folders", folder,
                                                       DroppedFileScanner::acceptedWildcard(), false, false,
                                                       getTopLevelComponent());

    // The callback may run after the section is gone; the SafePointer is then null and the results
    // are dropped.
    juce::Component::SafePointer<ImportSection> safeThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles |
                                  juce::FileBrowserComponent::canSelectDirectories |
                                  juce::FileBrowserComponent::canSelectMultipleItems,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis != nullptr)
                                      safeThis->importChosen (chooser.getResults());
                              });
}

void ImportSection::importChosen (const juce::Array<juce::File>& chosen)
{
    // Directories go in as paths, regular files only with an accepted extension; anything else is
    // dropped. With nothing kept, including an empty result, the import folder stays as it was.
    juce::Array<juce::File> files;
    juce::StringArray folders;
    for (const auto& f : chosen)
    {
        if (f.isDirectory())
            folders.add (f.getFullPathName());
        else if (DroppedFileScanner::isRegularFile (f) &&
                 DroppedFileScanner::hasAcceptedExtension (f.getFullPathName()))
            files.add (f);
    }
    if (files.isEmpty() && folders.isEmpty())
        return;

    // The import folder becomes the parent of the first chosen item, even when that item was
    // dropped; chosen cannot be empty here because something was kept.
    const auto& first = chosen.getReference (0);
    playback.setImportFolder (first.getParentDirectory().getFullPathName());
    // A mixed choice does both: files are added and loaded directly, folders are handed to the
    // importer, files first.
    if (!files.isEmpty())
        playback.addAndLoad (files);
    if (!folders.isEmpty())
        importer.import (folders);
    update();
}

juce::String ImportSection::timeText (double elapsedSeconds, double totalSeconds, bool paused)
{
    // Negative and non-finite times show as zero.
    const auto clock = [] (double seconds, bool tenths)
    {
        seconds = std::isfinite (seconds) ? juce::jmax (0.0, seconds) : 0.0;
        // Tenths are cut, not rounded: 59.96 s is 0:59.9, never 1:00.0 before the minute.
        const auto tenthsTotal = (juce::int64) std::floor (seconds * 10.0);
        const auto whole = tenthsTotal / 10;
        // Worked example: 3725.38 s gives tenthsTotal 37253, whole 3725, h 1, m 2, s 5, so
        // "1:02:05.3"; without hours the minutes are not padded, so 65.0 s gives "1:05.0".
        const auto h = whole / 3600, m = (whole / 60) % 60, s = whole % 60;
        auto text = h > 0 ? juce::String (h) + ":" + juce::String (m).paddedLeft ('0', 2) : juce::String (m);
        text << ":" << juce::String (s).paddedLeft ('0', 2);
        if (tenths)
            text << "." << juce::String (tenthsTotal % 10);
        return text;
    };
    // Elapsed time shows tenths only while paused; the total never does.
    return clock (elapsedSeconds, paused) + " / " + clock (totalSeconds, false);
}

void ImportSection::refresh()
{
    // With nothing loaded there is nothing to refresh; update has already blanked the label and
    // reset the slider.
    if (!player.isLoaded())
        return;

    playButton.setButtonText (player.isPlaying() ? "Pause" : "Play");
    const double length = player.getLengthSeconds();
    const double position = player.getPositionSeconds();
    // Formatted only when what it shows changes (tenths, or whole seconds while playing).
    const bool paused = !player.isPlaying();
    // The key floors the position to tenths when paused and to whole seconds while playing:
    // playing from 12.3 s to 12.9 s keeps the key 12, so the label is not rewritten. Keeping the
    // paused flag in the key forces a rewrite when play starts or stops.
    const auto shown = std::make_tuple ((juce::int64) std::floor (position * (paused ? 10.0 : 1.0)),
                                        (juce::int64) std::floor (length), paused);
    if (shown != shownTime)
    {
        shownTime = shown;
        timeLabel.setText (timeText (position, length, paused), juce::dontSendNotification);
    }

    // The slider is left alone while the user holds it, so the playhead does not fight the drag,
    // and under DAW sync.
    if (positionSlider.isMouseButtonDown() || player.isDawSynced())
        return;

    // A zero or non-finite length puts the thumb at 0 and avoids dividing by zero.
    const bool valid = std::isfinite (length) && length > 0.0 && std::isfinite (position);
    positionSlider.setValue (valid ? position / length : 0.0, juce::dontSendNotification);
}

void ImportSection::refreshReference()
{
    // A reference counts as loaded only when a row is set and the comparison reports no notice.
    const bool loaded = comparison.getReferenceRow() >= 0 && comparison.getNotice().isEmpty();
    const bool heard = comparison.isReferenceHeard();
    const bool canChoose = !loaded && playback.getSelectedRow() >= 0;
    // Only when it changes: the tick must not allocate.
    if (const int state = (loaded ? 4 : 0) + (heard ? 2 : 0) + (canChoose ? 1 : 0); state == shownReference)
        return;
    else
        shownReference = state;

    // The three flags were packed as loaded 4, heard 2, canChoose 1 (a loaded reference being
    // heard is 6); only a new combination gets here. Without a loaded reference, a selected
    // playlist row is needed to make one.
    referenceButton.setEnabled (loaded || canChoose);
    referenceButton.setToggleState (heard, juce::dontSendNotification);
    referenceButton.setButtonText (heard ? "B: Ref" : "A: Mix");
    if (!loaded)
    {
        referenceButton.setTooltip ("A/B against a reference: makes the selected row the reference (R); "
                                    "\"Use as Reference\" in a row's menu does too");
        update();
        return;
    }
    // The match is worked out as the reference comes in: its figure then.
    juce::String tip =
        heard ? "The reference is heard: back to the mix (R)" : "Hear the reference row instead of the mix (R)";
    // Rebuilt on every change so the status line drawn by update carries the current figure.
    matchText = {};
    // The gain shows only when matching is on and a figure is known; a plus sign is added for
    // non-negative gains, so 1.26 reads "+1.3 dB to match the mix" and -3.04 reads "-3.0 dB to
    // match the mix".
    if (const auto gain = comparison.isMatching() ? comparison.matchingGainDb() : std::nullopt)
    {
        matchText << (*gain >= 0.0f ? "+" : "") << juce::String (*gain, 1) << " dB to match the mix";
        tip << "; it plays " << matchText;
    }
    else
    {
        // Without a figure the text says whether matching is merely waiting for both loudness
        // figures or is off.
        matchText =
            comparison.isMatching() ? "matched once both loudness figures are known" : "not matched in loudness";
        tip << "; " << matchText;
    }
    referenceButton.setTooltip (tip);
    // update writes matchText into the status line when the reference is heard.
    update();
}

void ImportSection::setHostTransportAvailable (bool available)
{
    hostTransport = available;
    // Losing the host transport also turns off a sync that is on, since there is nothing left to
    // follow.
    if (!available && player.isDawSynced())
        player.setDawSync (false);
    update();
}

void ImportSection::seekFromPositionSlider (bool userIsDragging)
{
    // Without a drag the value change is ignored, so a refresh that moves the slider never seeks.
    if (userIsDragging)
        player.seek (player.getLengthSeconds() * positionSlider.getValue());
}

void ImportSection::update()
{
    // The checks run in order: a heard reference takes the status line first, then a loaded file,
    // then a notice, then the live-input text.
    const bool loaded = player.isLoaded();
    const bool synced = player.isDawSynced();
    const bool light = Theme::isLightTheme;

    // DAW sync is kept while nothing is loaded: a restored playlist loads its file a moment later.
    dawSyncButton.setToggleState (synced, juce::dontSendNotification);
    dawSyncButton.setButtonText (!hostTransport ? "DAW Sync: n/a" : synced ? "DAW Sync: ON" : "DAW Sync: OFF");
    dawSyncButton.setTooltip (hostTransport ? "Play the file where the host's transport is, while it plays"
                                            : "The stand-alone app has no host transport to follow: DAW sync "
                                              "works when the plug-in runs in a host");

    // Under sync the host drives the position, so play and seeking are disabled.
    playButton.setEnabled (loaded && !synced);
    positionSlider.setEnabled (loaded && !synced);
    clearButton.setEnabled (loaded);
    dawSyncButton.setEnabled (loaded && hostTransport);
    // Clearing shownTime makes refresh rewrite the label as soon as a file loads again.
    if (!loaded)
    {
        timeLabel.setText ({}, juce::dontSendNotification);
        shownTime = {};
    }

    // A heard reference takes the status line even with a file loaded; the slider and play text
    // are reset only when nothing is loaded.
    if (comparison.isReferenceHeard())
    {
        // What is heard is the reference: the line says which, and at what gain.
        const auto name = comparison.getReferenceName();
        modeLabel.setText ("Reference: " + name + " (" + matchText + ")", juce::dontSendNotification);
        modeLabel.setColour (juce::Label::textColourId, Theme::colour (Theme::Role::accent));
        if (!loaded)
        {
            positionSlider.setValue (0.0, juce::dontSendNotification);
            playButton.setButtonText ("Play");
        }
        return;
    }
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

    // The playback's notice comes first; the importer's shows only when the playback has none.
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
        timeLabel.setJustificationType (juce::Justification::centredRight);
        timeLabel.setFont (juce::Font (12.0f));
        timeLabel.setBorderSize ({0, 2, 0, 2});
        timeLabel.setMinimumHorizontalScale (1.0f);
        timeLabel.setTooltip ("Elapsed and total time of the loaded file");

        modeLabel.setText (liveModeText, juce::dontSendNotification);
        modeLabel.setColour (juce::Label::textColourId,
                             (light ? juce::Colours::black : juce::Colours::white).withAlpha ((juce::uint8) 0x80));
    }
    // Reached only with nothing loaded and no reference heard: the transport goes back to its
    // start look.
    positionSlider.setValue (0.0, juce::dontSendNotification);
    playButton.setButtonText ("Play");
}

// Applies the theme's roles to each control, then calls update, because update sets the status
// line's colour itself and would otherwise leave it in the old theme.
void ImportSection::updateColours()
{
    using Theme::Role;

    importGroup.setColour (juce::GroupComponent::outlineColourId, Theme::colour (Role::foreground, 0x26));
    importGroup.setColour (juce::GroupComponent::textColourId, Theme::colour (Role::foreground, 0x80));

    importButton.setColour (juce::TextButton::buttonColourId, Theme::colour (Role::button));
    dawSyncButton.setColour (juce::TextButton::buttonColourId, Theme::colour (Role::button));
    // The three top-row buttons share the foreground text colour.
    for (auto* b : {&importButton, &clearButton, &dawSyncButton})
        b->setColour (juce::TextButton::textColourOffId, Theme::colour (Role::foreground));
    dawSyncButton.setColour (juce::TextButton::textColourOnId, Theme::colour (Role::onAccentText));
    dawSyncButton.setColour (juce::TextButton::buttonOnColourId, Theme::colour (Role::syncAccent));

    playButton.setColour (juce::TextButton::buttonColourId, Theme::colour (Role::accent, 0x33));
    playButton.setColour (juce::TextButton::textColourOffId, Theme::colour (Role::foreground));
    referenceButton.setColour (juce::TextButton::buttonColourId, Theme::colour (Role::button));
    referenceButton.setColour (juce::TextButton::textColourOffId, Theme::colour (Role::foreground));
    referenceButton.setColour (juce::TextButton::buttonOnColourId, Theme::colour (Role::accent));
    referenceButton.setColour (juce::TextButton::textColourOnId, Theme::colour (Role::onAccentText));
    timeLabel.setColour (juce::Label::textColourId, Theme::colour (Role::foreground, 0xb3));

    positionSlider.setColour (juce::Slider::thumbColourId, Theme::colour (Role::accent));
    positionSlider.setColour (juce::Slider::trackColourId, Theme::colour (Role::foreground, 0x4c));

    update();
}
