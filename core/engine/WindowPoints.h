#pragma once

namespace quorin
{

// The window lengths in seconds that CLOCK passes through at 0, 0.25, 0.5,
// 0.75 and 1, longest first. The tone's cut-off is given at the same lengths.
struct WindowPoints
{
    static constexpr int kCount = 5;
    static constexpr double kSeconds[kCount] = { 2.3565, 2.1491, 1.3371, 0.5882, 0.416 };
};

} // namespace quorin
