// The saved state as versioned XML behind a short magic header.
#include "state/PluginState.h"

#include "playlist/DroppedFileScanner.h"

#include <expat.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace PluginState
{
namespace
{
const char magic[] = "PelkaDravishState\n";
// sizeof counts the array's terminating NUL, which is subtracted here. Only the visible characters
// are written before the XML and compared when reading.
constexpr int magicLength = (int) sizeof (magic) - 1;

// The format is three levels deep; anything nested deeper is not ours.
constexpr int maxNesting = 8;

const juce::Identifier rootTag ("PelkaDravish"), viewTag ("View"), playlistTag ("Playlist"), itemTag ("Item");

/** What the XML holds, collected element by element as expat reads it. */
struct Collected
{
    // This counts the elements open at the moment: 1 is the root, 2 its children and 3 the
    // playlist's items.
    int depth = 0;
    bool isOurs = false, tooDeep = false;
    int version = 0;
    // Only their attributes are copied; their children are never stored.
    std::unique_ptr<juce::XmlElement> view, playlist; // their attributes only
    juce::StringArray itemPaths;
    // This runs in parallel with itemPaths, index for index. It separates an Item with no path
    // attribute from one whose path is empty.
    juce::Array<bool> itemHadPath;
    // This is true only while inside the first Playlist element at depth 2.
    bool inPlaylist = false;
    // The parser is kept here so the handlers can stop it.
    XML_Parser parser = nullptr;
};

void copyAttributes (const XML_Char** atts, juce::XmlElement& into)
{
    // expat passes attributes as a NULL-terminated array of alternating names and values.
    for (int i = 0; atts[i] != nullptr && atts[i + 1] != nullptr; i += 2)
        into.setAttribute (juce::String::fromUTF8 (atts[i]), juce::String::fromUTF8 (atts[i + 1]));
}

void XMLCALL startElement (void* data, const XML_Char* name, const XML_Char** atts)
{
    auto& c = *static_cast<Collected*> (data);
    const auto tag = juce::String::fromUTF8 (name);

    // Depth rises before the check, so the ninth nested level sets tooDeep and stops parsing, and
    // read() then rejects the whole state.
    if (++c.depth > maxNesting)
    {
        c.tooDeep = true;
        XML_StopParser (c.parser, XML_FALSE);
        return;
    }

    if (c.depth == 1)
    {
        // The root's version is parsed through a temporary XmlElement. A missing or non-numeric
        // version gives 0, which read() refuses.
        c.isOurs = tag == rootTag.toString();
        juce::XmlElement root (rootTag);
        copyAttributes (atts, root);
        c.version = root.getIntAttribute ("version", 0);
    }
    else if (c.depth == 2 && tag == viewTag.toString() && c.view == nullptr)
    {
        c.view = std::make_unique<juce::XmlElement> (viewTag);
        copyAttributes (atts, *c.view);
    }
    else if (c.depth == 2 && tag == playlistTag.toString() && c.playlist == nullptr)
    {
        c.playlist = std::make_unique<juce::XmlElement> (playlistTag);
        copyAttributes (atts, *c.playlist);
        c.inPlaylist = true;
    }
    else if (c.depth == 3 && c.inPlaylist && tag == itemTag.toString() && c.itemPaths.size() <= maxPaths)
    {
        juce::String path;
        bool hadPath = false;
        // If the path attribute appeared more than once, the last one seen would win.
        for (int i = 0; atts[i] != nullptr && atts[i + 1] != nullptr; i += 2)
            if (juce::String::fromUTF8 (atts[i]) == "path")
            {
                path = juce::String::fromUTF8 (atts[i + 1]);
                hadPath = true;
            }
        c.itemPaths.add (path);
        c.itemHadPath.add (hadPath);
    }
}

void XMLCALL endElement (void* data, const XML_Char*)
{
    auto& c = *static_cast<Collected*> (data);
    // Depth is compared before it drops, so closing any depth-2 element ends the playlist scope.
    if (c.depth == 2)
        c.inPlaylist = false;
    --c.depth;
}

void XMLCALL refuseDoctype (void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    // Entities and DTDs are no part of a state: no expansion is ever attempted.
    XML_StopParser (static_cast<Collected*> (data)->parser, XML_FALSE);
}

float finiteOr (const juce::XmlElement& e, const char* name, float fallback)
{
    const double v = e.getDoubleAttribute (name, fallback);
    // A missing attribute gives the fallback, and so do NaN and infinity.
    return std::isfinite (v) ? (float) v : fallback;
}

/** A range inside [lowest, highest] with its ends in order, else the default's. */
void restoreRange (const juce::XmlElement& e, const char* lo, const char* hi, float lowest, float highest,
                   float& minimum, float& maximum)
{
    // The current values serve as fallbacks. The range is taken only if both ends are inside the
    // limits and strictly ordered, so a saved min ≥ max keeps both defaults, never one without the
    // other.
    const float a = finiteOr (e, lo, minimum), b = finiteOr (e, hi, maximum);
    if (lowest <= a && a < b && b <= highest)
    {
        minimum = a;
        maximum = b;
    }
}

ViewSettings readView (const juce::XmlElement* e)
{
    ViewSettings v;
    if (e == nullptr)
        return v;

    // A mode outside 0–3 keeps the default.
    if (const int mode = e->getIntAttribute ("viewMode", v.viewMode); 0 <= mode && mode <= 3)
        v.viewMode = mode;
    restoreRange (*e, "minDb", "maxDb", ViewSettings::lowestDb, ViewSettings::highestDb, v.minDb, v.maxDb);
    restoreRange (*e, "minFreq", "maxFreq", ViewSettings::lowestFrequency, ViewSettings::highestFrequency, v.minFreq,
                  v.maxFreq);
    v.logScale = e->getBoolAttribute ("logScale", v.logScale);
    v.lightTheme = e->getBoolAttribute ("lightTheme", v.lightTheme);
    v.importPanelShown = e->getBoolAttribute ("importPanelShown", v.importPanelShown);
    v.peakHold = e->getBoolAttribute ("peakHold", v.peakHold);
    if (const float decay = finiteOr (*e, "peakDecay", v.peakDecayDbPerSecond);
        0.0f <= decay && decay <= ViewSettings::maxPeakDecay)
        v.peakDecayDbPerSecond = decay;

    // Brought into the engine's own ranges; a state without them (an older version's)
    // keeps today's analysis.
    auto& a = v.spectrum;
    // transformSize and the other spectrum fields are read raw. sanitised() then brings them into
    // the engine's ranges.
    a.transformSize = e->getIntAttribute ("resolution", a.transformSize);
    // A missing averaging attribute reads as 0, not as the current default.
    if (const int mode = e->getIntAttribute ("averaging", 0); 0 <= mode && mode <= 2)
        a.averaging = (SpectrumEngine::Averaging) mode;
    a.averageSeconds = finiteOr (*e, "averageSeconds", a.averageSeconds);
    a.smoothingOctaves = finiteOr (*e, "smoothing", a.smoothingOctaves);
    a.tiltDbPerOctave = finiteOr (*e, "tilt", a.tiltDbPerOctave);
    a.midSide = e->getBoolAttribute ("midSide", a.midSide);
    a = SpectrumEngine::sanitised (a);

    v.metersShown = e->getBoolAttribute ("meters", v.metersShown);
    if (const int target = e->getIntAttribute ("meterTarget", v.meterTarget);
        0 <= target && target < ViewSettings::meterTargets)
        v.meterTarget = target;
    v.meterFollowsTransport = e->getBoolAttribute ("meterFollowsTransport", v.meterFollowsTransport);

    const int w = e->getIntAttribute ("width", v.windowWidth), h = e->getIntAttribute ("height", v.windowHeight);
    // Width and height are accepted only as a pair, each within its limits.
    if (ViewSettings::minWidth <= w && w <= ViewSettings::maxWidth && ViewSettings::minHeight <= h &&
        h <= ViewSettings::maxHeight)
    {
        v.windowWidth = w;
        v.windowHeight = h;
    }
    return v;
}

bool usablePath (const juce::String& path)
{
    // A usable path is within the length limit, absolute, free of NUL characters, and has an
    // extension the drop scanner accepts.
    return path.length() <= maxPathLength && juce::File::isAbsolutePath (path) && !path.containsChar (0) &&
           DroppedFileScanner::hasAcceptedExtension (path);
}
} // namespace

juce::MemoryBlock write (const Contents& c)
{
    juce::XmlElement root (rootTag);
    root.setAttribute ("version", formatVersion);

    auto* view = root.createNewChildElement (viewTag);
    view->setAttribute ("viewMode", c.view.viewMode);
    view->setAttribute ("minDb", c.view.minDb);
    view->setAttribute ("maxDb", c.view.maxDb);
    view->setAttribute ("minFreq", c.view.minFreq);
    view->setAttribute ("maxFreq", c.view.maxFreq);
    view->setAttribute ("logScale", c.view.logScale);
    view->setAttribute ("lightTheme", c.view.lightTheme);
    view->setAttribute ("importPanelShown", c.view.importPanelShown);
    view->setAttribute ("width", c.view.windowWidth);
    view->setAttribute ("height", c.view.windowHeight);
    view->setAttribute ("peakHold", c.view.peakHold);
    view->setAttribute ("peakDecay", c.view.peakDecayDbPerSecond);
    view->setAttribute ("resolution", c.view.spectrum.transformSize);
    view->setAttribute ("averaging", (int) c.view.spectrum.averaging);
    view->setAttribute ("averageSeconds", c.view.spectrum.averageSeconds);
    view->setAttribute ("smoothing", c.view.spectrum.smoothingOctaves);
    view->setAttribute ("tilt", c.view.spectrum.tiltDbPerOctave);
    view->setAttribute ("midSide", c.view.spectrum.midSide);
    view->setAttribute ("meters", c.view.metersShown);
    view->setAttribute ("meterTarget", c.view.meterTarget);
    view->setAttribute ("meterFollowsTransport", c.view.meterFollowsTransport);

    auto* playlist = root.createNewChildElement (playlistTag);
    playlist->setAttribute ("selected", c.selected);
    playlist->setAttribute ("dawSync", c.dawSync);
    playlist->setAttribute ("playThrough", c.playThrough);
    playlist->setAttribute ("loop", c.loop);
    playlist->setAttribute ("reference", c.reference);
    playlist->setAttribute ("matchReferenceLoudness", c.matchReferenceLoudness);
    // The importFolder attribute is omitted when empty; read() then leaves the folder empty.
    if (c.importFolder.isNotEmpty())
        playlist->setAttribute ("importFolder", c.importFolder);
    for (const auto& path : c.paths)
        playlist->createNewChildElement (itemTag)->setAttribute ("path", path);

    juce::MemoryOutputStream out;
    out.write (magic, (size_t) magicLength);
    // The XML follows the header directly, as one line.
    out << root.toString (juce::XmlElement::TextFormat().singleLine());
    return out.getMemoryBlock();
}

std::optional<Contents> read (const void* data, int size)
{
    // Null data, data shorter than the header or over maxStateBytes, and a wrong header are all
    // rejected before any parsing.
    if (data == nullptr || size < magicLength || size > maxStateBytes ||
        std::memcmp (data, magic, (size_t) magicLength) != 0)
        return std::nullopt;

    const auto* text = static_cast<const char*> (data) + magicLength;
    const auto length = size - magicLength;

    Collected collected;
    const auto parser = XML_ParserCreate ("UTF-8");
    if (parser == nullptr)
        return std::nullopt;
    collected.parser = parser;
    XML_SetUserData (parser, &collected);
    XML_SetElementHandler (parser, startElement, endElement);
    XML_SetStartDoctypeDeclHandler (parser, refuseDoctype);
    // XML_TRUE marks this as the final buffer, so the whole state is parsed in this one call.
    const auto status = XML_Parse (parser, text, length, XML_TRUE);
    // The parser is freed at once. Everything needed afterwards is already in collected.
    XML_ParserFree (parser);

    // Besides parse errors and the depth limit, a root that is not ours or a version below 1
    // rejects the state.
    if (status != XML_STATUS_OK || collected.tooDeep || !collected.isOurs || collected.version < 1)
        return std::nullopt;

    // A newer version may add what this one does not know; what it knows reads as before.
    Contents c;
    c.view = readView (collected.view.get());

    if (const auto* playlist = collected.playlist.get())
    {
        // dawSync defaults to off whatever Contents holds; the other flags keep Contents'
        // defaults.
        c.dawSync = playlist->getBoolAttribute ("dawSync", false);
        c.playThrough = playlist->getBoolAttribute ("playThrough", c.playThrough);
        c.loop = playlist->getBoolAttribute ("loop", c.loop);
        // Only a folder path; whether it still exists is asked when the chooser opens.
        if (const auto folder = playlist->getStringAttribute ("importFolder");
            folder.length() <= maxPathLength && juce::File::isAbsolutePath (folder) && !folder.containsChar (0))
            c.importFolder = folder;
        // The saved indices count Item elements in the XML, including ones dropped below, so they
        // are remapped as paths are kept.
        const int savedSelection = playlist->getIntAttribute ("selected", -1);
        const int savedReference = playlist->getIntAttribute ("reference", -1);
        c.matchReferenceLoudness = playlist->getBoolAttribute ("matchReferenceLoudness", true);
        // For example, items [bad, b, c] with selected 2 keep [b, c] and make selected 1. A
        // selection on the bad item falls back to row 0.
        for (int index = 0; index < collected.itemPaths.size() && c.paths.size() < maxPaths; ++index)
        {
            const auto& path = collected.itemPaths.getReference (index);
            if (!collected.itemHadPath[index] || !usablePath (path))
                continue;
            if (index == savedSelection)
                c.selected = c.paths.size();
            if (index == savedReference)
                c.reference = c.paths.size();
            c.paths.add (path);
        }
        // The saved row was left out or never existed: the first row, as after a drop.
        if (c.selected < 0 && !c.paths.isEmpty())
            c.selected = 0;
    }
    return c;
}
} // namespace PluginState
