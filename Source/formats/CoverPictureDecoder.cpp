// PNG through libpng's simplified API, JPEG through TurboJPEG, GIF through giflib's
// line reader: each reports damage as an error code instead of jumping out of our code.
#include "formats/CoverPictureDecoder.h"

#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <memory>

namespace CoverPictureDecoder
{
namespace
{
bool startsWith (const void* data, size_t size, const char* magic, size_t magicSize)
{
    // Checks the size first, so memcmp never reads past a short buffer.
    return size >= magicSize && std::memcmp (data, magic, magicSize) == 0;
}

bool withinCap (juce::int64 width, juce::int64 height, int bytesPerPixel = 0)
{
    // With the default of 0 bytes per pixel, the byte cap always passes and only the pixel count
    // and positive sides are checked. JPEG relies on this because it decodes scaled down.
    return width > 0 && height > 0 && width * height <= maxPixels && width * height * bytesPerPixel <= maxDecodedBytes;
}

// Averages each destination pixel's box of source pixels: a clean thumbnail at any ratio.
juce::Image shrinkToFit (const juce::Image& source, int maxSide)
{
    const int w = source.getWidth(), h = source.getHeight();
    // Never scales up: a picture that already fits is returned unchanged.
    if (w <= maxSide && h <= maxSide)
        return source;

    const double scale = (double) maxSide / (double) juce::jmax (w, h);
    // Example: 3000×2000 with maxSide 72 gives scale 0.024, so the thumbnail is 72×48.
    const int tw = juce::jmax (1, juce::roundToInt (w * scale)), th = juce::jmax (1, juce::roundToInt (h * scale));

    juce::Image thumb (juce::Image::ARGB, tw, th, false, juce::SoftwareImageType());
    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (thumb, juce::Image::BitmapData::writeOnly);

    for (int ty = 0; ty < th; ++ty)
    {
        const int y0 = (int) ((juce::int64) ty * h / th),
                  y1 = juce::jmax (y0 + 1, (int) ((juce::int64) (ty + 1) * h / th));
        for (int tx = 0; tx < tw; ++tx)
        {
            const int x0 = (int) ((juce::int64) tx * w / tw),
                      x1 = juce::jmax (x0 + 1, (int) ((juce::int64) (tx + 1) * w / tw));
            juce::uint64 a = 0, r = 0, g = 0, b = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                {
                    // Premultiplied, so plain sums weight colours by their coverage.
                    const auto p = src.getPixelColour (x, y).getPixelARGB();
                    a += p.getAlpha();
                    r += p.getRed();
                    g += p.getGreen();
                    b += p.getBlue();
                }
            const auto count = (juce::uint64) ((y1 - y0) * (x1 - x0));
            juce::PixelARGB out ((juce::uint8) (a / count), (juce::uint8) (r / count), (juce::uint8) (g / count),
                                 (juce::uint8) (b / count));
            dst.setPixelColour (tx, ty, juce::Colour (out));
        }
    }

    return thumb;
}

juce::Image decodePng (const void* data, size_t size)
{
    // The simplified API needs a zeroed struct with its version set before the header is read.
    png_image image;
    std::memset (&image, 0, sizeof (image));
    image.version = PNG_IMAGE_VERSION;

    if (!png_image_begin_read_from_memory (&image, data, size))
        return {};

    // JUCE's pixels lie in memory as B, G, R(, A) on every platform it runs on.
    const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;

    // Checks the cap before any pixels are allocated. After begin_read succeeds, the image must be
    // freed on every refusal.
    if (!withinCap (image.width, image.height, hasAlpha ? 4 : 3))
    {
        png_image_free (&image);
        return {};
    }

    // Asks libpng to convert whatever it stores (palette, grey, 16-bit) into 8-bit BGR or BGRA,
    // matching JUCE's byte order.
    image.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;

    juce::Image decoded (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) image.width, (int) image.height, false,
                         juce::SoftwareImageType());
    juce::Image::BitmapData bitmap (decoded, juce::Image::BitmapData::writeOnly);

    // JUCE's line stride is passed as the row stride, so any row padding in the bitmap is
    // respected.
    if (!png_image_finish_read (&image, nullptr, bitmap.data, bitmap.lineStride, nullptr))
    {
        png_image_free (&image);
        return {};
    }

    // libpng delivers straight alpha while JUCE's ARGB pixels are premultiplied, so each pixel is
    // converted in place.
    if (hasAlpha)
        for (int y = 0; y < bitmap.height; ++y)
            for (int x = 0; x < bitmap.width; ++x)
                reinterpret_cast<juce::PixelARGB*> (bitmap.getPixelPointer (x, y))->premultiply();

    return decoded;
}

juce::Image decodeJpeg (const void* data, size_t size, int maxSide)
{
    // The decompressor is destroyed by tjDestroy on every return path.
    std::unique_ptr<void, int (*) (tjhandle)> handle (tjInitDecompress(), tjDestroy);
    // TurboJPEG takes the length as unsigned long, so longer inputs are refused instead of
    // truncated.
    if (handle == nullptr || size > (size_t) std::numeric_limits<unsigned long>::max())
        return {};

    auto* bytes = static_cast<const unsigned char*> (data);
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    // Only the header is read here. The pixel cap applies to the full-size claim, but the byte cap
    // is not applied, because the decode below can be scaled.
    if (tjDecompressHeader3 (handle.get(), bytes, (unsigned long) size, &width, &height, &subsampling, &colourspace) !=
            0 ||
        !withinCap (width, height))
        return {};

    // Let the decoder shrink by up to 8 while staying at least as large as the thumbnail.
    int numFactors = 0;
    const auto* factors = tjGetScalingFactors (&numFactors);
    int scaledW = width, scaledH = height;
    // Keeps the smallest scaled size whose larger side is still at least maxSide. Example:
    // 4000×3000 with maxSide 72 and a 1/8 factor decodes at 500×375, and shrinkToFit then averages
    // that to 72×54. If no factor qualifies, the full size stays.
    for (int i = 0; factors != nullptr && i < numFactors; ++i)
    {
        const int sw = TJSCALED (width, factors[i]), sh = TJSCALED (height, factors[i]);
        if (juce::jmax (sw, sh) >= maxSide && sw * (juce::int64) sh < scaledW * (juce::int64) scaledH)
        {
            scaledW = sw;
            scaledH = sh;
        }
    }

    juce::Image decoded (juce::Image::RGB, scaledW, scaledH, false, juce::SoftwareImageType());
    juce::Image::BitmapData bitmap (decoded, juce::Image::BitmapData::writeOnly);

    // A warning (a truncated scan, say) still leaves a usable picture; an error does not.
    if (tjDecompress2 (handle.get(), bytes, (unsigned long) size, bitmap.data, scaledW, bitmap.lineStride, scaledH,
                       TJPF_BGR, TJFLAG_LIMITSCANS) != 0 &&
        tjGetErrorCode (handle.get()) != TJERR_WARNING)
        return {};

    return decoded;
}

// A read cursor over the caller's bytes; giflib pulls from it through readGifBytes.
struct GifSource
{
    const juce::uint8* data;
    size_t size, position = 0;
};

int readGifBytes (GifFileType* gif, GifByteType* out, int wanted)
{
    auto* source = static_cast<GifSource*> (gif->UserData);
    // Copies no more than the bytes left, so at the end it returns fewer than wanted rather than
    // reading past the buffer.
    const auto n = (size_t) juce::jmax (0, juce::jmin (wanted, (int) (source->size - source->position)));
    std::memcpy (out, source->data + source->position, n);
    source->position += n;
    return (int) n;
}

juce::Image decodeGif (const void* data, size_t size)
{
    GifSource source{static_cast<const juce::uint8*> (data), size};
    int error = 0;
    // Any open handle is closed through DGifCloseFile on every return path.
    std::unique_ptr<GifFileType, void (*) (GifFileType*)> gif (DGifOpen (&source, readGifBytes, &error),
                                                               [] (GifFileType* g)
                                                               {
                                                                   int e = 0;
                                                                   DGifCloseFile (g, &e);
                                                               });
    if (gif == nullptr)
        return {};

    // Set by a graphics control extension read before the image descriptor, and still in force
    // when the image's pixels are decoded.
    int transparentIndex = NO_TRANSPARENT_COLOR;

    for (;;)
    {
        GifRecordType record;
        // Reaching the end with no image yields a null picture.
        if (DGifGetRecordType (gif.get(), &record) == GIF_ERROR || record == TERMINATE_RECORD_TYPE)
            return {};

        if (record == EXTENSION_RECORD_TYPE)
        {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension (gif.get(), &code, &extension) == GIF_ERROR)
                return {};

            if (code == GRAPHICS_EXT_FUNC_CODE && extension != nullptr)
            {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB (extension[0], extension + 1, &gcb) == GIF_OK)
                    transparentIndex = gcb.TransparentColor;
            }

            // The remaining extension sub-blocks must be consumed before the next record can be
            // read.
            while (extension != nullptr)
                if (DGifGetExtensionNext (gif.get(), &extension) == GIF_ERROR)
                    return {};
            continue;
        }

        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;

        if (DGifGetImageDesc (gif.get()) == GIF_ERROR)
            return {};

        const auto& desc = gif->Image;
        // A local colour map takes precedence over the global one. With neither, the picture is
        // refused below.
        const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        const int w = desc.Width, h = desc.Height;
        if (map == nullptr || map->Colors == nullptr || !withinCap (w, h, 4))
            return {};

        // Interlaced frames store rows in four passes: every 8th from 0, every 8th
        // from 4, every 4th from 2, every 2nd from 1.
        std::vector<int> rowOrder;
        rowOrder.reserve ((size_t) h);
        if (desc.Interlace)
        {
            // Example: for h = 10, the rows arrive in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
            const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = starts[pass]; y < h; y += steps[pass])
                    rowOrder.push_back (y);
        }
        else
            for (int y = 0; y < h; ++y)
                rowOrder.push_back (y);

        // Created cleared, so pixels skipped below stay fully transparent.
        juce::Image decoded (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Image::BitmapData bitmap (decoded, juce::Image::BitmapData::writeOnly);
        std::vector<GifPixelType> line ((size_t) w);

        for (const int y : rowOrder)
        {
            if (DGifGetLine (gif.get(), line.data(), w) == GIF_ERROR)
                return {};

            for (int x = 0; x < w; ++x)
            {
                const int index = line[(size_t) x];
                // An index past the colour map is left transparent instead of being read out of
                // bounds.
                if (index == transparentIndex || index >= map->ColorCount)
                    continue; // stays transparent
                const auto& c = map->Colors[index];
                bitmap.setPixelColour (x, y, juce::Colour (c.Red, c.Green, c.Blue));
            }
        }

        // Returns at the first image, so later frames of an animated GIF are never read.
        return decoded;
    }
}
} // namespace

juce::Image decode (const void* data, size_t numBytes, int maxSide)
{
    // Null data or a side below 1 gives a null image.
    if (data == nullptr || maxSide < 1)
        return {};

    juce::Image picture;

    // The decoder is chosen by the leading signature bytes; anything else leaves picture null.
    if (startsWith (data, numBytes, "\x89PNG\r\n\x1a\n", 8))
        picture = decodePng (data, numBytes);
    else if (startsWith (data, numBytes, "\xff\xd8\xff", 3))
        picture = decodeJpeg (data, numBytes, maxSide);
    else if (startsWith (data, numBytes, "GIF87a", 6) || startsWith (data, numBytes, "GIF89a", 6))
        picture = decodeGif (data, numBytes);

    // A failed decode gives a null image; a successful one is box-averaged down to fit maxSide.
    return picture.isValid() ? shrinkToFit (picture, maxSide) : juce::Image();
}
} // namespace CoverPictureDecoder
