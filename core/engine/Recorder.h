#pragma once

#include "engine/Quantiser.h"
#include "engine/Slots.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorin
{

struct ReverseEngineProbe;

// The sampler's memory: a ring of slots for each channel and one write
// position that moves on with the clock. Each quantised input sample goes
// into every slot the position passes. The position is never wrapped; it is
// reduced only to index the ring and to find the phase inside the current
// window. The position does not depend on the input, so one recorder can
// serve the rings of several channels that run on the same clock.
class Recorder
{
public:
    // One channel's recording, slot by slot.
    using Ring = std::array<float, Slots::kBufferSlots>;

    // The whole multiple of the window at or just below the write position,
    // and its slot in the ring.
    struct WindowStart
    {
        double position = 0.0;
        int index = 0;
    };

    // The slots one step of the position passed: `count` slots, from the one
    // after ring index `after` on.
    struct Passed
    {
        int after = 0;
        int count = 0;
    };

    // Puts the position back at 0, so a window starts now.
    void restart() noexcept
    {
        moveTo (0.0);
    }

    static void clear (Ring& ring) noexcept
    {
        ring.fill (0.0f);
    }

    // Puts the position elsewhere without recording anything.
    void moveTo (double position) noexcept
    {
        writePos = position;
        lastSlot = Slots::floorToSlot (position);
        lastIndex = Slots::ringIndex (lastSlot);
        const double inWindow = Slots::windowRemainder (position);
        windowStart.position = position - inWindow;
        windowStart.index = Slots::ringIndex (Slots::floorToSlot (windowStart.position));
    }

    // Moves the position on by `slots` and returns the slots it passed, for
    // record(). Past a whole ring's worth only the last kBufferSlots slots
    // would survive, so only those count.
    Passed advance (double slots) noexcept
    {
        writePos += slots;
        const std::int64_t slot = Slots::floorToSlot (writePos);
        const std::int64_t passed = slot - lastSlot;
        if (passed <= 0)
            return { lastIndex, 0 };

        const Passed result { passed >= Slots::kBufferSlots ? Slots::ringIndex (slot) : lastIndex,
                              passed < Slots::kBufferSlots ? static_cast<int> (passed) : Slots::kBufferSlots };
        lastSlot = slot;
        lastIndex = Slots::wrapIndex (result.after + result.count);
        return result;
    }

    // Stores each channel's quantised input into every slot a step passed.
    template <std::size_t channels>
    void record (const Passed& passed, const std::array<Ring*, channels>& rings, const std::array<float, channels>& inputs) const noexcept
    {
        if (passed.count == 0)
            return;
        std::array<float, channels> q;
        for (std::size_t c = 0; c < channels; ++c)
            q[c] = (*quantiser) (inputs[c]);
        int index = passed.after;
        for (int i = 0; i < passed.count; ++i)
        {
            index = index + 1 < Slots::kBufferSlots ? index + 1 : 0;
            for (std::size_t c = 0; c < channels; ++c)
                (*rings[c])[(std::size_t) index] = q[c];
        }
    }

    double position() const noexcept { return writePos; }

    // Where a position at or after the write position stands in its window,
    // 0 to 1: fmod (position, kWindowSlots) / kWindowSlots, kept cheap by
    // remembering where the current window starts. position - that start is
    // exact while the start is the whole multiple of the window just below it.
    double phaseAt (double position) noexcept
    {
        double r = position - windowStart.position;
        if (! (r >= 0.0 && r < Slots::kWindowSlots))
        {
            r = Slots::windowRemainder (position);
            windowStart.position = position - r;
            windowStart.index = Slots::ringIndex (Slots::floorToSlot (windowStart.position));
        }
        return r / Slots::kWindowSlots;
    }

    // The start of the window of the position phaseAt() was last asked about.
    const WindowStart& currentWindowStart() const noexcept { return windowStart; }

private:
    friend struct ReverseEngineProbe;

    double writePos = 0.0;
    std::int64_t lastSlot = 0;   // the slot under writePos
    int lastIndex = 0;           // its ring index
    WindowStart windowStart;     // at most writePos, less than a window below it
    const Quantiser* quantiser = &Quantiser::shared();
};

} // namespace quorin
