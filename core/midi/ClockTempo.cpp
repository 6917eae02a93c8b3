#include "midi/ClockTempo.h"

#include <cmath>

namespace quorin::midi
{
namespace
{
// A new tempo is taken once the estimate is further from the one in use than
// a jitter of a millisecond (uniform, so its deviation is 1 ms / sqrt 3)
// could move it, four deviations of the slope over the ticks at hand, and a
// little more: early on the band is wide, and it narrows as the history
// fills, so a tempo taken from the first beat is refined once and then holds.
constexpr double kJitterDeviation = 0.001 / 1.7320508075688772;
constexpr double kBandDeviations = 4.0;
constexpr double kBandBpm = 0.2;
// The last beat running this much faster or slower than the whole history is
// a change of tempo, not jitter.
constexpr double kJumpFraction = 0.04;
constexpr double kSecondsPerMinute = 60.0;

double bpmOf (double secondsPerTick) noexcept
{
    return kSecondsPerMinute / (secondsPerTick * ClockTempo::kTicksPerBeat);
}
} // namespace

void ClockTempo::reset() noexcept
{
    newest = -1;
    count = 0;
    published = 0.0;
}

double ClockTempo::at (int fromOldest) const noexcept
{
    const int oldest = (newest - count + 1 + kHistory) % kHistory;
    return times[(std::size_t) ((oldest + fromOldest) % kHistory)];
}

double ClockTempo::slope (int first, int n) const noexcept
{
    // Times relative to the first point keep the sums well inside a double's
    // precision however long the clock has run.
    const double origin = at (first);
    const double meanX = (n - 1) / 2.0;
    double meanY = 0.0;
    for (int i = 0; i < n; ++i)
        meanY += at (first + i) - origin;
    meanY /= n;

    double sxy = 0.0, sxx = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double dx = i - meanX;
        sxy += dx * (at (first + i) - origin - meanY);
        sxx += dx * dx;
    }
    return sxy / sxx;
}

void ClockTempo::tick (double seconds) noexcept
{
    if (count > 0)
    {
        const double gap = seconds - times[(std::size_t) newest];
        if (! (gap >= 0.0) || gap > kTimeoutSeconds)
            reset();
    }

    newest = (newest + 1) % kHistory;
    times[(std::size_t) newest] = seconds;
    if (count < kHistory)
        ++count;

    if (count <= kRecent)
        return;

    const double recent = slope (count - kRecent - 1, kRecent + 1);
    const double whole = slope (0, count);
    if (std::abs (recent - whole) > kJumpFraction * whole)
    {
        // The tempo changed a few ticks ago: start afresh from the last of
        // them, and keep the old tempo until a beat of the new one has come.
        count = kAfterJump;
        return;
    }
    publish (whole, count);
}

void ClockTempo::publish (double secondsPerTick, int ticks) noexcept
{
    const double estimate = secondsPerTick > 0.0 ? bpmOf (secondsPerTick) : 0.0;
    if (! (estimate >= kMinBpm && estimate <= kMaxBpm))
    {
        published = 0.0;
        return;
    }

    const double n = ticks;
    const double slopeDeviation = kJitterDeviation * std::sqrt (12.0 / (n * (n * n - 1.0)));
    const double band = kBandBpm + kBandDeviations * estimate * slopeDeviation / secondsPerTick;
    if (published > 0.0 && std::abs (estimate - published) <= band)
        return;
    published = std::round (estimate * 10.0) / 10.0;
}

std::optional<double> ClockTempo::bpm (double nowSeconds) const noexcept
{
    if (count == 0 || nowSeconds - times[(std::size_t) newest] > kTimeoutSeconds)
        return std::nullopt;
    return bpmAtLastTick();
}

std::optional<double> ClockTempo::bpmAtLastTick() const noexcept
{
    if (count == 0 || published <= 0.0)
        return std::nullopt;
    if (published < kMinBpm || published > kMaxBpm)
        return std::nullopt;
    return published;
}
} // namespace quorin::midi
