#include "midi/ClockTempo.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

using namespace quorin;
using namespace quorin::midi;

namespace
{
constexpr double kTick = 1.0 / ClockTempo::kTicksPerBeat;

// Feeds `seconds` of clock at a tempo from `start`, each tick off by up to
// `jitter` seconds either way; returns the tempo read after every tick.
std::vector<std::optional<double>> play (ClockTempo& clock, double bpm, double start, double seconds,
                                         double jitter = 0.0, unsigned seed = 1)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> offset (-jitter, jitter);
    std::vector<std::optional<double>> readings;
    const double period = 60.0 / bpm * kTick;
    for (double t = start; t < start + seconds; t += period)
    {
        const double at = t + offset (random);
        clock.tick (at);
        readings.push_back (clock.bpm (at));
    }
    return readings;
}

std::set<double> distinct (const std::vector<std::optional<double>>& readings)
{
    std::set<double> values;
    for (const auto& r : readings)
        if (r)
            values.insert (*r);
    return values;
}
} // namespace

TEST (MidiClockTempo, ASteadyClockReadsItsTempoAfterABeat)
{
    for (double bpm : { 40.0, 120.0, 140.0, 187.5, 300.0 })
    {
        ClockTempo clock;
        const auto readings = play (clock, bpm, 10.0, 8.0);
        EXPECT_FALSE (readings[ClockTempo::kTicksPerBeat - 1]) << bpm;
        ASSERT_TRUE (readings[ClockTempo::kTicksPerBeat + 1]) << bpm;
        EXPECT_EQ (distinct (readings), std::set<double> { bpm }) << bpm;
    }
}

TEST (MidiClockTempo, AMillisecondOfJitterMovesNeitherTheTempoNorTheDivision)
{
    // 187.5 BPM puts the shortest division exactly on the shortest window: a
    // reading that wandered either side of it would flip SYNC's choices.
    for (double bpm : { 60.0, 140.0, 187.5, 240.0 })
        for (unsigned seed : { 1u, 2u, 3u })
        {
            ClockTempo clock;
            const auto readings = play (clock, bpm, 100.0, 30.0, 0.001, seed);
            const std::vector<std::optional<double>> afterFirstBeats (readings.begin() + 6 * ClockTempo::kTicksPerBeat, readings.end());
            const auto values = distinct (afterFirstBeats);
            ASSERT_EQ (values.size(), 1u) << bpm << " seed " << seed;
            EXPECT_NEAR (*values.begin(), bpm, 0.5);
        }
}

TEST (MidiClockTempo, AStoppedClockFallsBackAfterTwoSeconds)
{
    ClockTempo clock;
    play (clock, 140.0, 0.0, 3.0);
    const double last = 3.0 - 60.0 / 140.0 * kTick;
    EXPECT_TRUE (clock.bpm (last + 1.9));
    EXPECT_FALSE (clock.bpm (last + 2.1));
    // A caller timing the stop on its own clock still reads the last tempo.
    EXPECT_EQ (clock.bpmAtLastTick(), 140.0);

    // Clock again after the pause: a new beat is needed before a tempo.
    clock.tick (last + 2.5);
    EXPECT_FALSE (clock.bpm (last + 2.5));
    const auto readings = play (clock, 90.0, last + 2.5 + 60.0 / 90.0 * kTick, 3.0);
    EXPECT_EQ (distinct (readings), std::set<double> { 90.0 });
}

TEST (MidiClockTempo, AChangeOfTempoIsTakenWithinTwoBeatsWithoutWandering)
{
    for (const auto& [from, to] : { std::pair { 120.0, 140.0 }, std::pair { 140.0, 120.0 }, std::pair { 100.0, 200.0 } })
    {
        ClockTempo clock;
        play (clock, from, 0.0, 4.0, 0.001);
        const auto readings = play (clock, to, 4.0, 6.0, 0.001, 7);
        const std::size_t twoBeats = 2 * ClockTempo::kTicksPerBeat;
        ASSERT_TRUE (readings[twoBeats]);
        EXPECT_NEAR (*readings[twoBeats], to, 0.5) << from << " -> " << to;
        // The old tempo, perhaps one step between, then the new one.
        EXPECT_LE (distinct (readings).size(), 3u) << from << " -> " << to;
        EXPECT_NEAR (*readings.back(), to, 0.5);
    }
}

TEST (MidiClockTempo, AFloodOfTicksGivesNoTempoOutsideTheRange)
{
    ClockTempo clock;
    for (int i = 0; i < 10000; ++i)
        clock.tick (5.0 + i * 1e-4);   // 25,000 BPM
    EXPECT_FALSE (clock.bpm (6.0));
    for (int i = 0; i < 100; ++i)
        clock.tick (7.0);              // all at once
    EXPECT_FALSE (clock.bpm (7.0));
}
