#pragma once

// The two sizes of a WAV (RIFF WAVE) header, which a stream cannot know when
// it starts: the RIFF chunk's, at byte 4, and the data chunk's, found by
// walking the chunks before it. Streams on a pipe send them as unknown
// (kUnknownWavSize); a stream kept whole has them set to what arrived.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace quorin
{
inline constexpr std::size_t kRiffSizeOffset = 4;
inline constexpr std::uint32_t kUnknownWavSize = 0xFFFFFFFFu;   // "to the end of the stream", as sox and ffmpeg read it

inline std::uint32_t readLittleEndian32 (const unsigned char* bytes)
{
    return (std::uint32_t) bytes[0] | (std::uint32_t) bytes[1] << 8 | (std::uint32_t) bytes[2] << 16 | (std::uint32_t) bytes[3] << 24;
}

inline void writeLittleEndian32 (unsigned char* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = (unsigned char) (value >> (8 * i));
}

// Where the data chunk's size is in the first `size` bytes of a file, or
// nothing when they are not a WAV header that reaches it.
inline std::optional<std::size_t> wavDataSizeOffset (const unsigned char* bytes, std::size_t size)
{
    if (size < 12 || std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        return std::nullopt;
    for (std::size_t chunk = 12; chunk + 8 <= size;)
    {
        if (std::memcmp (bytes + chunk, "data", 4) == 0)
            return chunk + 4;
        const std::size_t declared = readLittleEndian32 (bytes + chunk + 4);
        chunk += 8 + declared + (declared & 1);
    }
    return std::nullopt;
}
} // namespace quorin
