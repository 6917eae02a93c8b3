#pragma once

#include "rules/Parameters.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace quorin
{
// What a readable state says. A parameter the state has no PARAM entry for is
// empty here and takes its default; an entry without a value, or "nan" (which
// the framework writes for a parameter a host set to NaN), reads as 0.
// Present values, infinities included, are limited to the parameter's range
// (the processor snaps them to its steps).
struct StateValues
{
    std::array<std::optional<float>, kParameterCount> parameters;
    std::optional<int> uiScale;   // limited to kMinUiScale..kMaxUiScale; empty when the state has none
};

struct StateReadResult
{
    std::optional<StateValues> values;   // empty when the state cannot be read
    std::string problem;                 // then: why, in words for the user ("the state is damaged (cut off)")

    explicit operator bool() const noexcept { return values.has_value(); }
};

// Limits for a state: a clean one is a few hundred bytes.
inline constexpr std::size_t kMaxStateTextBytes = 64 * 1024;
inline constexpr int kMaxStateDepth = 2;   // the root and its PARAM children

// The largest blob worth reading: header, text and its terminating zero.
inline constexpr std::size_t kMaxStateBlobBytes = 8 + kMaxStateTextBytes + 1;

// Reads a state blob as the framework wraps one (see StateBlob.h). Bytes past
// the declared text are ignored, as is anything after a zero byte in the text.
StateReadResult readStateBlob (const void* data, std::size_t size);

// Reads the XML text of a state: a PARAMS root with at most a "ui_scale"
// attribute, holding only PARAM elements with at most "id" and "value", every
// number one that parseNumber reads. Anything else (another root, a value of
// "loud" or "0x10") makes the whole state unreadable.
StateReadResult readStateText (const char* text, std::size_t size);
} // namespace quorin
