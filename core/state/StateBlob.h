#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorin
{
// The framework's binary wrapping of a state's XML (copyXmlToBinary): a magic
// number, the text's length, the UTF-8 text and a terminating zero, the two
// integers little-endian.
struct StateBlob
{
    static constexpr std::uint32_t kMagic = 0x21324356;
    static constexpr std::size_t kHeaderBytes = 8;

    // The text length a blob at the start of data declares, or nothing when
    // data does not start with a blob header.
    static std::optional<std::uint32_t> declaredTextLength (const void* data, std::size_t size) noexcept
    {
        if (data == nullptr || size < kHeaderBytes)
            return std::nullopt;

        const auto* bytes = static_cast<const unsigned char*> (data);
        if (littleEndian (bytes) != kMagic)
            return std::nullopt;

        return littleEndian (bytes + 4);
    }

private:
    static std::uint32_t littleEndian (const unsigned char* p) noexcept
    {
        return std::uint32_t (p[0]) | std::uint32_t (p[1]) << 8 | std::uint32_t (p[2]) << 16 | std::uint32_t (p[3]) << 24;
    }
};
} // namespace quorin
