#pragma once

#include <cmath>
#include <cstdint>

namespace quorin
{

// Slot arithmetic shared by the recorder and the taps. A window is
// kWindowSlots slots whatever its length in seconds; the ring holds
// kRingWindows of them, so no read ever reaches a slot being overwritten.
struct Slots
{
    static constexpr int kWindowSlots = 7520;
    static constexpr int kRingWindows = 16;
    static constexpr int kBufferSlots = kRingWindows * kWindowSlots;

    // Below this magnitude every whole number of slots is a double exactly,
    // and so is the distance between two positions less than a window apart.
    static constexpr double kExactLimit = 4503599627370496.0;   // 2^52

    // Exact floor for values well inside the 64-bit range, without a library call.
    static std::int64_t floorToSlot (double position) noexcept
    {
        const auto t = static_cast<std::int64_t> (position);
        if (position >= 0.0)   // the usual case, where truncation is the floor
            return t;
        return t - (position < double (t) ? 1 : 0);
    }

    // The ring index of a slot; slots before 0 count back from the ring's end.
    static int ringIndex (std::int64_t slot) noexcept
    {
        const auto index = static_cast<int> (slot % kBufferSlots);
        return index < 0 ? index + kBufferSlots : index;
    }

    // An index moved by less than a ring either way, folded back into the ring.
    static int wrapIndex (int index) noexcept
    {
        return index < 0 ? index + kBufferSlots : index >= kBufferSlots ? index - kBufferSlots : index;
    }

    // std::fmod (x, kWindowSlots) to the last bit (a zero may come out as +0
    // where fmod gives -0), without the library's long division. For
    // |x| < 2^52 both x and any whole multiple of the window up to x are
    // multiples of x's last bit, so x - m * kWindowSlots is exact once m is right.
    static double windowRemainder (double x) noexcept
    {
        if (x >= 0.0 && x < kFewWindows)
            return fewWindowsRemainder (x);
        if (x < 0.0 && x > -kWindowSlots)
            return x;
        if (! (std::fabs (x) < kExactLimit))
            return std::fmod (x, double (kWindowSlots));

        // The estimated quotient may be one off near a multiple of the window;
        // r is exact either way, and so is the one correction by a window.
        const double r = x - double (static_cast<std::int64_t> (x * kInverseWindow)) * kWindowSlots;
        if (x >= 0.0)
            return r < 0.0 ? r + kWindowSlots : r >= kWindowSlots ? r - kWindowSlots : r;
        return r > 0.0 ? r - kWindowSlots : r <= -kWindowSlots ? r + kWindowSlots : r;
    }

    // A lag behind the write position: the window remainder, never negative.
    static double windowLag (double x) noexcept
    {
        if (x >= 0.0 && x < kFewWindows)
            return fewWindowsRemainder (x);
        const double lag = windowRemainder (x);
        return lag < 0.0 ? lag + kWindowSlots : lag;
    }

private:
    // Lags lie within a few windows: subtracting whole windows one at a time
    // is cheapest there, and exact.
    static double fewWindowsRemainder (double x) noexcept
    {
        while (x >= kWindowSlots)
            x -= kWindowSlots;
        return x;
    }

    static constexpr double kFewWindows = 4.0 * kWindowSlots;
    static constexpr double kInverseWindow = 1.0 / kWindowSlots;   // only to estimate a quotient
};

} // namespace quorin
