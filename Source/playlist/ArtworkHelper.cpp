// Embedded cover art through TagLib, the same code on every platform.
#include "playlist/ArtworkHelper.h"

#include "formats/TagLocator.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>

#include <optional>

namespace
{
using Bytes = std::optional<TagLib::ByteVector>;

/** TagLib decodes only the bounded piece the locator found, never the file itself. */
Bytes findPictureBytes (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return std::nullopt;

    const auto found = TagLocator::findFirstPicture (in, file.getFileExtension());
    if (!found)
        return std::nullopt;

    const TagLib::ByteVector data (static_cast<const char*> (found->bytes.getData()),
                                   (unsigned int) found->bytes.getSize());

    if (found->kind == TagLocator::Found::Kind::flacPicture)
    {
        TagLib::FLAC::Picture picture;
        return picture.parse (data) ? Bytes (picture.data()) : std::nullopt;
    }

    TagLib::ByteVectorStream stream (data);
    TagLib::MPEG::File tagOnly (&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!tagOnly.hasID3v2Tag())
        return std::nullopt;

    for (auto* frame : tagOnly.ID3v2Tag()->frameList())
        if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*> (frame))
            return picture->picture();
    return std::nullopt;
}
} // namespace

juce::Image getAudioFileArtwork (const juce::File& file, int maxSide)
{
    try
    {
        if (const auto bytes = findPictureBytes (file))
            return CoverPictureDecoder::decode (bytes->data(), (size_t) bytes->size(), maxSide);
    }
    catch (...)
    {
        // A damaged tag is the same as no artwork.
    }

    return {};
}
