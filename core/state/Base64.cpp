/*
 * Decodes the framework's base64 form of a memory block. It reads the decimal byte count before
 * the first dot and checks the character count against it. Then it sets the bytes bit by bit from
 * the characters.
 */
#include "state/Base64.h"

#include <cstring>

namespace quorin
{
namespace
{
// The framework's alphabet: '.' stands for 0, '+' for 63.
constexpr const char* kAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
constexpr std::size_t kBitsPerCharacter = 6;

int sextetOf (char c) noexcept
{
    // strchr matches the terminator when asked for a NUL, which would give 64, so NUL is refused
    // first.
    if (c == 0)
        return -1;
    const auto* found = std::strchr (kAlphabet, c);
    return found != nullptr ? (int) (found - kAlphabet) : -1;
}

std::optional<std::size_t> byteCount (std::string_view digits, std::size_t maxBytes) noexcept
{
    if (digits.empty())
        return std::nullopt;

    std::size_t count = 0;
    for (const char c : digits)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        count = count * 10 + (std::size_t) (c - '0');
        // Checked after each digit, so a long count stops as soon as it passes maxBytes.
        if (count > maxBytes)
            return std::nullopt;
    }
    return count;
}
} // namespace

std::optional<std::string> decodeFrameworkBase64 (std::string_view text, std::size_t maxBytes)
{
    const auto dot = text.find ('.');
    if (dot == std::string_view::npos)
        return std::nullopt;

    const auto count = byteCount (text.substr (0, dot), maxBytes);
    if (! count)
        return std::nullopt;

    const auto characters = text.substr (dot + 1);
    // Five bytes are 40 bits, so (40 + 5) / 6 = 7 characters.
    if (characters.size() != (*count * 8 + kBitsPerCharacter - 1) / kBitsPerCharacter)
        return std::nullopt;

    // Six bits a character, filled in from the lowest bit of the first byte up.
    std::string bytes (*count, '\0');
    std::size_t bit = 0;
    for (const char c : characters)
    {
        const int sextet = sextetOf (c);
        if (sextet < 0)
            return std::nullopt;

        for (std::size_t i = 0; i < kBitsPerCharacter; ++i, ++bit)
            if ((sextet >> i) & 1 && bit / 8 < bytes.size())
                bytes[bit / 8] = (char) (bytes[bit / 8] | (1 << (bit % 8)));
    }
    return bytes;
}
} // namespace quorin
