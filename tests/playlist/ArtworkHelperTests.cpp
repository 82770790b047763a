// Embedded cover art: the first picture in the file, decoded, or a null image.
#include "playlist/ArtworkHelper.h"

#include "formats/AudioFileValidation.h"
#include "fuzz/HostileFiles.h"
#include "playlist/PlaylistMetadataAnalyzer.h"

#include "helpers/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>

namespace
{
// Returns a 6x4 image of one flat colour encoded in the given format; with one colour everywhere,
// a single pixel tells which picture was decoded, even after lossy JPEG.
juce::MemoryBlock encode (juce::ImageFileFormat&& format, juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, 6, 4, false, juce::SoftwareImageType());
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Copies the encoded bytes into a TagLib::ByteVector, the form TagLib's picture setters take.
TagLib::ByteVector bytesOf (const juce::MemoryBlock& block)
{
    return TagLib::ByteVector (static_cast<const char*> (block.getData()), (unsigned int) block.getSize());
}

// Every picture is labelled image/png and front cover whatever its bytes are, so the JPEG cases
// that still expect blue show that decoding goes by content, not by the declared type.
TagLib::ID3v2::AttachedPictureFrame* apic (const juce::MemoryBlock& data)
{
    // addFrame hands ownership of the frame to the tag.
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame();
    frame->setMimeType ("image/png");
    frame->setType (TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setPicture (bytesOf (data));
    return frame;
}

void addId3Pictures (TagLib::ID3v2::Tag* tag, const std::vector<juce::MemoryBlock>& pictures)
{
    for (const auto& p : pictures)
        tag->addFrame (apic (p));
}

// 4410 frames at 44100 Hz is 0.1 s of a 440 Hz sine at 0.3 amplitude, in both channels.
juce::AudioBuffer<float> tone()
{
    return testhelpers::makeBuffer (2, 4410, [] (int, int i) { return testhelpers::sine (440.0, 44100.0, i, 0.3f); });
}

// One file to write: its format by extension, the pictures to embed in order, and the colour its
// artwork should decode to.
struct ArtworkCase
{
    const char* name;
    const char* extension;
    std::vector<juce::MemoryBlock> pictures;
    juce::Colour expected; // transparent = a null image
};
} // namespace

TEST (ArtworkHelper, FirstEmbeddedPictureIsDecodedOrNull)
{
    const auto red = juce::Colours::red, blue = juce::Colour (0xff2040c0);
    const auto png = encode (juce::PNGImageFormat(), red);
    const auto jpeg = encode (juce::JPEGImageFormat(), blue);
    const juce::MemoryBlock junk ("not an image at all", 19);
    // A picture only four bytes long, too short to be decoded.
    const juce::MemoryBlock fourBytes ("\x89PNG", 4);
    const auto none = juce::Colours::transparentBlack;

    // The cases with junk first show that only the first picture is tried: a good PNG behind it
    // still gives a null image, for MP3 and FLAC alike.
    const ArtworkCase cases[] = {
        {"MP3 with a PNG", ".mp3", {png}, red},
        {"MP3 with a JPEG", ".mp3", {jpeg}, blue},
        {"FLAC with a PICTURE block", ".flac", {png}, red},
        {"WAV with an ID3 chunk", ".wav", {png}, red},
        {"AIFF with an ID3 chunk", ".aiff", {jpeg}, blue},
        {"WAV without tags", ".wav", {}, none},
        {"MP3 without tags", ".mp3", {}, none},
        {"undecodable first picture hides a good second one", ".mp3", {junk, png}, none},
        {"FLAC undecodable first picture", ".flac", {junk, png}, none},
        {"a picture of exactly 4 bytes", ".mp3", {fourBytes}, none},
    };

    testhelpers::TempFolder temp;
    int index = 0;
    for (const auto& c : cases)
    {
        // Each case gets its own file, named by its index, so no case's tags carry over to the
        // next.
        const auto file = temp.getFile ("case" + juce::String (index++) + c.extension);
        const auto path = file.getFullPathName().toRawUTF8();
        const juce::String ext (c.extension);

        if (ext == ".mp3")
        {
            // MP3s come from a separate writer; the pictures are added afterwards by reopening the
            // written file with TagLib and saving it.
            ASSERT_TRUE (testhelpers::writeMp3File (file, tone(), 44100.0)) << c.name;
            if (!c.pictures.empty())
            {
                TagLib::MPEG::File f (path);
                // ID3v2Tag(true) creates the tag when the file has none.
                addId3Pictures (f.ID3v2Tag (true), c.pictures);
                ASSERT_TRUE (f.save()) << c.name;
            }
        }
        else
        {
            ASSERT_TRUE (testhelpers::writeAudioFile (file, tone(), 44100.0, 16)) << c.name;
            if (!c.pictures.empty())
            {
                if (ext == ".flac")
                {
                    TagLib::FLAC::File f (path);
                    for (const auto& p : c.pictures)
                    {
                        // FLAC stores pictures in its own PICTURE blocks, not in ID3 frames;
                        // addPicture takes ownership of each one.
                        auto* picture = new TagLib::FLAC::Picture();
                        picture->setType (TagLib::FLAC::Picture::FrontCover);
                        picture->setMimeType ("image/png");
                        picture->setData (bytesOf (p));
                        f.addPicture (picture);
                    }
                    ASSERT_TRUE (f.save()) << c.name;
                }
                else if (ext == ".wav")
                {
                    TagLib::RIFF::WAV::File f (path);
                    // WAV and AIFF carry the pictures in an ID3 chunk, reached through the file's
                    // ID3v2 tag.
                    addId3Pictures (f.ID3v2Tag(), c.pictures);
                    ASSERT_TRUE (f.save()) << c.name;
                }
                else
                {
                    TagLib::RIFF::AIFF::File f (path);
                    addId3Pictures (f.tag(), c.pictures);
                    ASSERT_TRUE (f.save()) << c.name;
                }
            }
        }

        const auto art = getAudioFileArtwork (file);
        // A transparent expected colour marks a case that must give a null image.
        if (c.expected.isTransparent())
        {
            EXPECT_FALSE (art.isValid()) << c.name;
        }
        else
        {
            ASSERT_TRUE (art.isValid()) << c.name;
            EXPECT_EQ (art.getWidth(), 6) << c.name;
            EXPECT_EQ (art.getHeight(), 4) << c.name;
            // The 12-step tolerance on red and blue leaves room for the colour loss of JPEG.
            const auto pixel = art.getPixelAt (2, 2);
            EXPECT_NEAR (pixel.getRed(), c.expected.getRed(), 12) << c.name;
            EXPECT_NEAR (pixel.getBlue(), c.expected.getBlue(), 12) << c.name;
        }
    }
}

TEST (ArtworkHelper, MissingOrGarbageFilesGiveNullImages)
{
    testhelpers::TempFolder temp;
    // A missing file, a file with a FLAC-like start and nothing valid after it, and a text file
    // each give a null image, not an error.
    EXPECT_FALSE (getAudioFileArtwork (temp.getFile ("missing.mp3")).isValid());

    const auto garbage = temp.getFile ("garbage.flac");
    garbage.replaceWithText ("fLaC but then nothing sensible");
    EXPECT_FALSE (getAudioFileArtwork (garbage).isValid());

    const auto text = temp.getFile ("notes.txt");
    text.replaceWithText ("hello");
    EXPECT_FALSE (getAudioFileArtwork (text).isValid());
}

TEST (ArtworkHelper, HostileTagsAreWalkedWithinTheirCaps)
{
    testhelpers::TempFolder temp;
    const auto cover = encode (juce::PNGImageFormat(), juce::Colours::red);
    // Each generated file says whether its cover lies within reach; the artwork result must match
    // that flag exactly, no more and no less. An empty list means the files could not be made,
    // which the message puts down to lame.
    const auto files = fuzz::hostileTagFiles (temp.get(), cover, "image/png");
    ASSERT_FALSE (files.empty()) << "needs lame";

    juce::AudioFormatManager formats;
    // The formats are registered through AudioFileValidation, so measureAudioFile reads the files
    // with the same set of formats.
    AudioFileValidation::registerFormats (formats);

    for (const auto& f : files)
    {
        const auto art = getAudioFileArtwork (f.file);
        EXPECT_EQ (art.isValid(), f.hasReachableCover) << f.name;
        if (art.isValid())
            EXPECT_EQ (art.getPixelAt (0, 0).getARGB(), juce::Colours::red.getARGB()) << f.name;

        // The audio behind the tag is what it was: 4410 frames of a tone.
        const auto m = measureAudioFile (formats, f.file);
        ASSERT_TRUE (m && m->readable) << f.name << ": " << (m ? m->error : "");
        // 0.1 s is expected with 0.06 s of slack, because MP3 encoding adds padding around the
        // audio.
        EXPECT_NEAR (m->durationSeconds, 0.1, 0.06) << f.name;
    }
}
