// The processor is glue over the core's block path: the same controls, tempo
// and audio through quorin::BlockProcessor give the processor's output bit for
// bit, and the division it publishes.

#include <gtest/gtest.h>

#include "BlockProcessor.h"
#include "ProcessorFixture.h"
#include "FixedPlayHead.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace quorin;

namespace
{
// Parameter sets as plain values, each taking over at a fraction of the run.
struct Step
{
    // Fraction of the run from which this step holds; each block takes the last step whose
    // fraction its start has reached.
    double at;
    // Values in the parameters' own units, with SYNC and BYPASS written as 0 or 1.
    float mix, clock, speed, volume, repeats, sync, bypass;
};

struct SeamCase
{
    const char* name;
    double sampleRate;
    int channels;
    int blockSize;
    std::optional<double> hostBpm;   // empty: no tempo from the host
    std::vector<Step> path;
};

void PrintTo (const SeamCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<Step> kEveryControlMoves {
    { 0.0, 0.5f, 0.5f,   0.0f, 0.87f, 1.0f, 0.0f, 0.0f },
    { 0.3, 0.9f, 0.8f,   7.0f, 0.40f, 4.0f, 0.0f, 0.0f },
    { 0.5, 0.2f, 0.1f, -12.0f, 1.00f, 10.0f, 1.0f, 0.0f },
    { 0.7, 1.0f, 1.0f,  12.0f, 0.01f, 2.0f, 1.0f, 0.0f },
    { 0.8, 0.0f, 0.25f, -3.0f, 0.70f, 3.0f, 0.0f, 0.0f },
};

// BYPASS switches on and off every 0.2 of the run, and volume and SYNC change while it is on, so
// both paths must keep tracking the controls through bypass.
const std::vector<Step> kBypassComesAndGoes {
    { 0.0, 0.7f, 0.3f,  5.0f, 0.9f, 3.0f, 1.0f, 0.0f },
    { 0.2, 0.7f, 0.3f,  5.0f, 0.5f, 3.0f, 1.0f, 1.0f },
    { 0.4, 0.3f, 0.9f, -5.0f, 0.5f, 6.0f, 1.0f, 0.0f },
    { 0.6, 0.3f, 0.9f, -5.0f, 0.0f, 6.0f, 0.0f, 1.0f },
    { 0.8, 1.0f, 0.6f,  0.0f, 1.0f, 1.0f, 0.0f, 0.0f },
};

// Odd block sizes leave short final blocks: 22050 Hz over 1.5 s is 33075 samples, and 17-sample
// blocks end with one of 10.
const SeamCase kCases[] = {
    { "stereo_48k_blocks256", 48000.0, 2, 256, std::nullopt, kEveryControlMoves },
    { "mono_44k_blocks333", 44100.0, 1, 333, std::nullopt, kEveryControlMoves },
    { "stereo_96k_blocks1000_host90bpm", 96000.0, 2, 1000, 90.0, kEveryControlMoves },
    { "stereo_48k_blocks64_bypass", 48000.0, 2, 64, 140.0, kBypassComesAndGoes },
    { "mono_22k_blocks17_bypass", 22050.0, 1, 17, std::nullopt, kBypassComesAndGoes },
};

class BlockProcessorSeam : public ::testing::TestWithParam<SeamCase> {};
} // namespace

TEST_P (BlockProcessorSeam, CoreAndProcessorAgreeBitForBit)
{
    const auto& c = GetParam();
    const int total = (int) (1.5 * c.sampleRate);
    const auto input = makeSignal (total, c.sampleRate, 5);

    auto processor = makePrepared (c.sampleRate, c.channels, c.blockSize);
    FixedPlayHead playHead;
    playHead.bpm = c.hostBpm;
    processor->setPlayHead (&playHead);

    auto core = std::make_unique<BlockProcessor>();
    // The core is prepared with the processor's current CLOCK and MIX, so both start from the same
    // seeds.
    core->prepare (c.sampleRate, rawParam (*processor, "clock"), rawParam (*processor, "mix"));
    // Without a host tempo the core is given 120 BPM, the tempo the processor falls back to.
    const double coreBpm = c.hostBpm.value_or (120.0);

    juce::AudioBuffer<float> viaProcessor (c.channels, c.blockSize), viaCore (c.channels, c.blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += c.blockSize)
    {
        const int n = std::min (c.blockSize, total - start);
        Step step = c.path.front();
        for (const auto& s : c.path)
            if (start >= s.at * total)
                step = s;
        for (const auto& [id, value] : { std::pair { "mix", step.mix }, { "clock", step.clock }, { "speed", step.speed },
                                         { "volume", step.volume }, { "repeats", step.repeats }, { "sync", step.sync },
                                         { "bypass", step.bypass } })
            setParam (*processor, id, value);

        // Both buffers get the same mono input in every channel.
        for (auto* buffer : { &viaProcessor, &viaCore })
        {
            buffer->setSize (c.channels, n, false, false, true);
            for (int ch = 0; ch < c.channels; ++ch)
                buffer->copyFrom (ch, 0, input.data() + start, n);
        }

        processor->processBlock (viaProcessor, midi);
        // The controls are read back from the processor rather than taken from step, so the core
        // gets exactly the stored values.
        const BlockControls controls { rawParam (*processor, "mix"), rawParam (*processor, "clock"), rawParam (*processor, "speed"),
                                       rawParam (*processor, "volume"), rawParam (*processor, "repeats"),
                                       rawParam (*processor, "sync"), rawParam (*processor, "bypass") };
        // The core returns the division it chose for this block, compared below with what the
        // processor published.
        const int division = core->process (viaCore.getArrayOfWritePointers(), c.channels, n, controls, coreBpm, c.sampleRate);

        ASSERT_EQ (processor->syncDivisionIndex.load(), division) << "block at " << start;
        // Exact equality: the processor must add nothing of its own to the core's arithmetic.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int s = 0; s < n; ++s)
                ASSERT_EQ (viaProcessor.getSample (ch, s), viaCore.getSample (ch, s)) << "channel " << ch << ", sample " << start + s;
    }
    // The play head lives on this test's stack, so it is detached before it goes.
    processor->setPlayHead (nullptr);
}

INSTANTIATE_TEST_SUITE_P (LayoutsRatesAndPaths, BlockProcessorSeam, ::testing::ValuesIn (kCases),
                          [] (const auto& test) { return std::string (test.param.name); });
