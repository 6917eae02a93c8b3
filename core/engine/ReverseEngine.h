#pragma once

#include "engine/ClockFollowingLowPass.h"
#include "engine/OutputStage.h"
#include "engine/Recorder.h"
#include "engine/Slots.h"
#include "engine/Taps.h"
#include "rules/Window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace quorin
{

struct ReverseEngineProbe;

// One channel of the reverse delay. It behaves like a sampler with a fixed
// memory and a variable clock: every call saturates and quantises the input,
// records it into a ring of slots at kWindowSlots slots per window, reads the
// recording back reversed through up to kMaxRepeats taps, and runs the sum
// through the tone, clock-following and output low-passes before adding a
// faint noise. The ring lives inside the object so the audio thread never
// allocates; the processor keeps its engines by value. The two engines of a
// stereo pair share all but their signal, and processInStep runs them as one.
//
// The arithmetic (order of operations, precision, rounding, the three forms
// of pi, the generator) is the product's sound. Values that depend only on
// the sample rate, the tap or the window are cached, but always computed with
// exactly the expression the uncached path would use, so caching never
// changes a single bit of the output.
class ReverseEngine
{
public:
    static constexpr int kWindowSlots = Slots::kWindowSlots;
    static constexpr int kBufferSlots = Slots::kBufferSlots;
    static constexpr int kMaxRepeats = Taps::kMaxRepeats;

    // Windows below this are held here: far shorter than anything the controls
    // produce, and it keeps the recorder's step per call bounded.
    static constexpr double kMinSeconds = 0.001;
    // Window used when no valid one has been seen yet (CLOCK at its middle).
    static constexpr double kFallbackSeconds = 1.3371;
    // Speeds are limited to this magnitude so the lag arithmetic stays finite.
    static constexpr double kMaxSpeed = 1.0e9;
    static constexpr double kMinSampleRate = 1.0;

    // Sets the rate and the coefficients and restarts the recording and the
    // taps. The tone and clock-following filters, the generator and the drift
    // deliberately carry over. A rate that is not a finite number of at least
    // kMinSampleRate cannot come from a device; the previous rate is kept.
    void prepare (double newSampleRate) noexcept
    {
        common.prepare (newSampleRate, channel);
    }

    // One input sample in, one wet sample out. seconds is the window length,
    // speed the playback ratio of the reversed read, repeats the number of taps.
    [[gnu::always_inline]] float process (float input, double seconds, double speed, int repeats) noexcept
    {
        return common.process<1> ({ &channel }, { input }, seconds, speed, repeats)[0];
    }

    // Two engines in step each take one sample: `first` and `second` give
    // exactly what their own process calls would. Two engines are in step
    // when they were constructed, prepared and called alike (the same rates,
    // controls and number of calls; the input does not count): all they hold
    // but their channel's signal is then the same, so the clock, the reads,
    // the gains and the coefficients are worked out once, on `first`, and the
    // two channels' filters run side by side. `second` is left behind in all
    // but its signal until catchUpWith (first).
    [[gnu::always_inline]] static std::array<float, 2> processInStep (ReverseEngine& first, ReverseEngine& second,
                                                                      std::array<float, 2> inputs,
                                                                      double seconds, double speed, int repeats) noexcept
    {
        return first.common.process<2> ({ &first.channel, &second.channel }, inputs, seconds, speed, repeats);
    }

    // count calls of process with the same controls, from input into wet (the
    // two may be the same samples), with exactly their results. The calls'
    // clock-following low-passes run staggered across a stretch of calls (see
    // ClockFollowingLowPass::processStaggered) instead of one call after the
    // other: with one channel nothing else overlaps their chain of divisions.
    void processRun (const float* input, float* wet, int count, double seconds, double speed, int repeats) noexcept
    {
        common.processRun (channel, input, wet, count, seconds, speed, repeats);
    }

    // Takes over what an engine in step worked out for both (see processInStep).
    void catchUpWith (const ReverseEngine& first) noexcept
    {
        common = first.common;
    }

    // Free window length for a CLOCK value (the rule lives with the other control rules).
    static double bufferSeconds (double clock) noexcept { return quorin::bufferSeconds (clock); }

private:
    friend struct ReverseEngineProbe;

    static constexpr double kDefaultSampleRate = 48000.0;
    static constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();   // equals no window

    // What carries one channel's signal: the recording and the filter states.
    struct Channel
    {
        Taps::LowPasses taps {};
        OutputStage::Filters output;
        ClockFollowingLowPass::Sections lowPass {};
        Recorder::Ring ring {};
    };

    // Everything else: the clock and its drift, the recorder's position, the
    // reads, the tap gains and every coefficient. None of it depends on the
    // input, so it can drive any number of channels on the same clock.
    class Common
    {
    public:
        void prepare (double newSampleRate, Channel& signal) noexcept
        {
            if (std::isfinite (newSampleRate) && newSampleRate >= kMinSampleRate)
                sampleRate = newSampleRate;

            output.prepare (sampleRate);
            OutputStage::restartOutputLowPass (signal.output);
            recorder.restart();
            Recorder::clear (signal.ring);
            taps.prepare (sampleRate);
            Taps::clear (signal.taps);
            lowPass.setSampleRate (sampleRate);
            forgetComingCall();
        }

        // Inlined, as process and processInStep are: the arrays of channels
        // then cost nothing, and no call divides the loop of a block.
        template <std::size_t channels>
        [[gnu::always_inline]] std::array<float, channels> process (const std::array<Channel*, channels>& each,
                                                                    const std::array<float, channels>& inputs,
                                                                    double seconds, double speed, int repeats) noexcept
        {
            std::array<double, channels> filtered = startCall (each, inputs, seconds, speed, repeats);
            for (std::size_t c = 0; c < channels; ++c)
                filtered[c] = lowPass.process (each[c]->lowPass, filtered[c]);
            const double noise = output.nextNoise();
            std::array<float, channels> results;
            for (std::size_t c = 0; c < channels; ++c)
                results[c] = output.finish (each[c]->output, filtered[c], noise);
            endCall();
            return results;
        }

        // Calls of process on one channel, a stretch at a time: first each
        // call up to its tone low-pass, keeping the clock-following low-pass's
        // coefficients and the noise it would use, then the stretch's
        // low-passes staggered, then each call's output stage.
        void processRun (Channel& signal, const float* input, float* wet, int count,
                         double seconds, double speed, int repeats) noexcept
        {
            for (int start = 0; start < count; start += kRunStretch)
            {
                const int n = std::min (kRunStretch, count - start);
                std::array<double, kRunStretch> toned, noise;
                std::array<ClockFollowingLowPass::Coefficients, kRunStretch> coefficients;
                for (int i = 0; i < n; ++i)
                {
                    toned[(std::size_t) i] = startCall<1> ({ &signal }, { input[start + i] }, seconds, speed, repeats)[0];
                    coefficients[(std::size_t) i] = lowPass.current();
                    noise[(std::size_t) i] = output.nextNoise();
                    endCall();
                }
                ClockFollowingLowPass::processStaggered (signal.lowPass, coefficients.data(), toned.data(), n);
                for (int i = 0; i < n; ++i)
                    wet[start + i] = output.finish (signal.output, toned[(std::size_t) i], noise[(std::size_t) i]);
            }
        }

        // The state moved behind the coming call's back; the next call sets it up afresh.
        void forgetComingCall() noexcept
        {
            windowSeconds = kUnset;
        }

    private:
        friend struct ReverseEngineProbe;

        // Calls whose low-passes processRun staggers at once.
        static constexpr int kRunStretch = 64;

        // A call up to the clock-following low-pass: the controls, the
        // recording, the taps and the tone low-pass of each channel.
        template <std::size_t channels>
        [[gnu::always_inline]] std::array<double, channels> startCall (const std::array<Channel*, channels>& each,
                                                                       const std::array<float, channels>& inputs,
                                                                       double seconds, double speed, int repeats) noexcept
        {
            if (! (seconds == windowSeconds && speed == lastSpeed))
                takeControls (seconds, speed);

            std::array<Recorder::Ring*, channels> rings;
            Taps::Channels<channels> tapChannels;
            for (std::size_t c = 0; c < channels; ++c)
            {
                rings[c] = &each[c]->ring;
                tapChannels.rings[c] = &each[c]->ring;
                tapChannels.lowPasses[c] = &each[c]->taps;
            }

            recorder.record (recorder.advance (coming.slots), rings, inputs);
            const auto wet = taps.mix (tapChannels, coming.reads, std::clamp (repeats, 1, kMaxRepeats));
            std::array<double, channels> toned;
            for (std::size_t c = 0; c < channels; ++c)
                toned[c] = output.tone (each[c]->output, wet[c]);
            return toned;
        }

        // After the call's noise: the drift and the coming call's set-up.
        void endCall() noexcept
        {
            output.stepDrift();
            setUpComingCall();
        }

        // A window or speed that differs from the last call's. A window that is
        // not a positive finite number cannot come from the controls (they pass
        // an exponential). Taking it would put an infinity or a NaN into the slot
        // arithmetic and, through the filters that prepare never clears, into
        // every later output. Such a window keeps the last valid one; a positive
        // one shorter than kMinSeconds is held at kMinSeconds. A speed that is not
        // finite keeps the last valid one too, and a huge one is limited.
        void takeControls (double seconds, double speed) noexcept
        {
            if (seconds >= kMinSeconds && seconds <= std::numeric_limits<double>::max())
                lastSeconds = seconds;
            else if (seconds > 0.0 && std::isfinite (seconds))
                lastSeconds = kMinSeconds;

            if (std::fabs (speed) <= kMaxSpeed)
                lastSpeed = speed;
            else if (std::isfinite (speed))
                lastSpeed = std::clamp (speed, -kMaxSpeed, kMaxSpeed);

            if (lastSeconds != windowSeconds)
            {
                windowSeconds = lastSeconds;
                windowClockRate = kWindowSlots / windowSeconds;
                output.setWindow (windowSeconds);
            }
            setUpComingCall();
        }

        // What the coming call will do, worked out as soon as it is known: its
        // clock rate and the cut-off that follows it, how far it moves the
        // recorder, and where and how the taps read. Most calls keep the window and the
        // speed, so each call sets up the next one while its own filters run, and
        // the long chain of dependent steps from the drift to the read is off
        // the next call's path.
        void setUpComingCall() noexcept
        {
            const double clockRate = windowClockRate * (1.0 + output.currentDrift());
            coming.slots = clockRate / sampleRate;
            const double position = recorder.position() + coming.slots;
            Taps::plan (coming.reads, recorder, position, recorder.phaseAt (position), lastSpeed);
            lowPass.setClockRate (clockRate);
        }

        struct ComingCall
        {
            double slots = 0.0;   // the recorder's step
            Taps::Reads reads;
        };

        double sampleRate = kDefaultSampleRate;
        double lastSeconds = kFallbackSeconds;   // the last valid window
        double lastSpeed = 1.0;                  // the last valid speed
        double windowSeconds = kUnset;           // the window the clock and the tone are set for
        double windowClockRate = 0.0;            // slots per second, before the drift
        ComingCall coming;
        OutputStage output { kDefaultSampleRate };
        Taps taps { kDefaultSampleRate };
        ClockFollowingLowPass lowPass { kDefaultSampleRate };
        Recorder recorder;
    };

    Common common;
    Channel channel;
};

} // namespace quorin
