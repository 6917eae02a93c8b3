#pragma once

#include <optional>
#include <string_view>

namespace quorin
{
// A plain decimal number as the framework writes one: an optional sign,
// digits with an optional fraction, an optional exponent ("-7", "0.123",
// ".5", "1e-3"). Nothing else is accepted: no spaces, hex, "inf" or "nan",
// and a number too large for a double is no number either.
std::optional<double> parseNumber (std::string_view text) noexcept;
} // namespace quorin
