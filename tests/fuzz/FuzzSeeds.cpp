// Seed files made by JUCE's writers, lame, TagLib and giflib.
#include "fuzz/FuzzSeeds.h"

#include "helpers/TestAudioFiles.h"

#include <juce_graphics/juce_graphics.h>

#include <gif_lib.h>
#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>

namespace fuzz
{
namespace
{
// Builds the fuzz seed corpus: one stereo tone written as each audio kind, bare and with each
// cover picture. PNG and JPEG come from one drawing, a blue field with an orange disc, encoded by
// JUCE's writers. GIF is written line by line through giflib with its own palette and disc test.
// embedPicture attaches the bytes with TagLib, as an ID3v2 front-cover frame for MP3, WAV and AIFF
// or as a FLAC picture block. makeSeeds writes each file to the scratch folder, reads it back, and
// skips any combination whose write or embed fails, so the corpus can be smaller than kinds times
// covers.
juce::Image testPicture (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff2040c0));
    g.setColour (juce::Colours::orange);
    g.fillEllipse (image.getBounds().toFloat().reduced ((float) width / 4.0f));
    return image;
}

juce::MemoryBlock encode (juce::ImageFileFormat&& format, int width, int height)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (testPicture (width, height), out);
    return out.getMemoryBlock();
}

int writeGifBytes (GifFileType* gif, const GifByteType* bytes, int count)
{
    // giflib's output callback: UserData is the stream given to EGifOpen, and returning count
    // reports every byte as written.
    static_cast<juce::MemoryOutputStream*> (gif->UserData)->write (bytes, (size_t) count);
    return count;
}

TagLib::ByteVector bytesOf (const juce::MemoryBlock& block)
{
    return TagLib::ByteVector (static_cast<const char*> (block.getData()), (unsigned int) block.getSize());
}

void addApic (TagLib::ID3v2::Tag* tag, const juce::MemoryBlock& picture, const juce::String& mimeType)
{
    // addFrame hands the frame to the tag, which deletes it, so it is not freed here.
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame();
    frame->setMimeType (mimeType.toRawUTF8());
    frame->setType (TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setPicture (bytesOf (picture));
    tag->addFrame (frame);
}
} // namespace

juce::MemoryBlock makePng (int width, int height)
{
    return encode (juce::PNGImageFormat(), width, height);
}

juce::MemoryBlock makeJpeg (int width, int height)
{
    return encode (juce::JPEGImageFormat(), width, height);
}

juce::MemoryBlock makeGif (int width, int height, bool interlaced)
{
    juce::MemoryOutputStream out;
    int error = 0;
    // The output stream's address travels through giflib as UserData and reaches writeGifBytes.
    auto* gif = EGifOpen (&out, writeGifBytes, &error);
    if (gif == nullptr)
        return {};

    // Index 0 is blue and index 1 orange, matching testPicture; only 0 and 1 are ever written, and
    // the other two fill a map size that is a power of two, which giflib requires.
    GifColorType colours[4] = {{0x20, 0x40, 0xc0}, {0xff, 0xa5, 0x00}, {0, 0, 0}, {0xff, 0xff, 0xff}};
    auto* map = GifMakeMapObject (4, colours);
    EGifSetGifVersion (gif, true);
    bool ok = EGifPutScreenDesc (gif, width, height, 2, 0, map) == GIF_OK &&
              EGifPutImageDesc (gif, 0, 0, width, height, interlaced, nullptr) == GIF_OK;

    // Interlaced rows are written in the four passes' order.
    std::vector<int> rows;
    if (interlaced)
    {
        // The passes start at rows 0, 4, 2, 1 with steps 8, 8, 4, 2; a height of 12 gives rows 0,
        // 8, 4, 2, 6, 10, then the odd rows.
        const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = starts[pass]; y < height; y += steps[pass])
                rows.push_back (y);
    }
    else
        for (int y = 0; y < height; ++y)
            rows.push_back (y);

    std::vector<GifPixelType> line ((size_t) width);
    for (const int y : rows)
    {
        for (int x = 0; x < width; ++x)
        {
            // Doubled offsets from the centre avoid halving odd sizes; in doubled units the disc's
            // radius is sqrt(w*h)/2, a quarter of the side in pixels for a square picture, for
            // example 3.5 pixels at 16 by 12.
            const int dx = 2 * x - width, dy = 2 * y - height;
            line[(size_t) x] = dx * dx + dy * dy < width * height / 4 ? 1 : 0; // orange disc on blue
        }
        // Once ok is false, && skips the remaining EGifPutLine calls, while EGifCloseFile below
        // still runs and frees the handle.
        ok = ok && EGifPutLine (gif, line.data(), width) == GIF_OK;
    }

    EGifCloseFile (gif, &error);
    GifFreeMapObject (map);
    // On failure an empty block is returned, and makeSeeds then writes that cover's seed without a
    // picture.
    return ok ? out.getMemoryBlock() : juce::MemoryBlock();
}

bool embedPicture (const juce::File& audioFile, const juce::MemoryBlock& picture, const juce::String& mimeType)
{
    const auto ext = audioFile.getFileExtension().toLowerCase();
    const auto* name = audioFile.getFullPathName().toRawUTF8();

    if (ext == ".mp3")
    {
        // false skips reading the audio properties, which embedding does not need.
        TagLib::MPEG::File f (name, false);
        // true creates an ID3v2 tag when the MP3 has none.
        addApic (f.ID3v2Tag (true), picture, mimeType);
        return f.save();
    }
    if (ext == ".wav")
    {
        TagLib::RIFF::WAV::File f (name, false);
        addApic (f.ID3v2Tag(), picture, mimeType);
        return f.save();
    }
    if (ext == ".aiff" || ext == ".aif")
    {
        TagLib::RIFF::AIFF::File f (name, false);
        addApic (f.tag(), picture, mimeType);
        return f.save();
    }
    if (ext == ".flac")
    {
        TagLib::FLAC::File f (name, false);
        auto* p = new TagLib::FLAC::Picture();
        p->setType (TagLib::FLAC::Picture::FrontCover);
        p->setMimeType (mimeType.toRawUTF8());
        p->setData (bytesOf (picture));
        // The file takes ownership of the picture, so p is not deleted here.
        f.addPicture (p);
        return f.save();
    }
    return false;
}

std::vector<Seed> makeSeeds (const juce::File& scratch)
{
    scratch.createDirectory();
    const auto tone = testhelpers::makeBuffer (
        2, 4410, [] (int ch, int i) { return testhelpers::sine (ch == 0 ? 440.0 : 660.0, 44100.0, i, 0.5f); });

    struct Kind
    {
        const char* name;
        const char* extension;
        int bits;
    };
    // 32 is the kind given out-of-range float samples below, and 0 routes the file to writeMp3File
    // instead of the JUCE writer.
    const Kind kinds[] = {{"wav16", ".wav", 16}, {"wav24", ".wav", 24}, {"wavfloat", ".wav", 32},
                          {"aiff", ".aiff", 16}, {"flac", ".flac", 16}, {"mp3", ".mp3", 0}};

    struct Cover
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* mime;
    };
    // The bare cover has no bytes, so nothing is embedded for it.
    const Cover covers[] = {{"bare", {}, ""},
                            {"png", makePng (24, 16), "image/png"},
                            {"jpeg", makeJpeg (24, 16), "image/jpeg"},
                            {"gif", makeGif (16, 12), "image/gif"}};

    std::vector<Seed> seeds;

    for (const auto& kind : kinds)
    {
        for (const auto& cover : covers)
        {
            // For example "wav24-png", written as wav24-png.wav.
            const auto name = juce::String (kind.name) + "-" + cover.name;
            const auto file = scratch.getChildFile (name + kind.extension);
            // A fresh copy for each file, so the out-of-range samples set below never reach the
            // other kinds.
            auto buffer = tone;

            if (kind.bits == 32)
            {
                // A float file that also holds the values a float file may: full scale and beyond.
                buffer.setSample (0, 100, 1.5f);
                buffer.setSample (1, 200, -2.0f);
            }

            const bool written = kind.bits == 0 ? testhelpers::writeMp3File (file, buffer, 44100.0)
                                                : testhelpers::writeAudioFile (file, buffer, 44100.0, kind.bits);
            if (!written || (cover.bytes.getSize() > 0 && !embedPicture (file, cover.bytes, cover.mime)))
                continue;

            juce::MemoryBlock bytes;
            // Read back from disk so the seed holds whatever TagLib added around the audio.
            if (file.loadFileAsData (bytes))
                seeds.push_back ({name, kind.extension, bytes});
        }
    }

    return seeds;
}
} // namespace fuzz
