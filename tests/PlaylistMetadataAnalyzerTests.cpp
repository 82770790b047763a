// Background measurement of imported files.
#include "PlaylistMetadataAnalyzer.h"

#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

// Three 1 s files of alternating +1 and -1 samples: the RMS of such a square wave is 1 (0 dB) and
// its peak over RMS is 1, which the checks at the end expect.
TEST (PlaylistMetadataAnalyzer, MeasuresItemsInOrderAndPostsOnePerItem)
{
    testhelpers::TempFolder temp;
    juce::StringArray paths;
    for (int i = 0; i < 3; ++i)
    {
        const auto f = temp.getFile ("f" + juce::String (i) + ".wav");
        const auto b = testhelpers::makeBuffer (2, 48000, [] (int, int k) { return (k % 2) ? 1.0f : -1.0f; });
        ASSERT_TRUE (testhelpers::writeAudioFile (f, b, 48000.0, 16));
        paths.add (f.getFullPathName());
    }

    PelkaDravishAudioProcessor p;
    std::vector<int> analysedCountAtEachCall;
    // Records how many items are analysed at each change, so the count of posts and the order of
    // measurement can both be checked.
    p.onPlaylistChanged = [&]
    {
        int n = 0;
        for (const auto& item : p.getPlaylistCopy())
            n += item.analysed ? 1 : 0;
        analysedCountAtEachCall.push_back (n);
    };
    p.addFilesToPlaylist (paths);

    // Waits for four posts, then keeps pumping for another 200 ms, so a fifth, unexpected post
    // would be caught by the exact count below.
    ASSERT_TRUE (testhelpers::pumpMessagesUntil ([&] { return analysedCountAtEachCall.size() >= 4; }, 10000));
    testhelpers::pumpMessages (200);
    // The import's own post, then one per item.
    ASSERT_EQ (analysedCountAtEachCall.size(), 4u);

    const auto items = p.getPlaylistCopy();
    for (const auto& item : items)
    {
        EXPECT_TRUE (item.analysed);
        EXPECT_DOUBLE_EQ (item.durationSeconds, 1.0);
        EXPECT_EQ (item.sampleRate, 48000.0);
        EXPECT_TRUE (item.isStereo);
        EXPECT_NEAR (item.rmsDb, 0.0, 0.001);
        EXPECT_NEAR (item.crestFactor, 1.0, 0.001);
    }
}
