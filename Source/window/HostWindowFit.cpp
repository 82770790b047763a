#include "window/HostWindowFit.h"

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#endif

namespace HostWindowFit
{
std::optional<juce::Rectangle<int>> clippedSize (const juce::Component& editor)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = editor.getPeer();
    if (peer == nullptr || editor.getWidth() <= 0 || editor.getHeight() <= 0)
        return std::nullopt;

    // A connection of our own: JUCE's is not reachable from here, and this runs only
    // now and then (after the window opens or a state changes its size).
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return std::nullopt;

    const auto ours = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    std::optional<juce::Rectangle<int>> result;

    // Walk up to the window that sits on the root: the host's top-level window.
    ::Window top = ours, root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    for (int depth = 0; depth < 64; ++depth)
    {
        if (XQueryTree (display, top, &root, &parent, &children, &count) == 0)
        {
            top = 0;
            break;
        }
        if (children != nullptr)
            XFree (children);
        if (parent == 0 || parent == root)
            break;
        top = parent;
    }

    XWindowAttributes topAttributes{};
    int x = 0, y = 0;
    ::Window child = 0;
    if (top != 0 && top != ours && XGetWindowAttributes (display, top, &topAttributes) != 0 &&
        XTranslateCoordinates (display, ours, top, 0, 0, &x, &y, &child) != 0)
    {
        // The editor's own units: its top-left inside our window, and the screen's scale.
        const auto scale = peer->getPlatformScaleFactor() * editor.getDesktopScaleFactor();
        const auto origin = editor.getScreenPosition() - peer->getComponent().getScreenPosition();
        const auto shownWidth = juce::roundToInt ((topAttributes.width - x) / scale) - origin.x;
        const auto shownHeight = juce::roundToInt ((topAttributes.height - y) / scale) - origin.y;

        if (shownWidth > 0 && shownHeight > 0 && (shownWidth < editor.getWidth() || shownHeight < editor.getHeight()))
            result = juce::Rectangle<int> (juce::jmin (shownWidth, editor.getWidth()),
                                           juce::jmin (shownHeight, editor.getHeight()));
    }

    XCloseDisplay (display);
    return result;
#else
    juce::ignoreUnused (editor);
    return std::nullopt;
#endif
}
} // namespace HostWindowFit
