// A bounded, cycle-safe walk of dropped folders.
#include "playlist/DroppedFileScanner.h"

#include <filesystem>
#include <set>

namespace DroppedFileScanner
{
namespace
{
class Walk
{
public:
    Walk (Result& out, int limit, const BatchCallback& batches, const std::function<bool()>& stop) :
        result (out), maxFiles (limit), onBatch (batches), shouldStop (stop)
    {
    }

    void addFile (const juce::File& f)
    {
        if (found >= maxFiles)
        {
            result.reachedLimit = true;
            return;
        }
        result.files.add (f);
        ++found;
    }

    /** Hands what was found so far to the batch callback, if there is one. */
    void flush()
    {
        if (onBatch && !result.files.isEmpty())
        {
            onBatch (result.files);
            result.files.clearQuick();
        }
    }

    bool stopped() const { return shouldStop && shouldStop(); }

    void walk (const juce::File& folder, int depth)
    {
        if (result.reachedLimit || stopped() || !visited.insert (canonicalKey (folder)).second)
            return;

        if (depth > maxFolderDepth)
        {
            ++result.foldersTooDeep;
            return;
        }

        // JUCE's iterator lists an unreadable folder as empty: ask first, to say so.
        std::error_code error;
        std::filesystem::directory_iterator probe (folder.getFullPathName().toStdString(), error);
        if (error)
        {
            ++result.unreadableFolders;
            return;
        }

        juce::Array<juce::File> files, subfolders;

        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            if (entry.isDirectory())
                subfolders.add (entry.getFile());
            else if (hasAcceptedExtension (entry.getFile().getFileName()) && isRegularFile (entry.getFile()))
                files.add (entry.getFile());
        }

        // Sorted, so a folder imports in the same order on every machine.
        files.sort();
        subfolders.sort();

        for (const auto& f : files)
        {
            addFile (f);
            if (result.reachedLimit)
                break;
        }
        flush();
        if (result.reachedLimit)
            return;

        for (const auto& sub : subfolders)
            walk (sub, depth + 1);
    }

private:
    Result& result;
    const int maxFiles;
    const BatchCallback& onBatch;
    const std::function<bool()>& shouldStop;
    int found = 0;
    std::set<std::string> visited;
};
} // namespace

Result scan (const juce::StringArray& paths, int maxFiles, const BatchCallback& onBatch,
             const std::function<bool()>& shouldStop)
{
    Result result;
    Walk walk (result, juce::jmax (0, maxFiles), onBatch, shouldStop);

    for (const auto& path : paths)
    {
        // Relative paths would resolve against the working directory and assert.
        if (result.reachedLimit || walk.stopped() || !juce::File::isAbsolutePath (path))
            continue;

        const juce::File f (path);

        if (f.isDirectory())
            walk.walk (f, 0);
        // A dropped file that is not there or not a regular file is left out like any
        // other unaccepted path; one the user may not read is still listed, and says why.
        else if (hasAcceptedExtension (f.getFileName()) && isRegularFile (f))
            walk.addFile (f);
    }

    walk.flush();
    return result;
}

std::string canonicalKey (const juce::File& file)
{
    std::error_code error;
    const auto canonical = std::filesystem::canonical (file.getFullPathName().toStdString(), error);
    return error ? file.getFullPathName().toStdString() : canonical.string();
}

bool isRegularFile (const juce::File& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error);
}

const juce::StringArray& acceptedExtensions()
{
    // The WAV family's broadcast, RF64 and Wave64 files, and AIFF-C, read like their kin.
    static const juce::StringArray extensions{".wav",  ".bwf",  ".rf64", ".w64", ".aif",
                                              ".aiff", ".aifc", ".flac", ".mp3"};
    return extensions;
}

juce::String acceptedWildcard()
{
    juce::StringArray patterns;
    for (const auto& ext : acceptedExtensions())
        patterns.add ("*" + ext);
    return patterns.joinIntoString (";");
}

bool hasAcceptedExtension (const juce::String& path)
{
    const auto name = path.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
    if (!name.containsChar ('.'))
        return false;

    const auto ext = name.fromLastOccurrenceOf (".", true, false).toLowerCase();
    return acceptedExtensions().contains (ext);
}
} // namespace DroppedFileScanner
