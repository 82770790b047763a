// Spreads a decoder's interleaved float frames over JUCE's channel pointers, for the
// readers whose libraries deliver interleaved audio (libsndfile, libmpg123).
#pragma once

namespace InterleavedSamples
{
/** Copies `frames` frames of `channels` interleaved floats to the float channels of
    `dest` from `destOffset`; channels the source lacks get silence, null ones are skipped. */
void spread (const float* interleaved, int channels, int frames, int* const* dest, int numDest, int destOffset);

/** Silence in `frames` frames of each non-null float channel from `destOffset`. */
void silence (int* const* dest, int numDest, int destOffset, int frames);
} // namespace InterleavedSamples
