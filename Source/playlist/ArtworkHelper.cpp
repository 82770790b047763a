// Embedded cover art through TagLib, the same code on every platform.
#include "playlist/ArtworkHelper.h"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>

#include <optional>

namespace
{
using Bytes = std::optional<TagLib::ByteVector>;

#if JUCE_WINDOWS
TagLib::FileName fileNameOf (const juce::File& f)
{
    return f.getFullPathName().toWideCharPointer();
}
#else
TagLib::FileName fileNameOf (const juce::File& f)
{
    return f.getFullPathName().toRawUTF8();
}
#endif

Bytes firstPicture (const TagLib::ID3v2::Tag* tag)
{
    if (tag == nullptr)
        return std::nullopt;

    // frameList keeps the frames in the order they appear in the tag.
    for (auto* frame : tag->frameList())
        if (frame->frameID() == "APIC")
            if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*> (frame))
                return picture->picture();

    return std::nullopt;
}

Bytes findPictureBytes (const juce::File& file)
{
    const auto ext = file.getFileExtension().toLowerCase();
    const auto name = fileNameOf (file);

    if (ext == ".mp3")
    {
        TagLib::MPEG::File f (name, false);
        return f.isValid() && f.hasID3v2Tag() ? firstPicture (f.ID3v2Tag()) : std::nullopt;
    }

    if (ext == ".flac")
    {
        TagLib::FLAC::File f (name, false);
        if (!f.isValid())
            return std::nullopt;
        const auto pictures = f.pictureList();
        if (!pictures.isEmpty())
            return pictures.front()->data();
        return f.hasID3v2Tag() ? firstPicture (f.ID3v2Tag()) : std::nullopt;
    }

    if (ext == ".wav")
    {
        TagLib::RIFF::WAV::File f (name, false);
        return f.isValid() && f.hasID3v2Tag() ? firstPicture (f.ID3v2Tag()) : std::nullopt;
    }

    if (ext == ".aif" || ext == ".aiff")
    {
        TagLib::RIFF::AIFF::File f (name, false);
        return f.isValid() && f.hasID3v2Tag() ? firstPicture (f.tag()) : std::nullopt;
    }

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
