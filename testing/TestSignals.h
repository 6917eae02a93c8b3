#pragma once

#include <cmath>
#include <cstdint>

namespace quorin
{

// Deterministic programme material for the engine: a rotation of segments
// that exercise different parts of it (tonal, noisy, stepped, silent and
// overloading the saturator). Same seed, same samples.
class TestSignal
{
public:
    explicit TestSignal (double sampleRate, std::uint32_t seed = 1)
        : rate (sampleRate), noiseState (seed)
    {
    }

    float next()
    {
        const double t = double (n++) / rate;
        const double pi = 3.141592653589793;
        switch (static_cast<int> (t / kSegmentSeconds) % 6)
        {
            case 0:  return float (0.5 * std::sin (2 * pi * 220 * t));
            case 1:  return float (0.7 * noise());
            case 2:  return std::fmod (t, 0.1) < 0.05 ? 0.8f : -0.8f;
            case 3:  return float (0.6 * std::sin (2 * pi * 3300 * t) + 0.3 * std::sin (2 * pi * 110 * t));
            case 4:  return 0.0f;
            default: return float (4.0 * std::sin (2 * pi * 55 * t));
        }
    }

    static constexpr double kSegmentSeconds = 0.3;

private:
    double noise()
    {
        noiseState = noiseState * 1103515245u + 12345u;
        return (noiseState >> 8) * (2.0 / 16777216.0) - 1.0;
    }

    double rate;
    std::uint32_t noiseState;
    long long n = 0;
};

} // namespace quorin
