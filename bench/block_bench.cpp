// The core's block path (quorin::BlockProcessor::process) against the floor:
// 512-sample blocks, controls held still and settled, MIX 100 %, SPEED +7, a
// sine-plus-noise input, at 1 and 10 repeats and CLOCK 0, 0.5 and 1. In
// stereo, per channel-sample against Floor/StereoChannelSample; in mono (a
// vocal or a guitar track: one channel, so one engine and no work shared
// between two), per sample against Floor/MonoSample. Run it together with
// the floors (engine_bench.cpp) so the summary can put them in relation:
//   quorin_bench --benchmark_filter='Floor/|BlockPath/' --benchmark_repetitions=9

#include "BenchCommon.h"

#include "BlockProcessor.h"
#include "ProcessorFixture.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kMaxChannels = 2;
constexpr int kInputBlocks = 96;             // about a second of input, played round
constexpr double kSettleSeconds = 8.0;       // the speed glides for about 40 time constants of 0.13 s
constexpr float kDefaultVolume = 0.87f;

// Each channel its own material, so the two engines record different things.
struct BlockInput
{
    std::vector<float> channel[kMaxChannels];

    BlockInput()
    {
        for (int ch = 0; ch < kMaxChannels; ++ch)
            channel[ch] = quorin::makeSignal (kInputBlocks * kBlockSize, kSampleRate, (unsigned) ch + 1);
    }
};

const BlockInput& blockInput()
{
    static const BlockInput input;
    return input;
}

void blockPath (benchmark::State& state, int numChannels, float clock, int repeats)
{
    const juce::ScopedNoDenormals noDenormals;   // as the processor's block has it
    const auto& input = blockInput();
    const quorin::BlockControls controls { 1.0f, clock, 7.0f, kDefaultVolume, float (repeats), 0.0f, 0.0f };

    auto block = std::make_unique<quorin::BlockProcessor>();
    block->prepare (kSampleRate, controls.clock, controls.mix);

    std::vector<float> buffers[kMaxChannels] = { std::vector<float> (kBlockSize), std::vector<float> (kBlockSize) };
    float* channels[kMaxChannels] = { buffers[0].data(), buffers[1].data() };
    int next = 0;
    const auto runOneBlock = [&]
    {
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy_n (input.channel[ch].data() + next * kBlockSize, kBlockSize, channels[ch]);
        next = (next + 1) % kInputBlocks;
        block->process (channels, numChannels, kBlockSize, controls, 120.0, kSampleRate);
        for (int ch = 0; ch < numChannels; ++ch)
            benchmark::DoNotOptimize (channels[ch][0]);
    };

    // Every smoother settles and every tap fades in, so the steady state is measured.
    for (int i = 0; i < int (kSettleSeconds * kSampleRate) / kBlockSize; ++i)
        runOneBlock();

    for (auto _ : state)
        runOneBlock();
    quorin::countItems (state, numChannels * kBlockSize);
}

struct Layout
{
    const char* prefix;    // of the benchmarks' names
    int channels;
    const char* per;       // what one item is
    const char* floor;     // the floor of one item
};

struct Target
{
    int repeats;
    double maxTimesFloor;
};

const bool registered = []
{
    for (const Layout layout : { Layout { "BlockPath/", 2, "stereo 48 kHz, per channel-sample", "Floor/StereoChannelSample" },
                                 Layout { "BlockPath/mono_", 1, "mono 48 kHz, per sample", "Floor/MonoSample" } })
    {
        for (const Target target : { Target { 1, 1.6 }, Target { 10, 2.5 } })
        {
            for (const float clock : { 0.0f, 0.5f, 1.0f })
            {
                char name[64];
                std::snprintf (name, sizeof name, "%srepeats%d_clock%.1f", layout.prefix, target.repeats, (double) clock);
                benchmark::RegisterBenchmark (name, blockPath, layout.channels, clock, target.repeats);
                quorin::comparisons().push_back ({ std::string (name) + ", " + layout.per, name,
                                                   layout.floor, "", target.maxTimesFloor, 0.0, "Floor/EngineCall" });
            }
        }
    }
    return true;
}();
} // namespace
