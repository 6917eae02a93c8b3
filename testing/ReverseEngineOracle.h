/*
 * Runs the reverse delay one sample at a time. Each call advances a fractional write position by a
 * drifting clock and writes the soft-clipped, quantised input into a ring of 120320 slots. Up to
 * ten taps then read at a lag that grows through each cycle, and their sum passes through a tone
 * low-pass, four cascaded filter sections and an output low-pass, with a little noise added. All
 * state lives in the fields, so prepare must come first and process must be called once per
 * sample, in order.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quorin
{

// The reverse delay written out step by step in its plainest form: nothing
// cached, every power, exponential, logarithm and remainder recomputed on
// every call, exactly as the algorithm reads. It is slow on purpose; the
// optimised quorin::ReverseEngine must agree with it, and the benchmark
// measures against it.
struct ReverseEngineOracle
{
    struct Section
    {
        double s1 = 0.0;
        double s2 = 0.0;
    };

    std::vector<float> buffer = std::vector<float> (120320, 0.0f);
    double writePos = 0.0;
    double sampleRate = 48000.0;
    double outLpState = 0.0;
    double outLpCoeff = 0.0;
    Section sections[4] = {};
    double toneState = 0.0;
    // Advanced twice per sample, once for drift and once for the output noise, so the seed alone
    // fixes the sequence.
    std::uint32_t rngState = 22222;
    double drift = 0.0;
    double repeatLp[10] = {};
    double repeatGain[10] = {};
    double gainCoeff = 0.0;

    // Interpolates geometrically between five points over quarters of clock. Clock 0.5 gives i=2
    // and h=1, hence 1.3371, while clock 0.125 gives the geometric mean of 2.3565 and 2.1491.
    static double bufferSeconds (double clock)
    {
        const double ys[5] = { 2.3565, 2.1491, 1.3371, 0.5882, 0.416 };
        if (clock <= 0)
            return 2.3565;
        if (clock >= 1)
            return 0.416;
        int i = 4;
        if (clock <= 0.25)
            i = 1;
        else if (clock <= 0.5)
            i = 2;
        else if (clock <= 0.75)
            i = 3;
        const double h = 4 * (clock - 0.25 * (i - 1));
        return std::exp ((1 - h) * std::log (ys[i - 1]) + h * std::log (ys[i]));
    }

    // Interpolates in log-log between the same five durations and five cutoffs, clamping outside
    // them. Seconds 2.1491 picks i=1 and u=1 and returns 490.
    static double toneCutoff (double seconds)
    {
        const double tws[5] = { 2.3565, 2.1491, 1.3371, 0.5882, 0.416 };
        const double tys[5] = { 440, 490, 560, 1900, 20000 };
        if (seconds < 0.416)
            return 20000;
        if (seconds > 2.3565)
            return 440;
        const double lnSeconds = std::log (seconds);
        int i = 4;
        if (lnSeconds >= 0.7650491498490232)
            i = 1;
        else if (lnSeconds >= 0.29050308963848276)
            i = 2;
        else if (lnSeconds >= -0.5306882528622425)
            i = 3;
        const double u = (std::log (tws[i - 1]) - lnSeconds) / (std::log (tws[i - 1]) - std::log (tws[i]));
        return std::exp (u * std::log (tys[i]) + (1 - u) * std::log (tys[i - 1]));
    }

    // repeatGain[0] starts at 1 so the first tap sounds at once. The other taps rise from 0
    // through gainCoeff, a one-pole smoother with a 15 ms time constant.
    void prepare (double rate)
    {
        sampleRate = rate;
        outLpCoeff = 1 - std::exp (-75398.22368615496 / sampleRate);
        gainCoeff = 1 - std::exp (-1 / (sampleRate * 0.015));
        writePos = 0;
        outLpState = 0;
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        for (int k = 0; k < 10; ++k)
        {
            repeatLp[k] = 0;
            repeatGain[k] = 0;
        }
        repeatGain[0] = 1;
    }

    float process (float input, double seconds, double speed, int repeats)
    {
        // 1. Drift.
        rngState = rngState * 1664525u + 1013904223u;
        const double u = (rngState >> 8) * 1.1920928955078125e-07 - 1;
        drift = 0.99995 * drift + 0.00002 * u;

        // 2. Clock and position.
        const double clockRate = 7520 / seconds * (1 + drift);
        const double oldPos = writePos;
        // With seconds 1 at 48 kHz the clock runs near 7520 per second. The position then advances
        // about 0.157 per sample, so a slot is written roughly every 6.4 samples.
        const double newPos = oldPos + clockRate / sampleRate;
        writePos = newPos;

        // 3. Quantise.
        const float s = (float) (std::tanh (1.3 * input) / 1.3);
        // Input 0.5 gives s ≈ 0.4398, and floor(225.2 + 0.5) = 225 gives q = 225/512 ≈ 0.4395.
        const float q = std::floor (512 * s + 0.5f) * 0.001953125f;

        // 4. Record.
        for (long long j = (long long) std::floor (oldPos) + 1; j <= (long long) std::floor (newPos); ++j)
            buffer[(size_t) slotIndex (j)] = q;

        // 5. Phase.
        const double phase = std::fmod (newPos, 7520) / 7520;

        // 6. Active taps.
        const int n = std::min (10, std::max (1, repeats));

        // 7. Taps.
        double wet = 0;
        for (int k = 0; k < 10; ++k)
        {
            double target = 0;
            if (k < n)
                target = k <= 1 ? 1 : std::pow (0.72, k - 1);
            repeatGain[k] = repeatGain[k] + (target - repeatGain[k]) * gainCoeff;
            // A tap that has faded below 0.0001 is skipped, and its repeatLp state is left
            // untouched.
            if (target == 0 && repeatGain[k] < 0.0001)
                continue;

            double lag = std::fmod ((1 + speed) * phase * 7520, 7520);
            if (lag < 0)
                lag += 7520;
            // Tap k reads 7520·k slots further back than tap 0. With speed -1 the lag stays 0.
            double v = buffer[(size_t) slotIndex ((long long) std::floor (newPos - lag - 7520 * k))];

            // Over the last 13% of a cycle the read crossfades, with equal-power sine and cosine
            // weights, to the position where the next cycle starts.
            if (phase > 0.87)
            {
                const double t = (phase - 0.87) / 0.13;
                double lag2 = std::fmod ((phase - 1) * (1 + speed) * 7520, 7520);
                if (lag2 < 0)
                    lag2 += 7520;
                const double w = buffer[(size_t) slotIndex ((long long) std::floor (newPos - lag2 - 7520 * k))];
                v = w * std::sin (1.5707963267948966 * t) + v * std::cos (1.5707963267948966 * t);
            }

            if (k == 0)
            {
                wet += v * repeatGain[0];
            }
            else
            {
                // The cutoff falls with each repeat as 16000·0.88^k: 14080 Hz for tap 1 and
                // 12390.4 Hz for tap 2.
                const double c = std::exp (-6.2831853 * 16000 * std::pow (0.88, k) / sampleRate);
                repeatLp[k] = repeatLp[k] + (v - repeatLp[k]) * (1 - c);
                wet += repeatLp[k] * repeatGain[k];
            }
        }

        // 8. Tone.
        const double fTone = toneCutoff (seconds);
        toneState = toneState + (wet - toneState) * (1 - std::exp (-6.2831853 * fTone / sampleRate));

        // 9. Clock-following low-pass.
        const double fc = std::min (0.45 * sampleRate, std::max (300.0, 0.87 * clockRate));
        // The cutoff follows the clock, clamped between 300 Hz and 0.45 of the rate. Seconds 1
        // gives about 0.87·7520 ≈ 6542 Hz.
        const double g = std::tan (3.14159265358979 * fc / sampleRate);
        const double dampings[4] = { 1.9615535504119261, 1.662952738883161, 1.1111358030178449, 0.39017995099339814 };
        double x = toneState;
        for (int i = 0; i < 4; ++i)
        {
            Section& sec = sections[i];
            const double bp = (g * (x - sec.s2) + sec.s1) / (1 + g * (g + dampings[i]));
            const double lp = sec.s2 + g * bp;
            sec.s1 = 2 * bp - sec.s1;
            sec.s2 = 2 * lp - sec.s2;
            x = lp;
        }

        // 10. Output.
        rngState = rngState * 1664525u + 1013904223u;
        outLpState = outLpState + (x - outLpState) * outLpCoeff;
        const double noise = ((rngState >> 9) * 2.384185791015625e-07 - 1) * 0.0005;
        return (float) (noise + 1.35 * outLpState);
    }

private:
    // Maps any index, including a negative one, into the ring, so j = -1 gives 120319.
    static long long slotIndex (long long j)
    {
        return ((j % 120320) + 120320) % 120320;
    }
};

} // namespace quorin
