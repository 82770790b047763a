// A bounded, cycle-safe walk of dropped folders.
#include "playlist/DroppedFileScanner.h"

#include "formats/AudioFileValidation.h"
#include "playlist/FileNameAlias.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

namespace DroppedFileScanner
{
namespace
{
class Walk
{
public:
    Walk (Result& out, int limit, const BatchCallback& batches, const std::function<bool()>& stop,
          const juce::File& aliases) :
        result (out),
        maxFiles (limit), onBatch (batches), shouldStop (stop), aliasFolder (aliases)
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

    void walk (const std::filesystem::path& folder, int depth)
    {
        namespace fs = std::filesystem;
        if (result.reachedLimit || stopped() || !visited.insert (canonicalKey (folder)).second)
            return;

        if (depth > maxFolderDepth)
        {
            ++result.foldersTooDeep;
            return;
        }

        // Listed by the names' own bytes: JUCE's iterator would mangle names that are not
        // valid UTF-8, and list an unreadable folder as empty.
        std::error_code error;
        fs::directory_iterator entries (folder, error);
        if (error)
        {
            ++result.unreadableFolders;
            return;
        }

        std::vector<fs::path> files, subfolders;
        for (; entries != fs::directory_iterator(); entries.increment (error))
        {
            if (error)
                break;
            std::error_code typeError;
            const auto& entry = *entries;
            if (entry.is_directory (typeError))
                subfolders.push_back (entry.path());
            else if (hasAcceptedExtension (FileNameAlias::readableName (entry.path().filename().string())) &&
                     entry.is_regular_file (typeError))
                files.push_back (entry.path());
        }

        // Sorted as people sort names ("take 2" before "take 10"), the same on every machine.
        const auto byName = [] (const fs::path& a, const fs::path& b)
        { return naturalLess (a.filename().string(), b.filename().string()); };
        std::sort (files.begin(), files.end(), byName);
        std::sort (subfolders.begin(), subfolders.end(), byName);

        for (const auto& f : files)
        {
            if (const auto file = FileNameAlias::fileFor (f.string(), aliasFolder))
                addFile (*file);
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
    const juce::File aliasFolder;
    int found = 0;
    std::set<std::string> visited;
};
} // namespace

Result scan (const juce::StringArray& paths, int maxFiles, const BatchCallback& onBatch,
             const std::function<bool()>& shouldStop, const juce::File& aliasFolder)
{
    Result result;
    Walk walk (result, juce::jmax (0, maxFiles), onBatch, shouldStop, aliasFolder);

    for (const auto& path : paths)
    {
        // Relative paths would resolve against the working directory and assert.
        if (result.reachedLimit || walk.stopped() || !juce::File::isAbsolutePath (path))
            continue;

        const juce::File f (path);

        if (f.isDirectory())
            walk.walk (std::filesystem::path (path.toStdString()), 0);
        // A dropped file that is not there or not a regular file is left out like any
        // other unaccepted path; one the user may not read is still listed, and says why.
        else if (hasAcceptedExtension (f.getFileName()) && isRegularFile (f))
            walk.addFile (f);
    }

    walk.flush();
    return result;
}

std::string canonicalKey (const std::filesystem::path& path)
{
    std::error_code error;
    const auto canonical = std::filesystem::canonical (path, error);
    return error ? path.string() : canonical.string();
}

bool naturalLess (const std::string& a, const std::string& b)
{
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    const auto lower = [] (char c) { return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
    {
        if (isDigit (a[i]) && isDigit (b[j]))
        {
            // Whole numbers compare by value: without their leading zeros, the longer is larger.
            size_t ai = i, bj = j;
            while (ai < a.size() && a[ai] == '0')
                ++ai;
            while (bj < b.size() && b[bj] == '0')
                ++bj;
            size_t ae = ai, be = bj;
            while (ae < a.size() && isDigit (a[ae]))
                ++ae;
            while (be < b.size() && isDigit (b[be]))
                ++be;
            if (ae - ai != be - bj)
                return ae - ai < be - bj;
            if (const int c = a.compare (ai, ae - ai, b, bj, be - bj); c != 0)
                return c < 0;
            i = ae;
            j = be;
            continue;
        }
        const auto ca = (unsigned char) lower (a[i]), cb = (unsigned char) lower (b[j]);
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b; // equal but for case or leading zeros: still one order
}

std::string canonicalKey (const juce::File& file)
{
    return canonicalKey (std::filesystem::path (file.getFullPathName().toStdString()));
}

bool isRegularFile (const juce::File& file)
{
    return AudioFileValidation::checkFileType (file).isEmpty();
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
