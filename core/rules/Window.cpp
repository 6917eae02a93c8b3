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
    if (! (clock > 0.0))
        return ys[0];
    if (clock >= 1.0)
        return ys[4];

    const int i = clock <= 0.25 ? 1 : clock <= 0.5 ? 2 : clock <= 0.75 ? 3 : 4;
    const double h = 4.0 * (clock - 0.25 * (i - 1));
    return std::exp ((1.0 - h) * std::log (ys[i - 1]) + h * std::log (ys[i]));
}

double freeClockRate (double clock) noexcept
{
    return (double) Slots::kWindowSlots / bufferSeconds (clock);
}

WindowChoice chooseWindow (float clock, bool syncOn, double bpm) noexcept
{
    const double freeSeconds = bufferSeconds (clock);

    if (! syncOn)
        return { freeSeconds, -1 };

    std::array<int, kNumDivisions> admissible {};
    std::array<double, kNumDivisions> lengths {};
    int numAdmissible = 0;

    for (int i = 0; i < kNumDivisions; ++i)
    {
        lengths[(size_t) i] = kDivBeats[(size_t) i] * 60.0 / bpm;

        if (lengths[(size_t) i] >= kMinSyncedSeconds && lengths[(size_t) i] <= kMaxSyncedSeconds)
            admissible[(size_t) numAdmissible++] = i;
    }

    if (numAdmissible == 0)
        return { freeSeconds, -1 };

    const auto k = std::clamp (std::lround ((numAdmissible - 1) * (double) clock), 0L, (long) numAdmissible - 1);
    const int division = admissible[(size_t) k];
    return { std::clamp (lengths[(size_t) division], kMinSyncedSeconds, kMaxSyncedSeconds), division };
}

const char* divisionLabel (float clock, int division) noexcept
{
    const long d = division >= 0 ? division : std::lround ((kNumDivisions - 1) * (double) clock);
    return kDivLabels[(size_t) std::clamp (d, 0L, (long) kNumDivisions - 1)];
}

} // namespace quorin
