#pragma once

// What the plug-in, its Turtle and its UI agree on: the URIs, the port
// indices and the state keys. Plain C++ without the LV2 headers, so the
// Turtle generator and the tests can include it too.

#include "rules/Parameters.h"

namespace quorin::lv2
{
inline constexpr const char* kPluginUri = "https://quorin.dev/plugins/quorin";
inline constexpr const char* kUiUri = "https://quorin.dev/plugins/quorin#ui";
inline constexpr const char* kHomepage = "https://quorin.dev";
inline constexpr const char* kBinaryName = "quorin.so";

// Port indices. The seven controls sit in the parameter table's order, so
// port kFirstControlPort + i is kParameters[i].
enum Port : unsigned
{
    kInputLeft,
    kInputRight,
    kOutputLeft,
    kOutputRight,
    kFirstControlPort,
    kWindowSecondsPort = kFirstControlPort + kParameterCount,   // output: the window CLOCK gives now
    kDivisionPort,                                              // output: 0 free, 1 + index into kDivLabels while synced
    kEnabledPort,                                               // the host's own bypass switch (lv2:enabled)
    kTimePort,                                                  // atom input: the host's time:Position; the UI's patch:Set of the scale
    kUiScalePort,                                               // output: the panel scale kept with the state
    kPortCount
};

constexpr unsigned controlPort (int parameterIndex) noexcept
{
    return kFirstControlPort + (unsigned) parameterIndex;
}

// State keys. The control ports are the state, which hosts keep themselves;
// the plug-in adds the panel's scale.
inline constexpr const char* kUiScaleKey = "https://quorin.dev/plugins/quorin#uiScale";
// Values a session of the earlier build held, kept until the host moves the
// control (see the README): one key per parameter ID, after this prefix.
inline constexpr const char* kHeldValueKeyPrefix = "https://quorin.dev/plugins/quorin#held-";
// Where the earlier build, made with the framework's LV2 wrapper, kept its
// whole state: a Base64 text of the processor's state blob.
inline constexpr const char* kLegacyStateKey = "https://quorin.dev/plugins/quorin:StateString";
} // namespace quorin::lv2
