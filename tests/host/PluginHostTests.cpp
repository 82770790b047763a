// Loads the built VST3 and LV2 plug-ins through JUCE's hosting code, as a host
// would: scan, instantiate, check identity and buses, pass one block through.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
struct FormatCase
{
    const char* name;
    friend void PrintTo (const FormatCase& c, std::ostream* os) { *os << c.name; }
};

std::unique_ptr<juce::AudioPluginFormat> makeFormat (const juce::String& name)
{
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();
    return std::make_unique<juce::LV2PluginFormat>();
}

juce::String identifierFor (juce::AudioPluginFormat& format, const juce::String& name)
{
    if (name == "VST3")
        return juce::File (PELKA_VST3_BUNDLE).getFullPathName();

    // The LV2 host looks plug-ins up by URI once it has read the bundle's folder.
    format.searchPathsForPlugins (
        juce::FileSearchPath (juce::File (PELKA_LV2_BUNDLE).getParentDirectory().getFullPathName()), false, false);
    return PELKA_LV2_URI;
}

juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}
} // namespace

class BuiltPlugin : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P (BuiltPlugin, LoadsAndPassesAudioThroughBitExactly)
{
    const juce::String formatName (GetParam().name);
    auto format = makeFormat (formatName);

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, identifierFor (*format, formatName));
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
        EXPECT_TRUE (instance->checkBusesLayoutSupported (
            layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
        EXPECT_FALSE (instance->checkBusesLayoutSupported (
            layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    }

    instance->setRateAndBufferSizeDetails (rate, block);
    instance->prepareToPlay (rate, block);

    juce::Random rng (42);
    juce::AudioBuffer<float> input (2, block);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            input.setSample (c, i, (rng.nextFloat() * 2.0f - 1.0f) * (i % 7 == 0 ? 1e-6f : 0.8f));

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

INSTANTIATE_TEST_SUITE_P (Host, BuiltPlugin, ::testing::Values (FormatCase{"VST3"}, FormatCase{"LV2"}),
                          [] (const auto& info) { return std::string (info.param.name); });

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
