#pragma once

#include "engine/Slots.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quorin
{

// The recorder's input stage: tanh (kDrive x) / kDrive, taken to float and
// rounded to the nearest of kSteps steps per unit, halves upwards. Inputs of
// any size land on one of kLevels values, -394/512 to 394/512.
//
// The formula's tanh is the dearest part of a recording call, and its result
// is thrown away but for the step. So the quantiser also keeps, for each step,
// the smallest input that reaches it, found once with the formula itself;
// a lookup then gives exactly the formula's step. That holds wherever the
// formula never falls as the input rises, which is checked around every
// boundary when the table is built: if the check fails (a math library whose
// tanh wobbles there), every call uses the formula.
class Quantiser
{
public:
    static constexpr double kDrive = 1.3;
    static constexpr float kSteps = 512.0f;
    static constexpr int kTopStep = 394;   // the step the formula reaches for inputs beyond about 2.97

    // The formula, step for step. A non-finite sample (a faulty device or
    // upstream plug-in) is recorded as silence: in the ring it would reach
    // filters that prepare never clears and break the effect for good.
    static float byFormula (float input) noexcept
    {
        if (! std::isfinite (input))
            input = 0.0f;
        return stepValue (stepByFormula (input));
    }

    // The same value through the table.
    float operator() (float input) const noexcept
    {
        if (! exact)
            return byFormula (input);
        if (! std::isfinite (input))
            input = 0.0f;

        // A first guess from the input's cell, then up to two boundaries either
        // way: each cell holds at most one, and the cell may be one off.
        const float cellPosition = std::min (std::max ((input - kGridStart) * kCellsPerUnit, 0.0f), float (kCells - 1));
        int passed = boundariesBelowCell[static_cast<int> (cellPosition)];
        passed += input >= boundaries[passed + 1] ? 1 : 0;
        passed += input >= boundaries[passed + 1] ? 1 : 0;
        passed -= input < boundaries[passed] ? 1 : 0;
        passed -= input < boundaries[passed] ? 1 : 0;
        return stepValue (passed - kTopStep);
    }

    // Built once, on first use; the engine's constructor asks for it, so the
    // audio thread never builds it.
    static const Quantiser& shared()
    {
        static const Quantiser quantiser;
        return quantiser;
    }

    bool usesTable() const noexcept { return exact; }

private:
    static constexpr float kStep = 0.001953125f;   // 1 / kSteps, exactly
    static constexpr float kHalfStep = 0.5f;       // rounds halves upwards
    static constexpr int kBoundaries = 2 * kTopStep;   // where steps -393 to 394 begin
    // The boundaries lie within about +-2.97; a cell is narrower than the
    // closest two (about 1/512 apart, near 0).
    static constexpr float kGridStart = -3.0f;
    static constexpr float kCellsPerUnit = 1024.0f;
    static constexpr int kCells = 6 * 1024;
    static constexpr float kSearchLimit = 4.0f;
    static constexpr int kCheckedNeighbours = 64;   // inputs checked on either side of each boundary

    static int stepByFormula (float input) noexcept
    {
        const auto saturated = static_cast<float> (std::tanh (kDrive * input) / kDrive);
        return static_cast<int> (Slots::floorToSlot (kSteps * saturated + kHalfStep));
    }

    static float stepValue (int step) noexcept
    {
        return static_cast<float> (step) * kStep;
    }

    // Floats in rising order as unsigned integers in rising order, and back.
    static std::uint32_t orderOf (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    }

    static float floatOf (std::uint32_t order) noexcept
    {
        const std::uint32_t bits = (order & 0x80000000u) != 0 ? order & 0x7fffffffu : ~order;
        float x;
        std::memcpy (&x, &bits, sizeof x);
        return x;
    }

    Quantiser()
    {
        boundaries[0] = -std::numeric_limits<float>::infinity();
        boundaries[kBoundaries + 1] = std::numeric_limits<float>::infinity();
        for (int i = 1; i <= kBoundaries; ++i)
            boundaries[i] = smallestInputReaching (i - kTopStep);

        for (int cell = 0; cell < kCells; ++cell)
        {
            const float start = kGridStart + float (cell) / kCellsPerUnit;
            boundariesBelowCell[cell] = static_cast<std::int16_t> (
                std::upper_bound (boundaries + 1, boundaries + kBoundaries + 1, start) - (boundaries + 1));
        }
        exact = tableAgreesWithFormula();
    }

    // Bisection over the floats between -kSearchLimit and kSearchLimit.
    static float smallestInputReaching (int step) noexcept
    {
        std::uint32_t low = orderOf (-kSearchLimit), high = orderOf (kSearchLimit);   // step (low) < step <= step (high)
        while (high - low > 1)
        {
            const std::uint32_t middle = low + (high - low) / 2;
            (stepByFormula (floatOf (middle)) >= step ? high : low) = middle;
        }
        return floatOf (high);
    }

    bool tableAgreesWithFormula()
    {
        exact = true;
        for (int i = 1; i <= kBoundaries; ++i)
        {
            if (! (boundaries[i] > boundaries[i - 1]))
                return false;
            const std::uint32_t centre = orderOf (boundaries[i]);
            for (std::uint32_t order = centre - kCheckedNeighbours; order <= centre + kCheckedNeighbours; ++order)
                if ((*this) (floatOf (order)) != byFormula (floatOf (order)))
                    return false;
        }
        for (int cell = 1; cell < kCells; ++cell)
            if (boundariesBelowCell[cell] - boundariesBelowCell[cell - 1] > 1)
                return false;
        return (*this) (-kSearchLimit) == stepValue (-kTopStep) && (*this) (kSearchLimit) == stepValue (kTopStep);
    }

    float boundaries[kBoundaries + 2] {};         // with -inf and +inf at the ends
    std::int16_t boundariesBelowCell[kCells] {};
    bool exact = false;
};

} // namespace quorin
