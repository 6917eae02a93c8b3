#pragma once

#include <optional>
#include <string_view>

namespace quorin
{
// A decimal number as the framework writes one, and as a person editing a
// state by hand might: an optional sign, digits with an optional fraction,
// an optional exponent ("-7", "0.123", ".5", "1e-3"), with white space
// around it allowed (" 0.5", "0.5\n"). A number too large for a double, and
// "inf" or "infinity" in any case, read as an infinity of that sign, for the
// caller to limit to its range like any other large value; one too small
// reads as 0. "nan" in any case reads as a NaN: the framework writes it for a
// parameter a host set to NaN, so saved states hold it. Anything else is no
// number: hex, words, an empty text.
std::optional<double> parseNumber (std::string_view text) noexcept;
} // namespace quorin
