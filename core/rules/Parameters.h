#pragma once

#include <array>
#include <string_view>

namespace quorin
{
// How a parameter presents itself to a host: a continuous knob, a whole-number
// count, or an on/off switch.
enum class ParameterKind
{
    continuous,
    integer,
    toggle
};

struct ParameterSpec
{
    const char* id;     // as hosts and saved states know it
    const char* name;   // as hosts show it
    ParameterKind kind;
    float minimum, maximum;
    float step;         // the knobs snap to it; counts and switches move in whole steps
    float defaultValue;
};

// Positions in kParameters, which is also the order a host sees.
enum ParameterIndex : int
{
    kMixIndex,
    kClockIndex,
    kSpeedIndex,
    kVolumeIndex,
    kRepeatsIndex,
    kSyncIndex,
    kBypassIndex,
    kParameterCount
};

inline constexpr float kKnobStep = 0.001f;

inline constexpr std::array<ParameterSpec, kParameterCount> kParameters { {
    { "mix",     "Mix",               ParameterKind::continuous, 0.0f,   1.0f,  kKnobStep, 0.5f  },
    { "clock",   "Clock",             ParameterKind::continuous, 0.0f,   1.0f,  kKnobStep, 0.5f  },
    { "speed",   "Speed (semitones)", ParameterKind::integer,    -12.0f, 12.0f, 1.0f,      0.0f  },
    { "volume",  "Volume",            ParameterKind::continuous, 0.0f,   1.0f,  kKnobStep, 0.87f },
    { "repeats", "Repeats",           ParameterKind::integer,    1.0f,   10.0f, 1.0f,      1.0f  },
    { "sync",    "Sync",              ParameterKind::toggle,     0.0f,   1.0f,  1.0f,      0.0f  },
    { "bypass",  "Bypass",            ParameterKind::toggle,     0.0f,   1.0f,  1.0f,      0.0f  },
} };

// The seven parameter values in their own units, indexed by ParameterIndex.
using ParameterValues = std::array<float, kParameterCount>;

// Every parameter at its default.
constexpr ParameterValues defaultValues() noexcept
{
    ParameterValues values {};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = kParameters[i].defaultValue;
    return values;
}

// The ID hosts and saved states know a parameter by.
constexpr const char* parameterId (ParameterIndex index) noexcept
{
    return kParameters[(std::size_t) index].id;
}

// The parameter with this ID, or -1 when there is none.
constexpr int parameterIndex (std::string_view id) noexcept
{
    for (int i = 0; i < kParameterCount; ++i)
        if (id == kParameters[(std::size_t) i].id)
            return i;
    return -1;
}

// The editor's pixel scale: the menu offers 1 to 3, a restored state may ask
// for up to 4.
inline constexpr int kDefaultUiScale = 1;
inline constexpr int kMinUiScale = 1;
inline constexpr int kMaxUiScale = 4;

constexpr int clampUiScale (int scale) noexcept
{
    return scale < kMinUiScale ? kMinUiScale : (scale > kMaxUiScale ? kMaxUiScale : scale);
}
} // namespace quorin
