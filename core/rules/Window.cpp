/*
 * Turns CLOCK, SYNC and a tempo into a window length: a free window log-interpolated over the
 * window points, or, with SYNC on, a note division within the synced bounds that CLOCK picks.
 */
#include "rules/Window.h"

#include "engine/Slots.h"
#include "engine/WindowPoints.h"

#include <algorithm>
#include <cmath>

namespace quorin
{

double bufferSeconds (double clock) noexcept
{
    const auto& ys = WindowPoints::kSeconds;
    // The negated test also sends a NaN CLOCK to the first point.
    if (! (clock > 0.0))
        return ys[0];
    if (clock >= 1.0)
        return ys[4];

    const int i = clock <= 0.25 ? 1 : clock <= 0.5 ? 2 : clock <= 0.75 ? 3 : 4;
    const double h = 4.0 * (clock - 0.25 * (i - 1));
    // Geometric interpolation between neighbouring points: CLOCK 0.375 is segment 2 with h = 0.5,
    // the geometric mean of points 1 and 2.
    return std::exp ((1.0 - h) * std::log (ys[i - 1]) + h * std::log (ys[i]));
}

double freeClockRate (double clock) noexcept
{
    return (double) Slots::kWindowSlots / bufferSeconds (clock);
}

double divisionSeconds (int division, double bpm) noexcept
{
    // At 120 bpm a 1/8 (0.5 beats) lasts 0.5 × 60 / 120 = 0.25 s.
    return kDivBeats[(size_t) division] * 60.0 / bpm;
}

Divisions admissibleDivisions (double bpm) noexcept
{
    Divisions result;
    for (int i = 0; i < kNumDivisions; ++i)
    {
        const double seconds = divisionSeconds (i, bpm);
        if (seconds >= kMinSyncedSeconds && seconds <= kMaxSyncedSeconds)
            result.index[(size_t) result.count++] = i;
    }
    return result;
}

WindowChoice chooseWindow (float clock, bool syncOn, double bpm) noexcept
{
    const double freeSeconds = bufferSeconds (clock);

    if (! syncOn)
        return { freeSeconds, -1 };

    const auto divisions = admissibleDivisions (bpm);
    if (divisions.count == 0)
        return { freeSeconds, -1 };

    // CLOCK spreads evenly over the admissible divisions: at 120 bpm all nine fit, and CLOCK 0.5
    // rounds 8 × 0.5 to 4, the 1/8.
    const auto k = std::clamp (std::lround ((divisions.count - 1) * (double) clock), 0L, (long) divisions.count - 1);
    const int division = divisions.index[(size_t) k];
    return { std::clamp (divisionSeconds (division, bpm), kMinSyncedSeconds, kMaxSyncedSeconds), division };
}

const char* divisionLabel (float clock, int division) noexcept
{
    const long d = division >= 0 ? division : std::lround ((kNumDivisions - 1) * (double) clock);
    return kDivLabels[(size_t) std::clamp (d, 0L, (long) kNumDivisions - 1)];
}

} // namespace quorin
