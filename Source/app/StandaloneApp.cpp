// The stand-alone app: the plug-in in a window of its own, or, given --report, the
// playlist's report from the command line without a window.
#include "playlist/ReportCommand.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

namespace
{
// Either writes a playlist report from the command line and quits inside initialise, or opens the
// plug-in in a window whose settings persist through properties.
class StandaloneApp : public juce::JUCEApplication
{
public:
    // Settings live in a per-user file named after the app with a .settings suffix: under
    // Application Support on macOS, under ~/.config on Linux and BSD.
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override
    {
        return JucePlugin_Name;
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        // Each launch runs by itself rather than being handed to a running one, so
        // anotherInstanceStarted does nothing.
        return true;
    }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // A report from the command line: measured, written, and the app ends with its status.
        if (const auto args = getCommandLineParameterArray(); ReportCommand::wanted (args))
        {
            // Report text goes to stdout and errors to stderr, each flushed at once; the returned
            // status becomes the app's exit code.
            const auto status = ReportCommand::run (
                ReportCommand::parse (args),
                [] (const juce::String& text) { std::cout << text.toStdString() << std::flush; },
                [] (const juce::String& text) { std::cerr << text.toStdString() << std::flush; });
            setApplicationReturnValue (status);
            quit();
            // Returning here means no window is ever created for a report run.
            return;
        }

        // False leaves the settings owned by properties, which outlives the window.
        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            properties.getUserSettings(), false);
        window->setVisible (true);
    }

    void shutdown() override
    {
        // The window goes first while the settings it uses still exist; only then are changes
        // written out.
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();
        // When modal components had to be dismissed, the quit is retried after 100 ms so they can
        // close first.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        else
            quit();
    }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
