#pragma once

#include <cstddef>
#include <cstdint>

namespace quorin::midi
{
// One MIDI message as the inputs deliver it, with the time it arrived, so the
// real-time side can hand it on by value without allocating. Longer messages
// (system exclusive) are of no use here and are not kept.
struct Event
{
    double seconds = 0.0;          // on one steady clock, for the MIDI clock's tempo
    std::uint8_t bytes[3] {};
    std::uint8_t size = 0;
};

enum class Kind : std::uint8_t
{
    other,
    controlChange,
    noteOn,        // a note on with a velocity above 0
    noteOff,       // a note off, or a note on with velocity 0 as running status sends it
    programChange,
    clock,         // the 24-per-quarter-note timing clock
};

// What an event says, its channel 1 to 16 (0 for system messages), its
// controller, note or program number and its value or velocity.
struct Message
{
    Kind kind = Kind::other;
    int channel = 0;
    int number = 0;
    int value = 0;
};

constexpr Message decode (const Event& event) noexcept
{
    if (event.size == 0)
        return {};

    const int status = event.bytes[0];
    if (status == 0xf8)
        return { Kind::clock, 0, 0, 0 };
    if (status < 0x80 || status >= 0xf0)
        return {};

    const int channel = (status & 0x0f) + 1;
    const int data1 = event.size > 1 ? (event.bytes[1] & 0x7f) : 0;
    const int data2 = event.size > 2 ? (event.bytes[2] & 0x7f) : 0;

    switch (status & 0xf0)
    {
        case 0xb0: return event.size >= 3 ? Message { Kind::controlChange, channel, data1, data2 } : Message {};
        case 0x90:
            if (event.size < 3)
                return {};
            return { data2 > 0 ? Kind::noteOn : Kind::noteOff, channel, data1, data2 };
        case 0x80: return event.size >= 3 ? Message { Kind::noteOff, channel, data1, data2 } : Message {};
        case 0xc0: return event.size >= 2 ? Message { Kind::programChange, channel, data1, 0 } : Message {};
        default: return {};
    }
}

// An event from raw bytes, as a MIDI driver hands them over; only the first
// three are kept.
inline Event makeEvent (double seconds, const std::uint8_t* data, std::size_t size) noexcept
{
    Event event;
    event.seconds = seconds;
    event.size = (std::uint8_t) (size < 3 ? size : 3);
    for (std::size_t i = 0; i < event.size; ++i)
        event.bytes[i] = data[i];
    return event;
}

inline Event makeEvent (double seconds, std::uint8_t status, std::uint8_t data1 = 0, std::uint8_t data2 = 0, std::size_t size = 3) noexcept
{
    const std::uint8_t data[3] { status, data1, data2 };
    return makeEvent (seconds, data, size);
}
} // namespace quorin::midi
