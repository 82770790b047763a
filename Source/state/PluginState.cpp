// The saved state as versioned XML behind a short magic header.
#include "state/PluginState.h"

#include "playlist/DroppedFileScanner.h"

#include <cmath>
#include <cstring>

namespace PluginState
{
namespace
{
const char magic[] = "PelkaDravishState\n";
constexpr int magicLength = (int) sizeof (magic) - 1;

// The format is three levels deep; anything nested deeper is not ours, and a parser's
// recursion must never meet it.
constexpr int maxNesting = 8;

const juce::Identifier rootTag ("PelkaDravish"), viewTag ("View"), playlistTag ("Playlist"), itemTag ("Item");

bool nestingWithin (const char* text, size_t length, int limit)
{
    int depth = 0;
    for (size_t i = 0; i + 1 < length; ++i)
    {
        if (text[i] != '<')
            continue;
        const char next = text[i + 1];
        if (next == '/')
            --depth;
        else if (next != '?' && next != '!')
            if (++depth > limit)
                return false;
        // Self-closing elements end on "/>".
        for (size_t j = i + 1; j < length && text[j] != '<'; ++j)
            if (text[j] == '>')
            {
                if (text[j - 1] == '/')
                    --depth;
                break;
            }
    }
    return true;
}

float finiteOr (const juce::XmlElement& e, const char* name, float fallback)
{
    const double v = e.getDoubleAttribute (name, fallback);
    return std::isfinite (v) ? (float) v : fallback;
}

/** A range inside [lowest, highest] with its ends in order, else the default's. */
void restoreRange (const juce::XmlElement& e, const char* lo, const char* hi, float lowest, float highest,
                   float& minimum, float& maximum)
{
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

    if (const int mode = e->getIntAttribute ("viewMode", v.viewMode); 0 <= mode && mode <= 3)
        v.viewMode = mode;
    restoreRange (*e, "minDb", "maxDb", ViewSettings::lowestDb, ViewSettings::highestDb, v.minDb, v.maxDb);
    restoreRange (*e, "minFreq", "maxFreq", ViewSettings::lowestFrequency, ViewSettings::highestFrequency, v.minFreq,
                  v.maxFreq);
    v.logScale = e->getBoolAttribute ("logScale", v.logScale);
    v.lightTheme = e->getBoolAttribute ("lightTheme", v.lightTheme);
    v.importPanelShown = e->getBoolAttribute ("importPanelShown", v.importPanelShown);

    const int w = e->getIntAttribute ("width", v.windowWidth), h = e->getIntAttribute ("height", v.windowHeight);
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

    auto* playlist = root.createNewChildElement (playlistTag);
    playlist->setAttribute ("selected", c.selected);
    playlist->setAttribute ("dawSync", c.dawSync);
    for (const auto& path : c.paths)
        playlist->createNewChildElement (itemTag)->setAttribute ("path", path);

    juce::MemoryOutputStream out;
    out.write (magic, (size_t) magicLength);
    out << root.toString (juce::XmlElement::TextFormat().singleLine());
    return out.getMemoryBlock();
}

std::optional<Contents> read (const void* data, int size)
{
    if (data == nullptr || size < magicLength || size > maxStateBytes || std::memcmp (data, magic, (size_t) magicLength) != 0)
        return std::nullopt;

    const auto* text = static_cast<const char*> (data) + magicLength;
    const auto length = (size_t) (size - magicLength);
    if (!nestingWithin (text, length, maxNesting))
        return std::nullopt;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) length));
    if (xml == nullptr || !xml->hasTagName (rootTag.toString()) || xml->getIntAttribute ("version", 0) < 1)
        return std::nullopt;

    // A newer version may add what this one does not know; what it knows reads as before.
    Contents c;
    c.view = readView (xml->getChildByName (viewTag));

    if (const auto* playlist = xml->getChildByName (playlistTag))
    {
        c.dawSync = playlist->getBoolAttribute ("dawSync", false);
        const int savedSelection = playlist->getIntAttribute ("selected", -1);
        int index = 0;
        for (const auto* item : playlist->getChildWithTagNameIterator (itemTag.toString()))
        {
            if (c.paths.size() >= maxPaths)
                break;
            const auto path = item->getStringAttribute ("path");
            if (usablePath (path))
            {
                if (index == savedSelection)
                    c.selected = c.paths.size();
                c.paths.add (path);
            }
            ++index;
        }
        // The saved row was left out or never existed: the first row, as after a drop.
        if (c.selected < 0 && !c.paths.isEmpty())
            c.selected = 0;
    }
    return c;
}
} // namespace PluginState
