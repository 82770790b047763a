// Turns dropped or chosen paths into the audio files to import: folders are walked
// once each, however their symbolic links loop, and the count is capped.
#pragma once

#include "playlist/FileNameAlias.h"

#include <juce_core/juce_core.h>

#include <filesystem>

#include <functional>
#include <string>

namespace DroppedFileScanner
{
/** Folders nested deeper than this below a dropped one are not entered. */
constexpr int maxFolderDepth = 64;

struct Result
{
    juce::Array<juce::File> files; // in the order given, each folder's files sorted by name
    bool reachedLimit = false;     // more files were there than maxFiles
    int unreadableFolders = 0;     // folders that could not be listed (permissions, gone meanwhile)
    int foldersTooDeep = 0;        // folders below maxFolderDepth, not entered
};

/** Receives the files found so far, a folder's worth at a time. */
using BatchCallback = std::function<void (const juce::Array<juce::File>&)>;

/** The accepted audio files among `paths` and below the folders among them. Relative
    paths are ignored; a folder reached again through a link is not walked again.
    With `onBatch`, the files go there as they are found instead of into the result;
    `shouldStop` ends the walk early. A file whose path is not valid UTF-8 comes as a
    link with a readable name in `aliasFolder` (see FileNameAlias). */
Result scan (const juce::StringArray& paths, int maxFiles, const BatchCallback& onBatch = {},
             const std::function<bool()>& shouldStop = {},
             const juce::File& aliasFolder = FileNameAlias::defaultFolder());

/** Names as people order them: letters without regard to case, runs of digits by their
    value ("copy_2" before "copy_10"); names equal but for case or leading zeros keep one
    order. Bytes, not characters: names need not be valid UTF-8. */
bool naturalLess (const std::string& a, const std::string& b);

/** The path with every symbolic link, "." and ".." resolved: two paths to the same file
    give the same key. The plain path when the file system cannot say. */
std::string canonicalKey (const juce::File& file);
std::string canonicalKey (const std::filesystem::path& path);

/** A regular file, following links: not a folder, device or pipe, whose reading could
    block or never end. */
bool isRegularFile (const juce::File& file);

/** The extensions of the files read, lower case, with the dot: ".wav", ".bwf",
    ".rf64", ".w64", ".aif", ".aiff", ".aifc", ".flac" and ".mp3". */
const juce::StringArray& acceptedExtensions();

/** The same as a file chooser's pattern: "*.wav;*.bwf;...". */
juce::String acceptedWildcard();

/** The file name at the end of the path ends in one of the accepted extensions, in any
    letter case. The file need not exist. */
bool hasAcceptedExtension (const juce::String& path);
} // namespace DroppedFileScanner
