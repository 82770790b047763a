// Interleaved frames to JUCE's channel pointers.
#include "formats/InterleavedSamples.h"

#include <algorithm>

namespace InterleavedSamples
{
// Frame i of channel ch sits at i * channels + ch, so with 2 channels, frame 3 of channel 1 is
// element 7. Destination channels past the source's count get zeros.
void spread (const float* interleaved, int channels, int frames, int* const* dest, int numDest, int destOffset)
{
    for (int ch = 0; ch < numDest; ++ch)
    {
        if (dest[ch] == nullptr)
            continue;
        auto* out = reinterpret_cast<float*> (dest[ch]) + destOffset;
        for (int i = 0; i < frames; ++i)
            out[i] = ch < channels ? interleaved[i * channels + ch] : 0.0f;
    }
}

void silence (int* const* dest, int numDest, int destOffset, int frames)
{
    // A zero or negative count writes nothing, so fill_n never sees a negative length.
    if (frames <= 0)
        return;
    for (int ch = 0; ch < numDest; ++ch)
        if (dest[ch] != nullptr)
            std::fill_n (reinterpret_cast<float*> (dest[ch]) + destOffset, frames, 0.0f);
}
} // namespace InterleavedSamples
