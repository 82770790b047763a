// Cover pictures: good PNG, JPEG and GIF decode to thumbnails with the right colours;
// damaged ones and ones that claim absurd sizes give a null image and never crash.
#include "formats/CoverPictureDecoder.h"

#include "fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace
{
// Opaque, with red 0x20, green 0x40 and blue 0xc0. The helper pictures are expected to use this
// colour around an orange disc.
const auto blue = juce::Colour (0xff2040c0);
const auto orange = juce::Colours::orange;

// Takes the PNG by value, writes the width and height big-endian into IHDR at bytes 16-23, then
// recomputes the CRC over the type and 13 data bytes (17 bytes from 12) into bytes 29-32. The
// decoder then reaches the size checks instead of failing on the checksum.
juce::MemoryBlock withPngHeader (juce::MemoryBlock png, juce::uint32 width, juce::uint32 height)
{
    // IHDR follows the 8-byte signature: length, "IHDR", width, height, ..., then its CRC.
    auto* b = static_cast<juce::uint8*> (png.getData());
    for (int k = 0; k < 4; ++k)
    {
        // Most significant byte first. For example, 100000 = 0x000186A0 is written as 00 01 86 A0.
        b[16 + k] = (juce::uint8) (width >> (24 - 8 * k));
        b[20 + k] = (juce::uint8) (height >> (24 - 8 * k));
    }
    const auto crc = (juce::uint32) crc32 (0, b + 12, 17);
    for (int k = 0; k < 4; ++k)
        b[29 + k] = (juce::uint8) (crc >> (24 - 8 * k));
    return png;
}

// Copies the 8-byte signature and every chunk (length, type, data and CRC = length + 12 bytes)
// except those of the given type. A length running past the end is clamped, and a tail shorter
// than 12 bytes is dropped.
juce::MemoryBlock withoutPngChunk (const juce::MemoryBlock& png, const char* type)
{
    juce::MemoryBlock out (png.getData(), 8);
    const auto* b = static_cast<const juce::uint8*> (png.getData());
    for (size_t pos = 8; pos + 12 <= png.getSize();)
    {
        const auto length = (size_t) ((b[pos] << 24) | (b[pos + 1] << 16) | (b[pos + 2] << 8) | b[pos + 3]);
        const auto total = juce::jmin (png.getSize() - pos, length + 12);
        if (std::memcmp (b + pos + 4, type, 4) != 0)
            out.append (b + pos, total);
        pos += total;
    }
    return out;
}

juce::MemoryBlock truncated (const juce::MemoryBlock& data, double fraction)
{
    // The byte count is floored. For example, 0.3 of 1000 bytes keeps 300.
    return juce::MemoryBlock (data.getData(), (size_t) ((double) data.getSize() * fraction));
}

struct GoodCase
{
    const char* name;
    juce::MemoryBlock bytes;
    int expectedWidth, expectedHeight;
};
} // namespace

// Pictures at or under the thumbnail size stay as they are. Larger ones are scaled so the longer
// side is 72, keeping the aspect ratio: 3000x2000 becomes 72x48 and 400x100 becomes 72x18.
TEST (CoverPictureDecoder, GoodPicturesBecomeThumbnailsOfTheSamePicture)
{
    const GoodCase cases[] = {
        {"small PNG kept at its size", fuzz::makePng (24, 16), 24, 16},
        {"small JPEG kept at its size", fuzz::makeJpeg (24, 16), 24, 16},
        {"GIF", fuzz::makeGif (16, 12), 16, 12},
        {"interlaced GIF", fuzz::makeGif (16, 24, true), 16, 24},
        {"3000 x 3000 PNG", fuzz::makePng (3000, 3000), 72, 72},
        {"3000 x 2000 JPEG, decoded scaled", fuzz::makeJpeg (3000, 2000), 72, 48},
        {"wide GIF", fuzz::makeGif (400, 100), 72, 18},
    };

    for (const auto& c : cases)
    {
        const auto image = CoverPictureDecoder::decode (c.bytes.getData(), c.bytes.getSize());
        ASSERT_TRUE (image.isValid()) << c.name;
        EXPECT_EQ (image.getWidth(), c.expectedWidth) << c.name;
        EXPECT_EQ (image.getHeight(), c.expectedHeight) << c.name;

        // Every test picture is an orange disc on blue: check the corner and the centre.
        const auto corner = image.getPixelAt (0, 0);
        const auto centre = image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
        // A tolerance of 24 per channel absorbs JPEG loss and the blending that scaling does.
        EXPECT_NEAR (corner.getBlue(), blue.getBlue(), 24) << c.name;
        EXPECT_NEAR (corner.getRed(), blue.getRed(), 24) << c.name;
        EXPECT_NEAR (centre.getRed(), orange.getRed(), 24) << c.name;
        EXPECT_NEAR (centre.getGreen(), orange.getGreen(), 24) << c.name;
        EXPECT_NEAR (centre.getBlue(), orange.getBlue(), 24) << c.name;
    }
}

TEST (CoverPictureDecoder, TransparentPngPixelsArePremultiplied)
{
    // A 4x4 picture cleared to full transparency, with one half-transparent red pixel.
    juce::Image source (juce::Image::ARGB, 4, 4, true, juce::SoftwareImageType());
    source.setPixelAt (1, 1, juce::Colours::red.withAlpha ((juce::uint8) 0x80));
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (source, out);

    const auto image = CoverPictureDecoder::decode (out.getData(), out.getDataSize());
    ASSERT_TRUE (image.isValid());
    const auto pixel = image.getPixelAt (1, 1);
    EXPECT_EQ (pixel.getAlpha(), 0x80);
    EXPECT_NEAR (pixel.getRed(), 255, 5); // getPixelAt un-premultiplies: the colour comes back whole
    // An untouched pixel must stay fully transparent.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

TEST (CoverPictureDecoder, DamagedAndAbsurdPicturesGiveNullImages)
{
    const auto png = fuzz::makePng (24, 16);
    const auto jpeg = fuzz::makeJpeg (24, 16);
    const auto gif = fuzz::makeGif (16, 12);

    struct BadCase
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    // The header edits keep a valid CRC, so each of these is refused for its values, not for a
    // checksum.
    const BadCase cases[] = {
        {"PNG with a zero width", withPngHeader (png, 0, 16)},
        {"PNG claiming 100000 x 100000", withPngHeader (png, 100000, 100000)},
        {"PNG claiming 5000 x 4000, more than the cap", withPngHeader (png, 5000, 4000)},
        {"PNG without IDAT", withoutPngChunk (png, "IDAT")},
        {"PNG cut after its header", truncated (png, 0.3)},
        {"JPEG cut before its scan", juce::MemoryBlock (jpeg.getData(), 20)},
        {"GIF cut inside its header", juce::MemoryBlock (gif.getData(), 10)},
        {"GIF without a colour table",
         [&]
         {
             auto g = gif;
             // Byte 10 is the GIF screen descriptor's packed field, and its top bit flags the
             // global colour table.
             static_cast<juce::uint8*> (g.getData())[10] &= 0x7f; // no global table, none local
             return g;
         }()},
        {"only a PNG signature", juce::MemoryBlock ("\x89PNG\r\n\x1a\n", 8)},
        {"a BMP, not a cover format we read", juce::MemoryBlock ("BM\0\0\0\0\0\0\0\0", 10)},
        {"nothing", juce::MemoryBlock()},
    };

    // Each case must return a null image rather than throw or crash.
    for (const auto& c : cases)
        EXPECT_FALSE (CoverPictureDecoder::decode (c.bytes.getData(), c.bytes.getSize()).isValid()) << c.name;
}

TEST (CoverPictureDecoder, TruncatedScansDecodeWhatIsThereOrNothing)
{
    // libjpeg and giflib stop at the damage; neither may crash or leave the thumbnail size.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        {"JPEG cut in its scan", truncated (fuzz::makeJpeg (300, 200), 0.6)},
        {"GIF cut in its image data", truncated (fuzz::makeGif (300, 200), 0.7)},
        {"PNG cut in its IDAT", truncated (fuzz::makePng (300, 200), 0.8)},
    };

    for (const auto& [name, bytes] : cases)
    {
        const auto image = CoverPictureDecoder::decode (bytes.getData(), bytes.getSize());
        // A null image is accepted. Only a decoded one is held to the thumbnail bounds.
        if (image.isValid())
        {
            EXPECT_LE (image.getWidth(), CoverPictureDecoder::thumbnailSide) << name;
            EXPECT_LE (image.getHeight(), CoverPictureDecoder::thumbnailSide) << name;
        }
    }
}
