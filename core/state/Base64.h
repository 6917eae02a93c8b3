#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorin
{
// Decodes the framework's own base64 form of a memory block ("<byte count>.<characters>",
// as MemoryBlock::toBase64Encoding writes it; the app keeps its state in the
// settings file this way). Bounded and strict, unlike the framework's decoder,
// which allocates whatever count the text claims: the count must be plain
// digits and at most maxBytes, and the characters must be exactly those the
// count needs, all from the framework's alphabet. Empty when the text is
// anything else.
std::optional<std::string> decodeFrameworkBase64 (std::string_view text, std::size_t maxBytes);
} // namespace quorin
