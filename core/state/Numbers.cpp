#include "state/Numbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace quorin
{
namespace
{
std::size_t skipDigits (std::string_view text, std::size_t i) noexcept
{
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i;
}

// Checks the form first, so the conversion below only ever sees the plain
// forms and never reads "inf", "nan" or hex.
bool isPlainDecimal (std::string_view text) noexcept
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;

    const auto integerEnd = skipDigits (text, i);
    auto digits = integerEnd - i;
    i = integerEnd;

    if (i < text.size() && text[i] == '.')
    {
        const auto fractionEnd = skipDigits (text, i + 1);
        digits += fractionEnd - (i + 1);
        i = fractionEnd;
    }
    if (digits == 0)
        return false;

    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const auto exponentEnd = skipDigits (text, i);
        if (exponentEnd == i)
            return false;
        i = exponentEnd;
    }
    return i == text.size();
}
} // namespace

std::optional<double> parseNumber (std::string_view text) noexcept
{
    if (! isPlainDecimal (text))
        return std::nullopt;

    if (text.front() == '+')
        text.remove_prefix (1);

    double value = 0.0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);

    if (error == std::errc::result_out_of_range)
    {
        // Too small for a double is zero; too large is no usable number.
        const auto exponent = text.find_first_of ("eE");
        if (exponent != std::string_view::npos && text[exponent + 1] == '-')
            return 0.0;
        return std::nullopt;
    }

    if (error != std::errc() || end != text.data() + text.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}
} // namespace quorin
