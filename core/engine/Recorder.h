#pragma once

#include "engine/Slots.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace quorin
{

struct ReverseEngineProbe;

// The sampler's memory: soft-saturates and quantises each input sample and
// stores it into every slot of the ring its position passes. The position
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
        writePos = 0.0;
        recordedPos = kNowhere;
        windowStart = {};
        std::fill (std::begin (ring), std::end (ring), 0.0f);
    }

    // Moves the position on by `slots` and records the input into the slots
    // it passed; returns the new position.
    double advance (float input, double slots) noexcept
    {
        const double oldPos = writePos;
        const double newPos = oldPos + slots;
        writePos = newPos;
        record (input, oldPos, newPos);
        return newPos;
    }

    double position() const noexcept { return writePos; }

    // Where the position stands in its window, 0 to 1.
    double phase() noexcept { return positionInWindow() / Slots::kWindowSlots; }

    // Valid after phase(): the start of the window the position is in.
    const WindowStart& currentWindowStart() const noexcept { return windowStart; }

    float slot (int index) const noexcept { return ring[index]; }

    // tanh (kDrive x) / kDrive, then rounded to the nearest of kSteps steps
    // per unit, halves upwards. A non-finite sample (a faulty device or
    // upstream plug-in) is recorded as silence: in the ring it would reach
    // filters that prepare never clears and break the effect for good.
    static float quantise (float input) noexcept
    {
        if (! std::isfinite (input))
            input = 0.0f;
        const auto saturated = static_cast<float> (std::tanh (kDrive * input) / kDrive);
        return static_cast<float> (Slots::floorToSlot (kSteps * saturated + kHalfStep)) * kStep;
    }

private:
    friend struct ReverseEngineProbe;

    static constexpr double kDrive = 1.3;
    static constexpr float kSteps = 512.0f;
    static constexpr float kStep = 0.001953125f;   // 1 / kSteps, exactly
    static constexpr float kHalfStep = 0.5f;       // rounds halves upwards
    static constexpr double kNowhere = -1.0;       // positions are never negative

    // Stores the quantised input into every slot the position passed. Past a
    // whole ring's worth only the last kBufferSlots slots survive, so only
    // those are written. The slot under the old position is usually the one
    // the previous call ended on, so its floor and ring index are reused.
    void record (float input, double oldPos, double newPos) noexcept
    {
        const bool continuing = oldPos == recordedPos;
        const std::int64_t previous = continuing ? recordedSlot : Slots::floorToSlot (oldPos);
        const std::int64_t last = Slots::floorToSlot (newPos);
        const std::int64_t passed = last - previous;
        int index = continuing ? recordedIndex : Slots::ringIndex (previous);   // of the slot under oldPos
        if (passed > 0)
        {
            const float q = quantise (input);
            const int count = passed < Slots::kBufferSlots ? static_cast<int> (passed) : Slots::kBufferSlots;
            if (passed >= Slots::kBufferSlots)
                index = Slots::ringIndex (last - Slots::kBufferSlots);
            for (int i = 0; i < count; ++i)
            {
                index = index + 1 < Slots::kBufferSlots ? index + 1 : 0;
                ring[index] = q;
            }
        }
        recordedPos = newPos;
        recordedSlot = last;
        recordedIndex = index;
    }

    // fmod (writePos, kWindowSlots), kept cheap by remembering where the
    // current window starts: writePos - its start is exact while the start is
    // the whole multiple of the window just below writePos.
    double positionInWindow() noexcept
    {
        const double r = writePos - windowStart.position;
        if (r >= 0.0 && r < Slots::kWindowSlots)
            return r;
        const double exact = Slots::windowRemainder (writePos);
        windowStart.position = writePos - exact;
        windowStart.index = Slots::ringIndex (Slots::floorToSlot (windowStart.position));
        return exact;
    }

    double writePos = 0.0;
    double recordedPos = kNowhere;    // where the last call left the recorder
    std::int64_t recordedSlot = 0;    // the slot under it
    int recordedIndex = 0;            // that slot's ring index
    WindowStart windowStart;
    float ring[Slots::kBufferSlots] = {};
};

} // namespace quorin
