#pragma once

#include "engine/Quantiser.h"
#include "engine/Slots.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace quorin
{

struct ReverseEngineProbe;

// The sampler's memory: stores each quantised input sample into every slot
// of the ring its position passes. The position
// is never wrapped; it is reduced only to index the ring and to find the
// phase inside the current window.
class Recorder
{
public:
    // The whole multiple of the window at or just below the write position,
    // and its slot in the ring.
    struct WindowStart
    {
        double position = 0.0;
        int index = 0;
    };

    // Empties the ring and puts the position back at 0, so a window starts now.
    void restart() noexcept
    {
        std::fill (std::begin (ring), std::end (ring), 0.0f);
        moveTo (0.0);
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

    // Moves the position on by `slots` and records the input into every slot
    // it passes. Past a whole ring's worth only the last kBufferSlots slots
    // would survive, so only those are written.
    void advance (float input, double slots) noexcept
    {
        writePos += slots;
        const std::int64_t slot = Slots::floorToSlot (writePos);
        const std::int64_t passed = slot - lastSlot;
        if (passed > 0)
        {
            const float q = quantiser (input);
            int index = lastIndex;
            if (passed >= Slots::kBufferSlots)
                index = Slots::ringIndex (slot);
            const int count = passed < Slots::kBufferSlots ? static_cast<int> (passed) : Slots::kBufferSlots;
            for (int i = 0; i < count; ++i)
            {
                index = index + 1 < Slots::kBufferSlots ? index + 1 : 0;
                ring[index] = q;
            }
            lastSlot = slot;
            lastIndex = index;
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

    float slot (int index) const noexcept { return ring[index]; }

private:
    friend struct ReverseEngineProbe;


    double writePos = 0.0;
    std::int64_t lastSlot = 0;   // the slot under writePos
    int lastIndex = 0;           // its ring index
    WindowStart windowStart;     // at most writePos, less than a window below it
    const Quantiser& quantiser = Quantiser::shared();
    float ring[Slots::kBufferSlots] = {};
};

} // namespace quorin
