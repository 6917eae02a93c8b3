#pragma once

#include <array>
#include <optional>

namespace quorin::midi
{
// The tempo of incoming MIDI clock, 24 ticks per quarter note. The estimate
// is the least-squares slope over the last four beats of ticks, and the tempo
// it gives moves only when the estimate leaves a small band around it, so
// the jitter of a USB or network MIDI link (a millisecond and more) neither
// moves the SYNC division nor fills the status with lines. A jump in tempo
// starts the estimate afresh so the new tempo is taken within a beat; two
// seconds without a tick and there is no clock.
class ClockTempo
{
public:
    static constexpr int kTicksPerBeat = 24;
    static constexpr double kTimeoutSeconds = 2.0;
    static constexpr double kMaxBpm = 999.0;
    static constexpr double kMinBpm = 1.0;

    void tick (double seconds) noexcept;
    void reset() noexcept;

    // The tempo, once a beat of clock has come and while it keeps coming.
    std::optional<double> bpm (double nowSeconds) const noexcept;
    // The same as of the last tick, for a caller that times the clock's
    // stopping itself, on another clock than the ticks'.
    std::optional<double> bpmAtLastTick() const noexcept;

private:
    static constexpr int kHistory = 4 * kTicksPerBeat + 1;
    static constexpr int kRecent = kTicksPerBeat;
    static constexpr int kAfterJump = 4;

    double at (int fromOldest) const noexcept;
    double slope (int first, int count) const noexcept;   // seconds per tick
    void publish (double secondsPerTick, int ticks) noexcept;

    std::array<double, kHistory> times {};
    int newest = -1;
    int count = 0;
    double published = 0.0;
};
} // namespace quorin::midi
