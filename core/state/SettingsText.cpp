#include "state/SettingsText.h"

#include <cstdint>

namespace quorin
{
namespace
{
constexpr std::string_view kFileScheme = "file://";

// The code point of the UTF-8 sequence at text[i], advancing i; -1 when it is
// not a valid, shortest-form sequence of a scalar value.
long nextCodePoint (std::string_view text, std::size_t& i) noexcept
{
    const auto lead = (unsigned char) text[i++];
    if (lead < 0x80)
        return lead;

    int extra = 0;
    // smallest is the least code point each length may carry, so an overlong form fails the check
    // below: C0 80 decodes to 0, under 0x80, and yields -1.
    long c = 0, smallest = 0;
    if ((lead & 0xE0) == 0xC0)      { extra = 1; c = lead & 0x1F; smallest = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { extra = 2; c = lead & 0x0F; smallest = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { extra = 3; c = lead & 0x07; smallest = 0x10000; }
    else return -1;

    // On failure i stays wherever the loop stopped, so a caller that goes on reading must set i
    // itself.
    for (int k = 0; k < extra; ++k, ++i)
    {
        if (i >= text.size() || ((unsigned char) text[i] & 0xC0) != 0x80)
            return -1;
        c = (c << 6) | ((unsigned char) text[i] & 0x3F);
    }
    // Worked: C3 A9 gives c = 0x03, then (0x03 << 6) | 0x29 = 0xE9, at least 0x80, so U+00E9.
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return -1;
    return c;
}

bool keptAsIs (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '.'
           || c == '_' || c == '~';
}

int hexValue (char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

bool isValidUtf8 (std::string_view text) noexcept
{
    for (std::size_t i = 0; i < text.size();)
        if (nextCodePoint (text, i) < 0)
            return false;
    return true;
}

std::string printableUtf8 (std::string_view text)
{
    std::string shown;
    for (std::size_t i = 0; i < text.size();)
    {
        const auto start = i;
        if (nextCodePoint (text, i) < 0)
        {
            shown += '?';
            // Steps past only the lead byte, however far nextCodePoint got, so one bad byte before
            // good text shows as one '?' and the rest is kept.
            i = start + 1;
        }
        else
        {
            shown.append (text.substr (start, i - start));
        }
    }
    return shown;
}

bool settingsCanHold (std::string_view text) noexcept
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto c = nextCodePoint (text, i);
        if (c < 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)
            return false;
    }
    return true;
}

std::string storedPath (std::string_view path)
{
    if (settingsCanHold (path) && path.substr (0, kFileScheme.size()) != kFileScheme)
        return std::string (path);

    constexpr const char* kHex = "0123456789ABCDEF";
    std::string uri (kFileScheme);
    for (const char c : path)
    {
        if (keptAsIs (c))
        {
            uri += c;
            continue;
        }
        // Every other byte, each byte of a multi-byte character included, becomes %XY: a byte 0x01
        // becomes "%01", a space "%20".
        const auto byte = (unsigned char) c;
        uri += '%';
        uri += kHex[byte >> 4];
        uri += kHex[byte & 0x0F];
    }
    return uri;
}

std::string pathFromStored (std::string_view stored)
{
    if (stored.substr (0, kFileScheme.size()) != kFileScheme)
        return std::string (stored);

    std::string path;
    for (std::size_t i = kFileScheme.size(); i < stored.size(); ++i)
    {
        // A '%' without two hex digits after it is kept as a plain character, so a "%2" at the
        // very end stays "%2".
        if (stored[i] == '%' && i + 2 < stored.size() && hexValue (stored[i + 1]) >= 0 && hexValue (stored[i + 2]) >= 0)
        {
            path += (char) (hexValue (stored[i + 1]) * 16 + hexValue (stored[i + 2]));
            i += 2;
        }
        else
        {
            path += stored[i];
        }
    }
    return path;
}
} // namespace quorin
