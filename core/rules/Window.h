#pragma once

#include <array>

namespace quorin
{

// How CLOCK, SYNC and the tempo become the window length a block uses.

// The free window: CLOCK 0 to 1 gives 2.3565 s down to 0.416 s,
// log-interpolated between the window points.
double bufferSeconds (double clock) noexcept;

// The recording clock in slots per second for a free window at a CLOCK value.
double freeClockRate (double clock) noexcept;

// Note divisions for SYNC, longest first; lengths in quarter-note beats. A
// trailing "." marks a dotted note.
inline constexpr int kNumDivisions = 9;
inline constexpr std::array<const char*, kNumDivisions> kDivLabels { "1/2", "1/4.", "1/4", "1/8.", "1/8", "1/16.", "1/16", "1/32.", "1/32" };
inline constexpr std::array<double, kNumDivisions> kDivBeats { 2.0, 1.5, 1.0, 0.75, 0.5, 0.375, 0.25, 0.1875, 0.125 };

// A tempo is taken only above kMinUsableBpm; otherwise kFallbackBpm.
inline constexpr double kFallbackBpm = 120.0;
inline constexpr double kMinUsableBpm = 1.0;
// A synced window lies between these, both included.
inline constexpr double kMinSyncedSeconds = 0.04;
inline constexpr double kMaxSyncedSeconds = 4.0;

// A division's length in seconds at a tempo.
double divisionSeconds (int division, double bpm) noexcept;

// The divisions whose length at a tempo lies within the synced bounds,
// longest first: the ones CLOCK spreads over with SYNC on.
struct Divisions
{
    std::array<int, kNumDivisions> index {};
    int count = 0;
};
Divisions admissibleDivisions (double bpm) noexcept;

// The window length a block uses and the division it picked (-1: none).
struct WindowChoice
{
    double seconds;
    int division;
};

// With SYNC on, CLOCK picks among the divisions that fit the synced bounds
// at this tempo, CLOCK 0 the longest; when none fits, or SYNC is off, the
// window is the free one.
WindowChoice chooseWindow (float clock, bool syncOn, double bpm) noexcept;

// A division's label for the panel: the one chosen, or while no block has
// chosen one yet, the one CLOCK points at among all nine.
const char* divisionLabel (float clock, int division) noexcept;

// How long the output may ring on after the input stops: the repeats and
// two more windows, at the longest window the controls reach (just above the
// free range, or the synced maximum).
inline constexpr double kFreeTailWindow = 2.4;

constexpr double tailSeconds (int repeats, bool syncOn) noexcept
{
    return (repeats + 2) * (syncOn ? kMaxSyncedSeconds : kFreeTailWindow);
}

} // namespace quorin
