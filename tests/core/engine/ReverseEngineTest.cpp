// The engine's behaviour at the points that matter: its curves, what it
// records, where it reads, how taps fade, and what bad input does to it.

#include "ReverseEngineProbe.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace
{

using quorin::ClockFollowingLowPass;
using quorin::OutputStage;
using quorin::ReverseEngine;
using quorin::ReverseEngineProbe;
using quorin::Slots;
using quorin::TestSignal;

constexpr int kW = ReverseEngine::kWindowSlots;
constexpr double kNoise = 0.0005;
constexpr double kSettled = 1.35 * 339.0 / 512.0;   // constant 1.0 in, repeats 1
const double kPi = std::acos (-1.0);

std::unique_ptr<ReverseEngine> preparedEngine (double rate = 48000.0)
{
    auto engine = std::make_unique<ReverseEngine>();
    engine->prepare (rate);
    return engine;
}

double writePos (ReverseEngine& engine)
{
    return ReverseEngineProbe (engine).writePos();
}

double phaseOf (ReverseEngine& engine)
{
    return std::fmod (writePos (engine), kW) / kW;
}

// ---------------------------------------------------------------- curves

TEST (ReverseEngineCurves, BufferSecondsAtItsPoints)
{
    const struct { double clock, seconds; } rows[] = {
        { -1.0, 2.3565 }, { 0.0, 2.3565 }, { 0.25, 2.1491 }, { 0.5, 1.3371 }, { 0.75, 0.5882 },
        { 1.0, 0.416 }, { 2.0, 0.416 },
        { 0.125, std::sqrt (2.3565 * 2.1491) }, { 0.875, std::sqrt (0.5882 * 0.416) },
        { std::numeric_limits<double>::quiet_NaN(), 2.3565 },
    };
    for (const auto& row : rows)
        EXPECT_NEAR (ReverseEngine::bufferSeconds (row.clock), row.seconds, 1e-12 * row.seconds) << "clock " << row.clock;
}

TEST (ReverseEngineCurves, ToneCutoffAtItsPoints)
{
    const struct { double seconds, hz; } rows[] = {
        { 2.3565, 440 }, { 10.0, 440 }, { 0.416, 20000 }, { 0.04, 20000 },
        { 2.1491, 490 }, { 1.3371, 560 }, { 0.5882, 1900 },
        { std::sqrt (1.3371 * 0.5882), std::sqrt (560.0 * 1900.0) },
        { std::sqrt (2.3565 * 2.1491), std::sqrt (440.0 * 490.0) },
    };
    for (const auto& row : rows)
        EXPECT_NEAR (OutputStage::toneCutoff (row.seconds), row.hz, 1e-9 * row.hz) << row.seconds << " s";

    // The windows CLOCK gives land on the table's cut-offs.
    const double clocks[] = { 0.0, 0.25, 0.5, 0.75, 1.0 };
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (OutputStage::toneCutoff (ReverseEngine::bufferSeconds (clocks[i])), OutputStage::kToneCutoffs[i],
                     1e-9 * OutputStage::kToneCutoffs[i]) << "clock " << clocks[i];
}

TEST (ReverseEngineCurves, ClockFollowingCutoffFollowsTheClockBetweenFloorAndCap)
{
    const struct { double rate, seconds, hz, tolerance; } rows[] = {
        { 48000, 2.3565, 2776.3, 0.05 },      // the slowest CLOCK
        { 48000, 0.416, 15726.9, 0.05 },      // the fastest CLOCK
        { 48000, 21.7, 301.5, 0.05 },         // just above the floor
        { 48000, 21.9, 300.0, 1e-9 },         // floor
        { 44100, 0.33, 19825.5, 0.05 },       // just under the cap
        { 44100, 0.329, 19845.0, 1e-9 },      // cap: 0.45 x rate
        { 48000, 0.304, 21521.1, 0.05 },
        { 48000, 0.302, 21600.0, 1e-9 },
        { 48000, 0.04, 21600.0, 1e-9 },       // shortest synced window
    };
    for (const auto& row : rows)
        EXPECT_NEAR (ClockFollowingLowPass::cutoffFor (kW / row.seconds, row.rate), row.hz, row.tolerance)
            << row.seconds << " s at " << row.rate << " Hz";
}

TEST (ReverseEngineCurves, WindowRemainderIsExactlyFmod)
{
    const double x[] = {
        0.0, 1e-300, 7519.999999999999, 7520.0, std::nextafter (7520.0 * 5, 0.0), 7520.0 * 5,
        7520.0 * 1e6 + 0.5, 4503599627370495.5, 1e17, 123456789.123,
        -1e-300, -7520.0, -7520.5, std::nextafter (-7520.0 * 3, 0.0), -2937.6, -1e17,
    };
    for (double value : x)
        EXPECT_EQ (Slots::windowRemainder (value), std::fmod (value, 7520.0)) << value;
}

// ---------------------------------------------------------------- output

// Runs that must give nothing but the noise floor.
TEST (ReverseEngineOutput, NoiseAloneWhenThereIsNothingToRead)
{
    const struct Case {
        const char* name;
        bool prepare;
        bool silentInput;
        double seconds;
        int repeats;
        double untilPhase;   // run until the first window reaches this phase
    } cases[] = {
        { "silence through every tap", true, true, 0.5, 10, 0.0 },
        { "loud input before prepare", false, false, 0.5, 10, 0.0 },
        { "first half window reads the cleared ring", true, false, 1.0, 1, 0.5 },
    };
    for (const auto& c : cases)
    {
        auto engine = c.prepare ? preparedEngine() : std::make_unique<ReverseEngine>();
        TestSignal signal (48000.0);
        double loudest = 0.0;
        auto step = [&]
        {
            const float x = signal.next();
            return engine->process (c.silentInput ? 0.0f : x, c.seconds, 1.0, c.repeats);
        };

        if (c.untilPhase > 0.0)
        {
            while (writePos (*engine) < c.untilPhase * kW)
                loudest = std::max (loudest, std::fabs (double (step())));
            EXPECT_LE (loudest, kNoise) << c.name;

            // Past the fold at phase 0.5 the read reaches what was just recorded.
            double after = 0.0;
            while (writePos (*engine) < 0.6 * kW)
                after = std::max (after, std::fabs (double (step())));
            EXPECT_GT (after, 0.05) << c.name << ": still silent after phase 0.5";
        }
        else
        {
            for (int n = 0; n < 96000; ++n)
                loudest = std::max (loudest, std::fabs (double (step())));
            EXPECT_LE (loudest, kNoise) << c.name;
        }
    }
}

TEST (ReverseEngineOutput, ConstantInputSettlesAtTheQuantisedLevelAndSwellsInTheCrossfade)
{
    auto engine = preparedEngine();
    while (writePos (*engine) < 2.0 * kW)
        engine->process (1.0f, 0.1, 1.0, 1);

    double crossfadePeak = 0.0;
    const double end = writePos (*engine) + kW;
    while (writePos (*engine) < end)
    {
        const double out = engine->process (1.0f, 0.1, 1.0, 1);
        const double phase = phaseOf (*engine);
        if (phase > 0.05 && phase < 0.87)
        {
            ASSERT_NEAR (out, kSettled, kNoise + 1e-4) << "phase " << phase;
        }
        if (phase > 0.87)
            crossfadePeak = std::max (crossfadePeak, out);
    }
    EXPECT_NEAR (crossfadePeak, kSettled * std::sqrt (2.0), 0.002);
}

// ---------------------------------------------------------------- recording

TEST (ReverseEngineRecording, QuantiserStoresSteppedSaturatedValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct { float input, stored; } rows[] = {
        { 0.0f, 0.0f }, { 1.0f, 339.0f / 512 }, { -1.0f, -339.0f / 512 },
        { 0.001f, 1.0f / 512 }, { 0.0009f, 0.0f },
        { 100.0f, 394.0f / 512 }, { -100.0f, -394.0f / 512 },
        { FLT_MAX, 394.0f / 512 }, { -FLT_MAX, -394.0f / 512 },
        // A non-finite sample is recorded as silence.
        { inf, 0.0f }, { -inf, 0.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    for (const auto& row : rows)
    {
        auto engine = preparedEngine();
        const ReverseEngineProbe probe (*engine);
        probe.ring()[1] = 1.0f;   // something the recorder has to overwrite
        engine->process (row.input, 0.04, 1.0, 1);   // about 3.9 slots per call
        EXPECT_EQ (probe.ring()[1], row.stored) << "input " << row.input;
    }
}

// The recorder finds each step in a table of the inputs where the steps
// begin; it must give the formula's step for every input: on both sides of
// every boundary, and across the whole range.
TEST (ReverseEngineRecording, QuantiserTableGivesTheFormulasStepForEveryInput)
{
    const auto& quantiser = quorin::Quantiser::shared();
    EXPECT_TRUE (quantiser.usesTable()) << "tanh wobbles at a step boundary here: every recording call takes the formula's slower way";

    int checked = 0, differing = 0;
    auto check = [&] (float x)
    {
        ++checked;
        if (quantiser (x) != quorin::Quantiser::byFormula (x) && differing++ < 5)
            ADD_FAILURE() << "input " << x << ": table " << quantiser (x) << ", formula " << quorin::Quantiser::byFormula (x);
    };

    // Every step boundary, found from the formula alone, and its neighbours.
    for (int step = -quorin::Quantiser::kTopStep + 1; step <= quorin::Quantiser::kTopStep; ++step)
    {
        float low = -4.0f, high = 4.0f;   // the formula gives less than `step` at low, at least `step` at high
        while (std::nextafter (low, high) < high)
        {
            const float middle = low + (high - low) / 2;
            (quorin::Quantiser::byFormula (middle) * 512.0f >= float (step) ? high : low) = middle;
        }
        float x = high;
        for (int i = 0; i < 8; ++i)
            x = std::nextafter (x, -5.0f);
        for (int i = 0; i < 16; ++i, x = std::nextafter (x, 5.0f))
            check (x);
    }
    for (float x = -5.0f; x < 5.0f; x += 0.000137f)
        check (x);
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : { 0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), FLT_MAX, -FLT_MAX, FLT_MIN, -FLT_MIN })
        check (x);

    EXPECT_EQ (differing, 0) << "of " << checked << " inputs";
}

TEST (ReverseEngineRecording, RingHoldsOnlyQuantisedStepsWithinTheSaturation)
{
    auto engine = preparedEngine();
    TestSignal signal (48000.0);
    for (int n = 0; n < 48000; ++n)   // 188000 slots: the whole ring more than once
        engine->process (3.0f * signal.next(), 0.04, 1.0, 1);

    int offGrid = 0, outOfRange = 0;
    for (float v : ReverseEngineProbe (*engine).ring())
    {
        offGrid += (v * 512.0f != std::floor (v * 512.0f)) ? 1 : 0;
        outOfRange += std::fabs (v) > 394.0f / 512 ? 1 : 0;
    }
    EXPECT_EQ (offGrid, 0);
    EXPECT_EQ (outOfRange, 0);
}

// ---------------------------------------------------------------- reading

// With an enormous window the position no longer moves, so the engine reads
// the same slots on every call and its output settles at 1.35 times what they
// hold (every filter has unity gain at DC). That shows exactly which slot each
// read takes.
constexpr double kFrozenSeconds = 1e15;
constexpr double kBase = 12.0 * kW;   // a window start well inside the ring

double frozenOutput (ReverseEngine& engine, double position, double speed, int repeats)
{
    const ReverseEngineProbe probe (engine);
    probe.setWritePos (position);
    for (int k = 0; k < ReverseEngine::kMaxRepeats; ++k)   // every active tap already at its target
        probe.setGain (k, k >= repeats ? 0.0 : k <= 1 ? 1.0 : std::pow (0.72, k - 1));

    double sum = 0.0;
    const int calls = 4800, averaged = 960;
    for (int n = 0; n < calls; ++n)
    {
        const double out = engine.process (0.0f, kFrozenSeconds, speed, repeats);
        if (n >= calls - averaged)
            sum += out;
    }
    EXPECT_EQ (probe.writePos(), position) << "the position moved; the fixture proves nothing";
    return sum / averaged;
}

TEST (ReverseEngineReading, EachReadTakesTheSlotItsLagPointsAt)
{
    const struct Row {
        const char* what;
        double offset;       // writePos - kBase: phase = offset / 7520
        double speed;
        int tap;
        double lag;          // slots behind writePos, for tap 0
        bool secondRead;     // the crossfade's second read
    } rows[] = {
        { "speed 1, first half: 2 x phase x 7520 behind", 1880.3, 1.0, 0, 3760.6, false },
        { "speed 1, just before the fold at 0.5", 3759.7, 1.0, 0, 7519.4, false },
        { "speed 1, just after the fold: what was just written", 3760.3, 1.0, 0, 0.6, false },
        { "speed 1, second half: (2 x phase - 1) x 7520 behind", 5640.3, 1.0, 0, 3760.6, false },
        { "speed 2", 1000.3, 2.0, 0, 3000.9, false },
        { "speed 0.5, past its fold at 2/3", 6000.3, 0.5, 0, 1480.45, false },
        { "tap 3 one window per tap further back", 1880.3, 1.0, 3, 3760.6, false },
        { "tap 9", 1880.3, 1.0, 9, 3760.6, false },
        { "crossfade middle, main read", 7031.3, 1.5, 0, 2538.25, false },
        { "crossfade middle, second read", 7031.3, 1.5, 0, 6298.25, true },
        { "just before the boundary the second read is almost a window back", 7519.3, 1.5, 2, 7518.25, true },
        { "just after the boundary the main read starts at the write position", 0.3, 1.5, 2, 0.75, false },
    };
    const double marker = 0.5;
    for (const auto& row : rows)
    {
        auto engine = preparedEngine();
        const double position = kBase + row.offset;
        const double slot = std::floor (position - row.lag - double (kW) * row.tap);
        ReverseEngineProbe (*engine).ring()[static_cast<int> (slot)] = float (marker);

        const double phase = row.offset / kW;
        const double t = std::max (0.0, (phase - 0.87) / 0.13);
        const double weight = phase <= 0.87 ? 1.0
                                            : (row.secondRead ? std::sin (kPi / 2 * t) : std::cos (kPi / 2 * t));
        const double tapGain = row.tap <= 1 ? 1.0 : std::pow (0.72, row.tap - 1);

        EXPECT_NEAR (frozenOutput (*engine, position, row.speed, ReverseEngine::kMaxRepeats), 1.35 * marker * tapGain * weight, 0.002) << row.what;
    }
}

TEST (ReverseEngineReading, CrossfadeStartsAfterPhase087WithEqualPower)
{
    // The same value everywhere: at speed 1 both reads see it, so the
    // crossfade scales it by sin + cos of its angle, up to sqrt 2 halfway.
    const double phases[] = { 0.5, 0.8, 0.87, 0.87 + 0.13 / 6, 0.935, 0.87 + 0.13 * 5 / 6, 0.99999 };
    for (double phase : phases)
    {
        auto engine = preparedEngine();
        auto& ring = ReverseEngineProbe (*engine).ring();
        std::fill (std::begin (ring), std::end (ring), 0.25f);
        const double t = std::max (0.0, (phase - 0.87) / 0.13);
        const double factor = std::sin (kPi / 2 * t) + std::cos (kPi / 2 * t);
        EXPECT_NEAR (frozenOutput (*engine, kBase + phase * kW, 1.0, 1), 1.35 * 0.25 * factor, 0.001)
            << "phase " << phase;
    }
}

// ---------------------------------------------------------------- taps

TEST (ReverseEngineTaps, RepeatsAreClampedToOneToTen)
{
    const struct { int repeats, active; } rows[] = {
        { -3, 1 }, { 0, 1 }, { 1, 1 }, { 4, 4 }, { 10, 10 }, { 11, 10 }, { 1000, 10 },
    };
    for (const auto& row : rows)
    {
        auto engine = preparedEngine();
        for (int n = 0; n < 9600; ++n)   // 0.2 s, over 13 time constants
            engine->process (0.0f, 0.5, 1.0, row.repeats);
        for (int k = 0; k < ReverseEngine::kMaxRepeats; ++k)
        {
            const double target = k >= row.active ? 0.0 : k <= 1 ? 1.0 : std::pow (0.72, k - 1);
            EXPECT_NEAR (ReverseEngineProbe (*engine).gain (k), target, 1e-5) << "repeats " << row.repeats << ", tap " << k;
        }
    }
}

TEST (ReverseEngineTaps, GainsGlideWithA15msTimeConstant)
{
    const double e1 = std::exp (-1.0);
    const struct { int from, to, tap; double afterFifteenMs; } rows[] = {
        { 1, 2, 1, 1.0 - e1 },                 // fading in: 63 %
        { 1, 3, 2, 0.72 * (1.0 - e1) },
        { 3, 1, 2, 0.72 * e1 },                // fading out
        { 2, 1, 1, e1 },
        { 1, 1, 0, 1.0 },                      // tap 0 is at full gain from the start
    };
    for (const auto& row : rows)
    {
        auto engine = preparedEngine();
        for (int n = 0; n < 9600; ++n)
            engine->process (0.0f, 0.5, 1.0, row.from);
        for (int n = 0; n < 720; ++n)   // 15 ms at 48 kHz
            engine->process (0.0f, 0.5, 1.0, row.to);
        EXPECT_NEAR (ReverseEngineProbe (*engine).gain (row.tap), row.afterFifteenMs, 2e-5)
            << row.from << " -> " << row.to << " repeats, tap " << row.tap;
    }
}

TEST (ReverseEngineTaps, AFadedOutTapIsSkippedAndItsLowPassHeldUntilItReturns)
{
    // A sine that puts a different value under the read on nearly every call,
    // so an active tap's low-pass never settles.
    auto engine = preparedEngine();
    const ReverseEngineProbe probe (*engine);
    long n = 0;
    auto step = [&] (int repeats)
    {
        engine->process (float (0.5 * std::sin (2 * kPi * 1234.5 * double (n++) / 48000.0)), 0.1, 1.0, repeats);
    };

    for (int i = 0; i < 48000; ++i)
        step (3);

    // Lowered to 1: taps 1 and 2 keep filtering until their gain drops below 0.0001.
    int calls = 0;
    while (probe.gain (1) >= 0.0001)
    {
        const double before = probe.tapLowPassState (1);
        step (1);
        ++calls;
        if (probe.gain (1) >= 0.0001)
        {
            ASSERT_NE (probe.tapLowPassState (1), before) << "tap 1 stopped filtering too early, call " << calls;
        }
    }
    // ln(0.0001) / ln(1 - gainCoeff): about 9.2 time constants of 720 calls.
    EXPECT_NEAR (calls, 6632, 2);

    const double held1 = probe.tapLowPassState (1), held2 = probe.tapLowPassState (2);
    for (int i = 0; i < 4800; ++i)
        step (1);
    EXPECT_EQ (probe.tapLowPassState (1), held1);
    EXPECT_EQ (probe.tapLowPassState (2), held2);

    step (2);
    EXPECT_NE (probe.tapLowPassState (1), held1) << "tap 1 did not resume";
    EXPECT_EQ (probe.tapLowPassState (2), held2);
}

// ---------------------------------------------------------------- channels

TEST (ReverseEngineChannels, TwoEnginesAreAlikeAndShareTheirDriftAndNoise)
{
    auto left = preparedEngine(), right = preparedEngine(), other = preparedEngine();
    TestSignal signal (48000.0), otherSignal (48000.0, 99);
    int differing = 0;
    for (int n = 0; n < 48000; ++n)
    {
        const float x = signal.next();
        const float a = left->process (x, 0.3, 1.2, 4);
        const float b = right->process (x, 0.3, 1.2, 4);
        ASSERT_EQ (a, b) << "call " << n;
        differing += other->process (otherSignal.next(), 0.3, 1.2, 4) != a ? 1 : 0;
    }
    EXPECT_GT (differing, 0);
    EXPECT_EQ (ReverseEngineProbe (*other).generator(), ReverseEngineProbe (*left).generator());
    EXPECT_EQ (ReverseEngineProbe (*other).drift(), ReverseEngineProbe (*left).drift());
}

// ---------------------------------------------------------------- runs

// processRun stands for as many calls of process: runs of any length (one
// call, a few, the stretches the low-pass staggers over and beyond), in
// place or not, with the controls changing between runs (windows where the
// cut-off follows the drift and where it sits at its cap, any speed and
// repeats, values the engine must refuse) and a new rate half way, give the
// calls' outputs to the last bit and leave the engine where the calls do.
TEST (ReverseEngineRuns, ARunGivesExactlyWhatItsCallsGive)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Controls { double seconds, speed; int repeats; };
    struct Case {
        const char* name;
        double rate;
        std::vector<int> lengths;       // of the runs, in turn
        std::vector<Controls> controls; // of the runs, in turn
    };
    const Case cases[] = {
        { "one long stretch, held controls", 48000.0, { 64 }, { { 1.3371, 2.0, 1 } } },
        { "lengths around the stagger and the stretch", 44100.0, { 1, 2, 3, 4, 5, 63, 64, 65, 129, 1000 },
          { { 1.3371, 2.0, 1 }, { 0.04, -1.0, 10 }, { 0.416, 0.5, 4 }, { 2.3565, 1.0, 2 } } },
        { "short windows, every repeat", 96000.0, { 512, 77 }, { { 0.04, 2.0, 10 }, { 0.0625, 0.0, 3 }, { 0.04, -2.0, 7 } } },
        { "refused values", 48000.0, { 300, 41 }, { { 0.3, 1.5, 4 }, { nan, 1.5, 4 }, { 0.3, 1e300, 0 }, { 1e-300, nan, 11 } } },
    };
    auto bitsOf = [] (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    };

    for (const auto& c : cases)
    {
        auto calls = preparedEngine (c.rate), runs = preparedEngine (c.rate);
        TestSignal signal (c.rate);
        const int total = int (2.5 * c.rate);
        std::vector<float> input, expected, wet;
        int run = 0;
        for (int start = 0; start < total; start += (int) input.size(), ++run)
        {
            if (start >= total / 2 && start - (int) input.size() < total / 2)
                for (auto* engine : { calls.get(), runs.get() })
                    engine->prepare (c.rate * 0.5);

            const auto& k = c.controls[(size_t) run % c.controls.size()];
            input.resize ((size_t) std::min (c.lengths[(size_t) run % c.lengths.size()], total - start));
            expected.resize (input.size());
            for (size_t i = 0; i < input.size(); ++i)
            {
                input[i] = signal.next();
                expected[i] = calls->process (input[i], k.seconds, k.speed, k.repeats);
            }

            const bool inPlace = run % 2 == 1;
            wet = inPlace ? input : std::vector<float> (input.size());
            runs->processRun (inPlace ? wet.data() : input.data(), wet.data(), (int) input.size(), k.seconds, k.speed, k.repeats);
            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_EQ (bitsOf (wet[i]), bitsOf (expected[i]))
                    << c.name << ": call " << start + (int) i << ", in run " << run << " of " << input.size();
        }
        const ReverseEngineProbe callsProbe (*calls), runsProbe (*runs);
        EXPECT_EQ (runsProbe.writePos(), callsProbe.writePos()) << c.name;
        EXPECT_EQ (runsProbe.lastSectionState(), callsProbe.lastSectionState()) << c.name;
        EXPECT_EQ (runsProbe.generator(), callsProbe.generator()) << c.name;
    }
}

// ---------------------------------------------------------------- bad input

// A bad value for a stretch of calls, run beside a twin engine that gets the
// value the engine stands in for it. They must agree exactly, before, during
// and after, and nothing may turn non-finite.
TEST (ReverseEngineBadInput, NonFiniteOrImpossibleValuesNeverPoisonTheEngine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double goodSeconds = 0.3, goodSpeed = 1.5;
    struct Case {
        const char* name;
        std::optional<float> input;   // empty: the signal
        double seconds, speed;
        std::optional<float> twinInput;
        double twinSeconds, twinSpeed;
        bool fromTheStart;            // no valid window seen before
    };
    const std::optional<float> signalValue;
    const Case cases[] = {
        { "input NaN", float (nan), goodSeconds, goodSpeed, 0.0f, goodSeconds, goodSpeed, false },
        { "input +inf", float (inf), goodSeconds, goodSpeed, 0.0f, goodSeconds, goodSpeed, false },
        { "input -inf", -float (inf), goodSeconds, goodSpeed, 0.0f, goodSeconds, goodSpeed, false },
        { "seconds NaN", signalValue, nan, goodSpeed, signalValue, goodSeconds, goodSpeed, false },
        { "seconds +inf", signalValue, inf, goodSpeed, signalValue, goodSeconds, goodSpeed, false },
        { "seconds -inf", signalValue, -inf, goodSpeed, signalValue, goodSeconds, goodSpeed, false },
        { "seconds 0", signalValue, 0.0, goodSpeed, signalValue, goodSeconds, goodSpeed, false },
        { "seconds negative", signalValue, -0.5, goodSpeed, signalValue, goodSeconds, goodSpeed, false },
        { "seconds tiny", signalValue, 1e-300, goodSpeed, signalValue, ReverseEngine::kMinSeconds, goodSpeed, false },
        { "seconds NaN from the start", signalValue, nan, goodSpeed, signalValue, ReverseEngine::kFallbackSeconds, goodSpeed, true },
        { "speed NaN", signalValue, goodSeconds, nan, signalValue, goodSeconds, goodSpeed, false },
        { "speed +inf", signalValue, goodSeconds, inf, signalValue, goodSeconds, goodSpeed, false },
        { "speed huge", signalValue, goodSeconds, 1e300, signalValue, goodSeconds, ReverseEngine::kMaxSpeed, false },
        { "everything at once", float (nan), nan, -inf, 0.0f, goodSeconds, goodSpeed, false },
    };

    for (const auto& c : cases)
    {
        auto engine = preparedEngine(), twin = preparedEngine();
        TestSignal signal (48000.0);
        bool allFinite = true, alike = true;
        double loudestAfter = 0.0;
        auto step = [&] (bool bad)
        {
            const float x = signal.next();
            auto pick = [x] (std::optional<float> v) { return v.value_or (x); };
            const float a = bad ? engine->process (pick (c.input), c.seconds, c.speed, 4)
                                : engine->process (x, goodSeconds, goodSpeed, 4);
            const float b = bad ? twin->process (pick (c.twinInput), c.twinSeconds, c.twinSpeed, 4)
                                : twin->process (x, goodSeconds, goodSpeed, 4);
            allFinite = allFinite && std::isfinite (a);
            alike = alike && a == b;
            return a;
        };

        for (int n = 0; n < (c.fromTheStart ? 0 : 24000); ++n)
            step (false);
        for (int n = 0; n < 4800; ++n)
            step (true);
        for (int n = 0; n < 48000; ++n)
            loudestAfter = std::max (loudestAfter, std::fabs (double (step (false))));

        EXPECT_TRUE (allFinite) << c.name;
        EXPECT_TRUE (alike) << c.name << ": differs from the twin given the stand-in value";
        const ReverseEngineProbe probe (*engine);
        EXPECT_TRUE (std::isfinite (probe.toneState()) && std::isfinite (probe.lastSectionState())
                     && std::isfinite (probe.writePos())) << c.name;
        EXPECT_GT (loudestAfter, 0.05) << c.name << ": the engine went quiet";
    }
}

TEST (ReverseEngineBadInput, PrepareKeepsTheRateWhenGivenAnImpossibleOne)
{
    const double rates[] = { 0.0, -48000.0, 0.5, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity() };
    for (double rate : rates)
    {
        auto engine = preparedEngine (44100.0);
        engine->prepare (rate);
        EXPECT_EQ (ReverseEngineProbe (*engine).sampleRate(), 44100.0) << rate;
        EXPECT_TRUE (std::isfinite (engine->process (0.5f, 0.5, 1.0, 2))) << rate;
    }
}

} // namespace
