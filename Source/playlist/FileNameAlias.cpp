// Links with readable names for paths that are not valid UTF-8.
#include "playlist/FileNameAlias.h"

#include <filesystem>

namespace FileNameAlias
{
namespace
{
/** The length of the valid UTF-8 sequence at p (1 to 4 bytes), or 0 if there is none. */
size_t validSequenceAt (const unsigned char* p, size_t available)
{
    const auto c = p[0];
    // The lead byte gives the length: for the 0xe9 of "caf\xe9.wav", shifting right by four gives
    // 0xe, so three bytes are expected; the next byte '.' then fails the continuation test below,
    // and the byte is not valid.
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || length > available)
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;
    // Overlong forms and surrogates are not valid either.
    const juce::uint32 cp = length == 1   ? c
                            : length == 2 ? ((c & 0x1fu) << 6) | (p[1] & 0x3fu)
                            : length == 3
                                ? ((c & 0x0fu) << 12) | ((p[1] & 0x3fu) << 6) | (p[2] & 0x3fu)
                                : ((c & 0x07u) << 18) | ((p[1] & 0x3fu) << 12) | ((p[2] & 0x3fu) << 6) | (p[3] & 0x3fu);
    // Indexed by length: the smallest code point each length may carry, so a character spelled
    // with more bytes than it needs is refused.
    const juce::uint32 least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[length] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return length;
}

bool isValidUtf8 (const std::string& s)
{
    const auto* p = reinterpret_cast<const unsigned char*> (s.data());
    for (size_t i = 0; i < s.size();)
    {
        const auto n = validSequenceAt (p + i, s.size() - i);
        // A zero byte counts as invalid too, so a path holding one is never passed through as it
        // stands.
        if (n == 0 || p[i] == 0)
            return false;
        i += n;
    }
    return true;
}

/** FNV-1a: the same folder for the same path in every session. */
juce::String hashOf (const std::string& s)
{
    juce::uint64 h = 0xcbf29ce484222325ULL;
    for (const auto c : s)
        h = (h ^ (unsigned char) c) * 0x100000001b3ULL;
    return juce::String::toHexString ((juce::int64) h);
}
} // namespace

juce::File defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("PelkaDravish")
        .getChildFile ("Names");
}

juce::String readableName (const std::string& raw)
{
    juce::String out;
    const auto* p = reinterpret_cast<const unsigned char*> (raw.data());
    for (size_t i = 0; i < raw.size();)
    {
        const auto n = validSequenceAt (p + i, raw.size() - i);
        if (n > 0 && p[i] != 0)
        {
            out += juce::String::fromUTF8 (reinterpret_cast<const char*> (p + i), (int) n);
            i += n;
        }
        else
        {
            // The stray byte becomes the character with the same number, so the name keeps one
            // character per invalid byte.
            out += juce::String::charToString ((juce::juce_wchar) p[i]); // Latin-1
            ++i;
        }
    }
    return out;
}

std::optional<juce::File> fileFor (const std::string& rawPath, const juce::File& folder)
{
    // A valid path touches nothing on disk: no folder or link is made.
    if (isValidUtf8 (rawPath))
        return juce::File (juce::String::fromUTF8 (rawPath.data(), (int) rawPath.size()));

    namespace fs = std::filesystem;
    const fs::path target (rawPath);
    const auto name = readableName (target.filename().string());
    // One subfolder per full path, so two files with the same readable name in different folders
    // each get their own link.
    const auto linkFolder = folder.getChildFile (hashOf (rawPath));
    const auto link = linkFolder.getChildFile (name);
    const fs::path linkPath (link.getFullPathName().toStdString());

    std::error_code error;
    // A link that already leads to this path is reused; any failure while checking just falls
    // through to making it again.
    if (fs::is_symlink (linkPath, error) && fs::read_symlink (linkPath, error) == target && !error)
        return link;

    if (!linkFolder.createDirectory())
        return std::nullopt;
    // Whatever stands under the link's name is removed first and its error is not looked at, since
    // create_symlink resets `error` and only its own failure counts.
    fs::remove (linkPath, error);
    fs::create_symlink (target, linkPath, error);
    if (error)
        return std::nullopt;
    return link;
}
} // namespace FileNameAlias
