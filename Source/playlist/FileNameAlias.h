// Gives files whose paths are not valid UTF-8 (names from old archives, such as
// "caf\xe9.wav" in Latin-1) a path JUCE can carry: a link, in a folder of the
// plug-in's own, named like the file and leading to it.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace FileNameAlias
{
/** Where the links live: a folder in the user's application data. */
juce::File defaultFolder();

/** The path as text: each byte that is not part of a valid UTF-8 sequence read as Latin-1. */
juce::String readableName (const std::string& rawBytes);

/** A juce::File for the path on disk, given as its raw bytes: the path itself when it is
    valid UTF-8; otherwise a link in `folder` (one subfolder per path, named after a hash
    of its bytes) with the file's readable name, made or mended as needed. Nothing when
    the link cannot be made. */
std::optional<juce::File> fileFor (const std::string& rawPath, const juce::File& folder = defaultFolder());
} // namespace FileNameAlias
