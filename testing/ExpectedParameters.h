#pragma once

#include <iterator>

// The parameters as a host must see them, in this order. Shared by the unit
// tests and the plug-in validator so both check against one list.
namespace quorin
{
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    float step;   // 0.001 for the knobs, 1 for counts and switches
    const char* defaultText;   // UTF-8, what a host shows at the default

    float normalise (float value) const { return (value - minimum) / (maximum - minimum); }
};

inline constexpr ExpectedParameter kExpectedParameters[] {
    { "mix",     "Mix",               0.0f,  1.0f, 0.5f,  0.001f, "50 %" },
    { "clock",   "Clock",             0.0f,  1.0f, 0.5f,  0.001f, "5.6K \xC2\xB7 1.3371 s" },
    { "speed",   "Speed (semitones)", -12.0f, 12.0f, 0.0f, 1.0f, "0 st" },
    { "volume",  "Volume",            0.0f,  1.0f, 0.87f, 0.001f, "+0.0 dB" },
    { "repeats", "Repeats",           1.0f, 10.0f, 1.0f,  1.0f,  "1" },
    { "sync",    "Sync",              0.0f,  1.0f, 0.0f,  1.0f,  "off" },
    { "bypass",  "Bypass",            0.0f,  1.0f, 0.0f,  1.0f,  "off" },
};

inline constexpr int kNumParameters = (int) std::size (kExpectedParameters);
} // namespace quorin
