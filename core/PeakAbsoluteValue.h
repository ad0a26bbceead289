#pragma once

namespace cmn
{
/** The larger of start and the largest absolute sample of the block. */
float peakAbsoluteValue (const float* samples, int count, float start) noexcept;

/** Number of samples that are infinite or not a number. */
int countNonFinite (const float* samples, int count) noexcept;
} // namespace cmn
