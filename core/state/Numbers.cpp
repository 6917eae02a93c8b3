/*
 * Reads a decimal number strictly and without the locale. parseNumber trims white space, takes one
 * sign and handles the words inf, infinity and nan. It checks the rest with isPlainDecimal, and
 * only then converts it with std::from_chars. When the value lies outside a double's range,
 * beyondTheLargest decides between infinity and zero.
 */
#include "state/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quorin
{
namespace
{
bool isSpace (char c) noexcept
{
    // The same six characters the C locale's isspace takes, without depending on the locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

std::string_view trimmed (std::string_view text) noexcept
{
    while (! text.empty() && isSpace (text.front()))
        text.remove_prefix (1);
    while (! text.empty() && isSpace (text.back()))
        text.remove_suffix (1);
    return text;
}

std::size_t skipDigits (std::string_view text, std::size_t i) noexcept
{
    while (i < text.size() && isDigit (text[i]))
        ++i;
    return i;
}

// Checks the form first, so the conversion below only ever sees the plain
// forms and never reads "nan" or hex.
bool isPlainDecimal (std::string_view text) noexcept
{
    std::size_t i = 0;
    const auto integerEnd = skipDigits (text, i);
    auto digits = integerEnd - i;
    i = integerEnd;

    if (i < text.size() && text[i] == '.')
    {
        const auto fractionEnd = skipDigits (text, i + 1);
        digits += fractionEnd - (i + 1);
        i = fractionEnd;
    }
    // At least one digit before or after the point: ".5" and "5." pass, "." fails.
    if (digits == 0)
        return false;

    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const auto exponentEnd = skipDigits (text, i);
        // An exponent needs a digit, so "1e" and "1e+" fail.
        if (exponentEnd == i)
            return false;
        i = exponentEnd;
    }
    return i == text.size();
}

// The word in any case: "INF", "Infinity".
bool isWord (std::string_view text, std::string_view word) noexcept
{
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if ((text[i] | 0x20) != word[i])
            return false;
    return true;
}

// For an unsigned plain decimal a double cannot hold: whether it is too large
// (rather than too small). The power of ten of its first significant digit
// decides; the exponent is read saturating, as it may have any length.
bool beyondTheLargest (std::string_view text) noexcept
{
    long long power = 0;
    bool significant = false;
    std::size_t i = 0;

    for (; i < text.size() && isDigit (text[i]); ++i)
        if (significant || text[i] != '0')
        {
            significant = true;
            ++power;
        }

    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && isDigit (text[i]); ++i)
        {
            if (significant)
                continue;
            if (text[i] != '0')
                significant = true;
            else
                --power;
        }

    if (! significant)
        return false;

    long long exponent = 0;
    bool negativeExponent = false;
    if (i < text.size())   // at the 'e'
    {
        ++i;
        // The form check guarantees a digit after the 'e' and any sign, so these reads stay inside
        // the text.
        if (text[i] == '+' || text[i] == '-')
            negativeExponent = text[i++] == '-';
        // Saturating at a billion keeps exponent * 10 from overflowing, however many digits
        // follow.
        constexpr long long kSaturated = 1000000000LL;
        for (; i < text.size(); ++i)
            exponent = std::min (kSaturated, exponent * 10 + (text[i] - '0'));
    }
    // "1e400" has power 1 and exponent 400, so 401 > 0 and it is too large; "0.01e-400" has power
    // -1 and exponent -400, so it is too small.
    return power + (negativeExponent ? -exponent : exponent) > 0;
}
} // namespace

std::optional<double> parseNumber (std::string_view text) noexcept
{
    text = trimmed (text);

    bool negative = false;
    if (! text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        // The sign is taken off here, so isPlainDecimal and from_chars never see one and "+-5" is
        // refused.
        negative = text.front() == '-';
        text.remove_prefix (1);
    }

    constexpr auto kInfinity = std::numeric_limits<double>::infinity();
    if (isWord (text, "inf") || isWord (text, "infinity"))
        return negative ? -kInfinity : kInfinity;
    if (isWord (text, "nan"))
        return std::numeric_limits<double>::quiet_NaN();

    if (! isPlainDecimal (text))
        return std::nullopt;

    double value = 0.0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);

    if (error == std::errc::result_out_of_range)
        value = beyondTheLargest (text) ? kInfinity : 0.0;
    else if (error != std::errc() || end != text.data() + text.size() || std::isnan (value))
        return std::nullopt;

    // Applying the sign last gives "-1e-400" a negative zero.
    return negative ? -value : value;
}
} // namespace quorin
