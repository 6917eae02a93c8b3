#pragma once

#include "midi/MidiMessage.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quorin::midi
{
// A fixed ring of events from one real-time writer (the MIDI input's thread)
// to one reader (the thread that applies them). Neither side allocates or
// locks; when a flood fills the ring the newest events are dropped and
// counted, so memory stays the same however much MIDI arrives.
template <std::size_t Capacity>
class EventQueue
{
    static_assert ((Capacity & (Capacity - 1)) == 0, "a power of two");

public:
    bool push (const Event& event) noexcept
    {
        const auto write = writePosition.load (std::memory_order_relaxed);
        if (write - readPosition.load (std::memory_order_acquire) >= Capacity)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return false;
        }
        slots[write & (Capacity - 1)] = event;
        writePosition.store (write + 1, std::memory_order_release);
        return true;
    }

    bool pop (Event& event) noexcept
    {
        const auto read = readPosition.load (std::memory_order_relaxed);
        if (read == writePosition.load (std::memory_order_acquire))
            return false;
        event = slots[read & (Capacity - 1)];
        readPosition.store (read + 1, std::memory_order_release);
        return true;
    }

    // Events dropped since the last call, for a line saying so.
    std::uint64_t takeDropped() noexcept { return dropped.exchange (0, std::memory_order_relaxed); }

    static constexpr std::size_t capacity() noexcept { return Capacity; }

private:
    std::array<Event, Capacity> slots {};
    std::atomic<std::uint64_t> writePosition { 0 }, readPosition { 0 };
    std::atomic<std::uint64_t> dropped { 0 };
};
} // namespace quorin::midi
