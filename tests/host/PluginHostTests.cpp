// Loads the built VST3 and LV2 plug-ins through JUCE's hosting code, as a host
// would: scan, instantiate, check identity and buses, pass one block through, and
// save the state from one instance into a new one.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
// PrintTo makes GoogleTest print the format's name instead of the struct's bytes.
struct FormatCase
{
    const char* name;
    friend void PrintTo (const FormatCase& c, std::ostream* os) { *os << c.name; }
};

std::unique_ptr<juce::AudioPluginFormat> makeFormat (const juce::String& name)
{
    // Any name other than "VST3" gets the LV2 format.
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();
    return std::make_unique<juce::LV2PluginFormat>();
}

// A VST3 plug-in is found by its bundle path; an LV2 one by its URI, once its parent folder has
// been searched.
juce::String identifierFor (juce::AudioPluginFormat& format, const juce::String& name)
{
    if (name == "VST3")
        return juce::File (PELKA_VST3_BUNDLE).getFullPathName();

    // The LV2 host looks plug-ins up by URI once it has read the bundle's folder.
    format.searchPathsForPlugins (
        juce::FileSearchPath (juce::File (PELKA_LV2_BUNDLE).getParentDirectory().getFullPathName()), false, false);
    return PELKA_LV2_URI;
}

// A layout of one input bus and one output bus, the shape checked against the plug-in's main
// buses.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}
} // namespace

// Empty fixture: each test runs once per FormatCase listed in INSTANTIATE_TEST_SUITE_P.
class BuiltPlugin : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P (BuiltPlugin, LoadsAndPassesAudioThroughBitExactly)
{
    const juce::String formatName (GetParam().name);
    auto format = makeFormat (formatName);

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, identifierFor (*format, formatName));
    // Exactly one description is expected; if there is none, the later found[0] would not exist,
    // so the test stops here.
    ASSERT_EQ (found.size(), 1) << "scan found no plug-in";
    EXPECT_EQ (found[0]->name, "PelkaDravish");
    EXPECT_FALSE (found[0]->isInstrument);

    juce::String error;
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    auto instance = format->createInstanceFromDescription (*found[0], rate, block, error);
    ASSERT_NE (instance, nullptr) << error;

    EXPECT_EQ (instance->getName(), "PelkaDravish");
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_TRUE (instance->hasEditor());

    if (formatName == "VST3") // LV2 bus layouts are fixed by the bundle's ports
    {
        // Mono in and mono out must be accepted, while mono in and stereo out must be refused.
        EXPECT_TRUE (instance->checkBusesLayoutSupported (
            layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
        EXPECT_FALSE (instance->checkBusesLayoutSupported (
            layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    }

    // The rate and block size are set on the instance before prepareToPlay, as a host does.
    instance->setRateAndBufferSizeDetails (rate, block);
    instance->prepareToPlay (rate, block);

    // A fixed seed, so every run feeds the same samples.
    juce::Random rng (42);
    juce::AudioBuffer<float> input (2, block);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            input.setSample (c, i, (rng.nextFloat() * 2.0f - 1.0f) * (i % 7 == 0 ? 1e-6f : 0.8f));

    // Three passes, each on a fresh copy of the input, check that the output stays identical
    // beyond the first block; ASSERT_EQ on floats demands exact equality.
    for (int pass = 0; pass < 3; ++pass)
    {
        auto buffer = input;
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i))
                    << formatName << " pass " << pass << " channel " << c << " sample " << i;
    }

    instance->releaseResources();
}

// A host saves the project from one instance and opens it in a new one: the state the
// new instance gives back is the one it was given, playlist and settings included.
TEST_P (BuiltPlugin, StateSavedFromOneInstanceComesBackInANewOne)
{
    const juce::String formatName (GetParam().name);
    auto format = makeFormat (formatName);
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, identifierFor (*format, formatName));
    ASSERT_EQ (found.size(), 1);

    // A short WAV to put in the playlist.
    const auto folder = juce::File::createTempFile ("pelka-state");
    ASSERT_TRUE (folder.createDirectory());
    const auto wav = folder.getChildFile ("take 1.wav");
    {
        juce::WavAudioFormat wavFormat;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wavFormat.createWriterFor (wav.createOutputStream().release(), 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> tone (2, 4800);
        tone.clear();
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }

    // The state sets the view, theme, size and a one-item playlist with DAW sync on; its path is
    // the WAV just written.
    const auto xml =
        "<PelkaDravish version=\"1\"><View viewMode=\"2\" minDb=\"-72\" maxDb=\"-6\" logScale=\"1\" "
        "lightTheme=\"1\" width=\"1100\" height=\"900\"/><Playlist selected=\"0\" dawSync=\"1\"><Item path=\"" +
        wav.getFullPathName() + "\"/></Playlist></PelkaDravish>";
    juce::MemoryOutputStream given;
    // The plug-in's state is the header line "PelkaDravishState" followed by the XML.
    given << "PelkaDravishState\n" << xml;

    juce::String error;
    auto first = format->createInstanceFromDescription (*found[0], 48000.0, 512, error);
    ASSERT_NE (first, nullptr) << error;

    // The plug-in's own state, as the VST3 host wraps it (the LV2 host's wrapping is
    // lilv's; there, jalv's DAW-sync test restores a crafted state instead).
    const auto inHostWrapping = [] (const juce::MemoryBlock& pluginState)
    {
        juce::XmlElement wrapped ("VST3PluginState");
        wrapped.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (wrapped, block);
        return block;
    };
    // Reverses that wrapping; when the block does not parse or has no IComponent, it yields an
    // empty string.
    const auto pluginStateIn = [] (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock inner;
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (const auto* component = xml->getChildByName ("IComponent"))
                inner.fromBase64Encoding (component->getAllSubText());
        return inner.toString();
    };

    // Only the VST3 instance is given the crafted state; the LV2 instance keeps the state it
    // starts with.
    if (formatName == "VST3")
    {
        const auto wrapped = inHostWrapping (given.getMemoryBlock());
        first->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    }

    // The playlist is listed in the background: wait until the state holds it.
    juce::MemoryBlock saved;
    // Up to 200 tries with 20 ms of message loop between them, about four seconds; for LV2 the
    // first try ends the loop.
    for (int i = 0; i < 200; ++i)
    {
        first->getStateInformation (saved);
        // For VST3 the loop waits until the saved state names the playlist's file.
        if (formatName != "VST3" || pluginStateIn (saved).contains ("take 1.wav"))
            break;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    const auto text = formatName == "VST3" ? pluginStateIn (saved) : saved.toString();
    if (formatName == "VST3")
    {
        EXPECT_TRUE (text.contains ("take 1.wav")) << text;
        EXPECT_TRUE (text.contains ("dawSync=\"1\"")) << text;
        EXPECT_TRUE (text.contains ("viewMode=\"2\"") && text.contains ("lightTheme=\"1\"") &&
                     text.contains ("width=\"1100\""))
            << text;
    }

    auto second = format->createInstanceFromDescription (*found[0], 48000.0, 512, error);
    ASSERT_NE (second, nullptr) << error;
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    // The second instance is polled the same way until its state equals the one it was given.
    for (int i = 0; i < 200; ++i)
    {
        second->getStateInformation (again);
        if (again == saved)
            break;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    // Compared as text, the state the new instance returns must match the saved one, unwrapped for
    // VST3.
    EXPECT_EQ (formatName == "VST3" ? pluginStateIn (again) : again.toString(), text);

    // Both instances are destroyed before the folder is deleted.
    first.reset();
    second.reset();
    folder.deleteRecursively();
}

// The name generator gives the tests the suffixes VST3 and LV2.
INSTANTIATE_TEST_SUITE_P (Host, BuiltPlugin, ::testing::Values (FormatCase{"VST3"}, FormatCase{"LV2"}),
                          [] (const auto& info) { return std::string (info.param.name); });

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // The JUCE initialiser lives across every test, so message-loop calls such as
    // runDispatchLoopUntil work inside them.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
