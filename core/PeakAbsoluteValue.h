#pragma once

namespace cmn
{
/** The larger of start and the largest absolute sample of the block. */
float peakAbsoluteValue (const float* samples, int count, float start) noexcept;

/** True when a sample's magnitude is limit or more, or a sample is not a number. With an
    infinite limit it finds exactly the samples that are not finite. One pass that reads the
    bits, cheap enough for every block. */
bool reachesMagnitude (const float* samples, int count, float limit) noexcept;
} // namespace cmn
