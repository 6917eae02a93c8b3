#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>

namespace quorin
{

// One channel of the reverse delay. It behaves like a sampler with a fixed
// memory and a variable clock: every call saturates and quantises the input,
// records it into a ring of slots at kWindowSlots slots per window, reads the
// recording back reversed through up to kMaxRepeats taps, and runs the sum
// through the tone, clock-following and output low-passes before adding a
// faint noise. The ring lives inside the object so the audio thread never
// allocates; the processor keeps its engines by value.
//
// The arithmetic (order of operations, precision, rounding, the three forms
// of pi, the generator) is the product's sound. Values that depend only on
// the sample rate, the tap or the window are cached, but always computed with
// exactly the expression the uncached path would use, so caching never
// changes a single bit of the output.
struct ReverseEngine
{
    static constexpr int kWindowSlots = 7520;
    static constexpr int kBufferSlots = 120320;   // 16 windows
    static constexpr int kMaxRepeats = 10;

    // Window length in seconds at CLOCK 0, 0.25, 0.5, 0.75 and 1.
    static constexpr double ys[5] = { 2.3565, 2.1491, 1.3371, 0.5882, 0.416 };
    // Window lengths (falling) at which the tone cut-off in tys is given.
    static constexpr double tws[5] = { 2.3565, 2.1491, 1.3371, 0.5882, 0.416 };
    static constexpr double tys[5] = { 440.0, 490.0, 560.0, 1900.0, 20000.0 };

    // The two integrator states of one state-variable section.
    struct Section
    {
        double s1 = 0.0;
        double s2 = 0.0;
    };

    float buffer[kBufferSlots] = {};
    double writePos = 0.0;          // never wrapped; reduced only to index and to find the phase
    double sampleRate = 48000.0;
    double outLpState = 0.0;
    double outLpCoeff = 0.0;
    Section sections[4] = {};
    double toneState = 0.0;
    std::uint32_t rngState = 22222;
    double drift = 0.0;
    double repeatLp[kMaxRepeats] = {};
    double repeatGain[kMaxRepeats] = {};
    double gainCoeff = 0.0;

    ReverseEngine() noexcept { refreshRateCache(); }

    // Sets the rate and the coefficients and restarts the recording and the
    // taps. The tone and clock-following filters, the generator and the drift
    // deliberately carry over. A rate that is not a finite number of at least
    // kMinSampleRate cannot come from a device; the previous rate is kept.
    void prepare (double newSampleRate) noexcept
    {
        if (std::isfinite (newSampleRate) && newSampleRate >= kMinSampleRate)
            sampleRate = newSampleRate;

        outLpCoeff = 1.0 - std::exp (-kOutputLowPassOmega / sampleRate);
        gainCoeff = 1.0 - std::exp (-1.0 / (sampleRate * kGainSmoothingSeconds));
        writePos = 0.0;
        recordedPos = -1.0;
        windowStart = 0.0;
        windowStartIndex = 0;
        outLpState = 0.0;
        std::fill (std::begin (buffer), std::end (buffer), 0.0f);
        std::fill (std::begin (repeatLp), std::end (repeatLp), 0.0);
        std::fill (std::begin (repeatGain), std::end (repeatGain), 0.0);
        repeatGain[0] = 1.0;
        refreshRateCache();
    }

    // One input sample in, one wet sample out. seconds is the window length,
    // speed the playback ratio of the reversed read, repeats the number of taps.
    float process (float input, double seconds, double speed, int repeats) noexcept
    {
        seconds = usableSeconds (seconds);
        speed = usableSpeed (speed);

        const double u = (stepGenerator() >> 8) * 1.1920928955078125e-07 - 1.0;
        drift = 0.99995 * drift + 0.00002 * u;

        refreshWindowCache (seconds);
        const double clockRate = windowClockRate * (1.0 + drift);
        const double oldPos = writePos;
        const double newPos = oldPos + clockRate / sampleRate;
        writePos = newPos;

        record (input, oldPos, newPos);

        const double phase = positionInWindow (newPos) / kWindowSlots;
        const double wet = sumTaps (newPos, phase, speed, std::clamp (repeats, 1, kMaxRepeats));

        toneState = toneState + (wet - toneState) * toneCoeff;
        const double x = clockFollowingLowPass (toneState, clockRate);

        const std::uint32_t r = stepGenerator();
        outLpState = outLpState + (x - outLpState) * outLpCoeff;
        const double noise = ((r >> 9) * 2.384185791015625e-07 - 1.0) * 0.0005;
        return static_cast<float> (noise + 1.35 * outLpState);
    }

    // Free window length for a CLOCK value: log-interpolated between the ys points.
    static double bufferSeconds (double clock) noexcept
    {
        if (! (clock > 0.0))
            return ys[0];
        if (clock >= 1.0)
            return ys[4];

        const int i = clock <= 0.25 ? 1 : clock <= 0.5 ? 2 : clock <= 0.75 ? 3 : 4;
        const double h = 4.0 * (clock - 0.25 * (i - 1));
        return std::exp ((1.0 - h) * std::log (ys[i - 1]) + h * std::log (ys[i]));
    }

    // Tone cut-off in Hz for a window length: a straight line in log frequency
    // against log seconds between neighbouring table points.
    static double toneCutoff (double seconds) noexcept
    {
        if (seconds < tws[4])
            return tys[4];
        if (seconds > tws[0])
            return tys[0];

        const double lnSeconds = std::log (seconds);
        const int i = lnSeconds >= kLnTws[1] ? 1 : lnSeconds >= kLnTws[2] ? 2 : lnSeconds >= kLnTws[3] ? 3 : 4;
        const double u = (std::log (tws[i - 1]) - lnSeconds) / (std::log (tws[i - 1]) - std::log (tws[i]));
        return std::exp (u * std::log (tys[i]) + (1.0 - u) * std::log (tys[i - 1]));
    }

    // Cut-off of the clock-following low-pass. The cap keeps its tangent finite.
    static double clockCutoff (double clockRate, double rate) noexcept
    {
        return std::min (0.45 * rate, std::max (300.0, 0.87 * clockRate));
    }

    // How far behind the write position the main read of tap 0 lies.
    static double readLag (double phase, double speed) noexcept
    {
        return nonNegativeLag ((1.0 + speed) * phase * kWindowSlots);
    }

    // How far behind the write position the crossfade's second read of tap 0 lies.
    static double crossfadeLag (double phase, double speed) noexcept
    {
        return nonNegativeLag ((phase - 1.0) * (1.0 + speed) * kWindowSlots);
    }

    // std::fmod (x, kWindowSlots) to the last bit (a zero may come out as +0
    // where fmod gives -0), without the library's long division. For
    // |x| < 2^52 both x and any whole multiple of the window up to x are
    // multiples of x's last bit, so x - m * kWindowSlots is exact once m is right.
    static double windowRemainder (double x) noexcept
    {
        // Lags lie within a few windows: subtracting whole windows one at a time is cheapest there.
        if (x >= 0.0 && x < kFewWindows)
        {
            double r = x;
            while (r >= kWindowSlots)
                r -= kWindowSlots;
            return r;
        }
        if (x < 0.0 && x > -kWindowSlots)
            return x;
        if (! (std::fabs (x) < kExactRemainderLimit))
            return std::fmod (x, double (kWindowSlots));

        // The estimated quotient may be one off near a multiple of the window;
        // r is exact either way, and so is the one correction by a window.
        const double r = x - double (static_cast<std::int64_t> (x * kInverseWindow)) * kWindowSlots;
        if (x >= 0.0)
            return r < 0.0 ? r + kWindowSlots : r >= kWindowSlots ? r - kWindowSlots : r;
        return r > 0.0 ? r - kWindowSlots : r <= -kWindowSlots ? r + kWindowSlots : r;
    }

    // Windows below this are held here: far shorter than anything the controls
    // produce, and it keeps the recorder's step per call bounded.
    static constexpr double kMinSeconds = 0.001;
    // Window used when no valid one has been seen yet (CLOCK at its middle).
    static constexpr double kFallbackSeconds = 1.3371;
    // Speeds are limited to this magnitude so the lag arithmetic stays finite.
    static constexpr double kMaxSpeed = 1.0e9;
    static constexpr double kMinSampleRate = 1.0;

private:
    static constexpr double kPi = 3.14159265358979;                  // in the tangent
    static constexpr double kTwoPi = 6.2831853;                      // in the one-pole coefficients
    static constexpr double kHalfPi = 1.5707963267948966;            // in the crossfade
    static constexpr double kOutputLowPassOmega = 75398.22368615496; // 2 * kPi * 12000
    static constexpr double kGainSmoothingSeconds = 0.015;
    static constexpr double kCrossfadeStart = 0.87;
    static constexpr double kCrossfadeLength = 0.13;
    static constexpr double kTapSkipGain = 0.0001;
    static constexpr double kExactRemainderLimit = 4503599627370496.0; // 2^52
    static constexpr double kInverseWindow = 1.0 / kWindowSlots;        // only to estimate a quotient
    static constexpr double kFewWindows = 4.0 * kWindowSlots;
    static constexpr double kLastTapLag = double (kWindowSlots) * (kMaxRepeats - 1);
    // Natural logarithms of tws[1..3], against which the tone segment is chosen.
    static constexpr double kLnTws[4] = { 0.0, 0.7650491498490232, 0.29050308963848276, -0.5306882528622425 };
    // Damping (1/Q) of the four sections of an eighth-order Butterworth low-pass.
    static constexpr double kSectionDamping[4] = { 1.9615535504119261, 1.662952738883161,
                                                   1.1111358030178449, 0.39017995099339814 };

    // Caches; each is recomputed whenever what it depends on changes.
    double tapTargets[kMaxRepeats + 1][kMaxRepeats] = {};   // [active taps][tap]: 0 for an inactive tap
    double tapLpCoeff[kMaxRepeats] = {};      // 1 - c of each tap's low-pass (tap 0 unused)
    double lastSeconds = kFallbackSeconds;
    double lastSpeed = 1.0;
    double cachedSeconds = 0.0;               // 0: nothing cached (seconds is always positive)
    double windowClockRate = 0.0;             // kWindowSlots / seconds, before the drift
    double toneCoeff = 0.0;
    double cachedCutoff = 0.0;                // 0: nothing cached (the cut-off is always positive)
    double sectionG = 0.0;
    double sectionDenominator[4] = {};
    double recordedPos = -1.0;                // where the last call left the recorder (-1: nowhere)
    std::int64_t recordedSlot = 0;            // the slot under it
    int recordedIndex = 0;                    // that slot's ring index
    double windowStart = 0.0;                 // a whole multiple of the window, at most writePos
    int windowStartIndex = 0;                 // its slot in the ring
    int settledActiveTaps = -1;               // -1: the gains are still moving
    unsigned soundingTaps = 1;                // one bit per tap that is read, tap 0 lowest
    int tapsToVisit = 1;                      // up to the highest sounding tap

    // A window that is not a positive finite number cannot come from the
    // controls (they pass an exponential). Taking it would put an infinity or a
    // NaN into the slot arithmetic and, through the filters that prepare never
    // clears, into every later output. Such a window keeps the last valid one;
    // a positive one shorter than kMinSeconds is held at kMinSeconds.
    double usableSeconds (double seconds) noexcept
    {
        if (seconds >= kMinSeconds && seconds <= std::numeric_limits<double>::max())
            lastSeconds = seconds;
        else if (seconds > 0.0 && std::isfinite (seconds))
            lastSeconds = kMinSeconds;
        return lastSeconds;
    }

    // Same treatment for the speed: a non-finite one keeps the last valid speed.
    double usableSpeed (double speed) noexcept
    {
        if (std::fabs (speed) <= kMaxSpeed)
            lastSpeed = speed;
        else if (std::isfinite (speed))
            lastSpeed = std::clamp (speed, -kMaxSpeed, kMaxSpeed);
        return lastSpeed;
    }

    // Linear congruential generator behind the drift and the noise.
    std::uint32_t stepGenerator() noexcept
    {
        rngState = rngState * 1664525u + 1013904223u;
        return rngState;
    }

    // A non-finite sample (a faulty device or upstream plug-in) is recorded as
    // silence: in the ring it would reach the tone and clock-following states,
    // which prepare never clears, and break the effect for good.
    static float quantise (float input) noexcept
    {
        if (! std::isfinite (input))
            input = 0.0f;
        const auto s = static_cast<float> (std::tanh (1.3 * input) / 1.3);
        return static_cast<float> (floorToInteger (512.0f * s + 0.5f)) * 0.001953125f;
    }

    // Exact floor for values well inside the 64-bit range, without a library call.
    static std::int64_t floorToInteger (double x) noexcept
    {
        const auto t = static_cast<std::int64_t> (x);
        return t - (x < double (t) ? 1 : 0);
    }

    static int ringIndex (std::int64_t slot) noexcept
    {
        const auto index = static_cast<int> (slot % kBufferSlots);
        return index < 0 ? index + kBufferSlots : index;
    }

    // fmod (newPos, kWindowSlots), kept cheap by remembering where the current
    // window starts: newPos - windowStart is exact while windowStart is the
    // whole multiple of the window just below newPos.
    double positionInWindow (double newPos) noexcept
    {
        const double r = newPos - windowStart;
        if (r >= 0.0 && r < kWindowSlots)
            return r;
        const double exact = windowRemainder (newPos);
        windowStart = newPos - exact;
        windowStartIndex = ringIndex (floorToInteger (windowStart));
        return exact;
    }

    static double nonNegativeLag (double x) noexcept
    {
        const double lag = windowRemainder (x);
        return lag < 0.0 ? lag + kWindowSlots : lag;
    }

    // Stores the quantised input into every slot the position passed. Past a
    // whole ring's worth only the last kBufferSlots slots survive, so only
    // those are written. The slot under the old position is usually the one
    // the previous call ended on, so its floor and ring index are reused.
    void record (float input, double oldPos, double newPos) noexcept
    {
        const bool continuing = oldPos == recordedPos;
        const std::int64_t previous = continuing ? recordedSlot : floorToInteger (oldPos);
        const std::int64_t last = floorToInteger (newPos);
        const std::int64_t passed = last - previous;
        int index = continuing ? recordedIndex : ringIndex (previous);   // of the slot under oldPos
        if (passed > 0)
        {
            const float q = quantise (input);
            const int count = passed < kBufferSlots ? static_cast<int> (passed) : kBufferSlots;
            if (passed >= kBufferSlots)
                index = ringIndex (last - kBufferSlots);
            for (int i = 0; i < count; ++i)
            {
                index = index + 1 < kBufferSlots ? index + 1 : 0;
                buffer[index] = q;
            }
        }
        recordedPos = newPos;
        recordedSlot = last;
        recordedIndex = index;
    }

    double sumTaps (double newPos, double phase, double speed, int activeTaps) noexcept
    {
        moveGains (activeTaps);

        // The lags and the crossfade angle are the same for every tap.
        const double mainRead = newPos - readLag (phase, speed);
        if (! (phase > kCrossfadeStart))
            return mixTaps<false> (mainRead, mainRead, 0.0, 1.0);

        const double t = (phase - kCrossfadeStart) / kCrossfadeLength;
        const double secondRead = newPos - crossfadeLag (phase, speed);
        return mixTaps<true> (mainRead, secondRead, std::sin (kHalfPi * t), std::cos (kHalfPi * t));
    }

    // Every tap's gain moves on every call, sounding or not. Once a step has
    // left all of them unchanged they sit at their fixed point: further steps
    // towards the same targets change nothing, so they are skipped until the
    // number of active taps changes.
    void moveGains (int activeTaps) noexcept
    {
        if (activeTaps == settledActiveTaps)
            return;

        const double* targets = tapTargets[activeTaps];
        bool moved = false;
        for (int k = 0; k < kMaxRepeats; ++k)
        {
            const double gain = repeatGain[k] + (targets[k] - repeatGain[k]) * gainCoeff;
            moved = moved || gain != repeatGain[k];
            repeatGain[k] = gain;
        }
        settledActiveTaps = moved ? -1 : activeTaps;

        // An inactive tap sounds until its gain has faded below kTapSkipGain;
        // after that it is not read and its low-pass holds its state.
        soundingTaps = (1u << activeTaps) - 1u;
        tapsToVisit = activeTaps;
        for (int k = activeTaps; k < kMaxRepeats; ++k)
        {
            if (repeatGain[k] >= kTapSkipGain)
            {
                soundingTaps |= 1u << k;
                tapsToVisit = k + 1;
            }
        }
    }

    // Where one read falls in the ring, tap after tap: tap k reads 7520 k
    // slots further back than tap 0. Once the read is nine windows into the
    // recording, read - 7520 k is exact in double for every tap, so its floor
    // is floor(read) - 7520 k: one floor serves all taps and each next index
    // is a step back by a window. Before that each tap takes its own floor, as
    // the plain formula does.
    struct TapReads
    {
        // The window start is a whole multiple of the window within one window
        // of the read; far enough into the recording the read's distance from
        // it is exact, so the read's slot is found from the start's slot.
        TapReads (double position, double windowStart, int windowStartIndex) noexcept
            : read (position),
              stepping (position >= kLastTapLag && position < kExactRemainderLimit)
        {
            if (stepping)
            {
                index = windowStartIndex + static_cast<int> (floorToInteger (position - windowStart));
                index += index < 0 ? kBufferSlots : index >= kBufferSlots ? -kBufferSlots : 0;
            }
            else
            {
                index = ringIndex (floorToInteger (position));
            }
        }

        // Moves on to tap k (k > 0, visited in rising order).
        void moveTo (int k) noexcept
        {
            if (stepping)
            {
                index -= kWindowSlots;
                index += index < 0 ? kBufferSlots : 0;
            }
            else
            {
                index = ringIndex (floorToInteger (read - double (kWindowSlots) * k));
            }
        }

        double read;
        bool stepping;
        int index = 0;
    };

    // The sum of the sounding taps, added up in tap order.
    template <bool crossfading>
    double mixTaps (double mainPos, double secondPos, double fadeIn, double fadeOut) noexcept
    {
        TapReads mainRead (mainPos, windowStart, windowStartIndex);
        TapReads secondRead = crossfading ? TapReads (secondPos, windowStart, windowStartIndex) : mainRead;
        auto tapValue = [&]
        {
            const double v = double (buffer[mainRead.index]);
            if constexpr (crossfading)
                return double (buffer[secondRead.index]) * fadeIn + v * fadeOut;
            return v;
        };

        double wet = 0.0;
        wet += tapValue() * repeatGain[0];
        auto addTap = [&] (int k, auto everyTapSounds)
        {
            mainRead.moveTo (k);
            if constexpr (crossfading)
                secondRead.moveTo (k);
            if constexpr (! decltype (everyTapSounds)::value)
                if ((soundingTaps >> k & 1u) == 0)
                    return;
            const double v = tapValue();
            repeatLp[k] = repeatLp[k] + (v - repeatLp[k]) * tapLpCoeff[k];
            wet += repeatLp[k] * repeatGain[k];
        };
        if (soundingTaps == (1u << tapsToVisit) - 1u)   // the usual case: no silent tap in between
            for (int k = 1; k < tapsToVisit; ++k)
                addTap (k, std::true_type {});
        else
            for (int k = 1; k < tapsToVisit; ++k)
                addTap (k, std::false_type {});
        return wet;
    }

    // Eighth-order Butterworth low-pass from four trapezoidal state-variable
    // sections; the cut-off follows the recording clock.
    double clockFollowingLowPass (double x, double clockRate) noexcept
    {
        const double fc = clockCutoff (clockRate, sampleRate);
        if (fc != cachedCutoff)
        {
            cachedCutoff = fc;
            sectionG = std::tan (kPi * fc / sampleRate);
            for (int i = 0; i < 4; ++i)
                sectionDenominator[i] = 1.0 + sectionG * (sectionG + kSectionDamping[i]);
        }

        const double g = sectionG;
        for (int i = 0; i < 4; ++i)
        {
            Section& s = sections[i];
            const double bp = (g * (x - s.s2) + s.s1) / sectionDenominator[i];
            const double lp = s.s2 + g * bp;
            s.s1 = 2.0 * bp - s.s1;
            s.s2 = 2.0 * lp - s.s2;
            x = lp;
        }
        return x;
    }

    void refreshWindowCache (double seconds) noexcept
    {
        if (seconds == cachedSeconds)
            return;
        cachedSeconds = seconds;
        windowClockRate = kWindowSlots / seconds;
        toneCoeff = 1.0 - std::exp (-kTwoPi * toneCutoff (seconds) / sampleRate);
    }

    void refreshRateCache() noexcept
    {
        for (int k = 0; k < kMaxRepeats; ++k)
        {
            for (int active = 0; active <= kMaxRepeats; ++active)
                tapTargets[active][k] = k >= active ? 0.0 : k <= 1 ? 1.0 : std::pow (0.72, k - 1);
            tapLpCoeff[k] = 1.0 - std::exp (-kTwoPi * 16000 * std::pow (0.88, k) / sampleRate);
        }
        cachedSeconds = 0.0;
        cachedCutoff = 0.0;
        settledActiveTaps = -1;
    }
};

} // namespace quorin
