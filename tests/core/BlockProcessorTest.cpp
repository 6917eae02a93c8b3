// The block path on its own: what a rate or a control that is not a number
// does to it. Its agreement with the processor is checked with the processor.

#include "BlockProcessor.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using quorin::BlockControls;
using quorin::BlockProcessor;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kGoodRate = 48000.0;
constexpr BlockControls kDefaults { 0.5f, 0.5f, 0.0f, 0.87f, 1.0f, 0.0f, 0.0f };

struct Stereo
{
    explicit Stereo (int samples) : left ((size_t) samples), right ((size_t) samples) {}

    // Runs one block of the test signal; true when every output sample is finite.
    bool run (BlockProcessor& block, quorin::TestSignal& signal, const BlockControls& controls, double rate)
    {
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = signal.next();
        float* channels[] { left.data(), right.data() };
        block.process (channels, 2, (int) left.size(), controls, 120.0, rate);
        for (size_t i = 0; i < left.size(); ++i)
            if (! std::isfinite (left[i]) || ! std::isfinite (right[i]))
                return false;
        return true;
    }

    std::vector<float> left, right;
};
} // namespace

// A rate that is not a positive finite number, or controls that are not
// numbers, for a while; then good ones. The output must be finite again, and
// no smoother may stay broken.
TEST (BlockProcessor, ComesBackFromAnUnusableRateOrControls)
{
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    const struct Case {
        const char* name;
        double prepareRate, blockRate;
        BlockControls controls;
        bool finiteWhileBad;
    } cases[] = {
        { "NaN rate", kNaN, kNaN, kDefaults, true },
        { "infinite rate", std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), kDefaults, true },
        { "negative rate", -kGoodRate, -kGoodRate, kDefaults, true },
        { "rate 0", 0.0, 0.0, kDefaults, true },
        { "controls NaN", kGoodRate, kGoodRate, { nanf, nanf, nanf, nanf, nanf, nanf, nanf }, false },
        { "speed and volume NaN", kGoodRate, kGoodRate, { 0.5f, 0.5f, nanf, nanf, 3.0f, 0.0f, 0.0f }, false },
    };

    for (const auto& c : cases)
    {
        for (const bool preparedBefore : { false, true })
        {
            auto block = std::make_unique<BlockProcessor>();
            quorin::TestSignal signal (kGoodRate);
            Stereo audio (512);
            if (preparedBefore)
            {
                block->prepare (kGoodRate, kDefaults.clock, kDefaults.mix);
                audio.run (*block, signal, kDefaults, kGoodRate);
            }

            block->prepare (c.prepareRate, c.controls.clock, c.controls.mix);
            bool finiteWhileBad = true;
            for (int i = 0; i < 8; ++i)
                finiteWhileBad = audio.run (*block, signal, c.controls, c.blockRate) && finiteWhileBad;
            if (c.finiteWhileBad)
            {
                EXPECT_TRUE (finiteWhileBad) << c.name;
            }

            block->prepare (kGoodRate, kDefaults.clock, kDefaults.mix);
            bool finiteAfter = true;
            double loudest = 0.0;
            for (int i = 0; i < 200; ++i)   // a little over 2 s
            {
                finiteAfter = audio.run (*block, signal, kDefaults, kGoodRate) && finiteAfter;
                for (float v : audio.left)
                    loudest = std::max (loudest, (double) std::fabs (v));
            }
            EXPECT_TRUE (finiteAfter) << c.name << (preparedBefore ? ", prepared before" : "");
            EXPECT_GT (loudest, 0.05) << c.name << (preparedBefore ? ", prepared before" : "") << ": the output went quiet";
        }
    }
}
