// Cost of one engine call against the floor (the math calls it cannot avoid)
// and against the literal transcription in the testing library. Ends with the
// ratios and whether the targets hold.

#include "BenchCommon.h"
#include "engine/ReverseEngine.h"
#include "ReverseEngineOracle.h"
#include "TestSignals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using quorin::kBlock;

constexpr double kRate = 48000.0;
constexpr double kWorstSpeed = 2.0;   // 2^(12/12): SPEED at +12 semitones

const std::vector<float>& inputBlock()
{
    static const std::vector<float> block = []
    {
        quorin::TestSignal signal (kRate);
        std::vector<float> samples ((size_t) kBlock);
        for (auto& s : samples)
            s = signal.next();
        return samples;
    }();
    return block;
}

template <typename Engine>
void engineCalls (benchmark::State& state, double seconds, int repeats)
{
    const juce::ScopedNoDenormals noDenormals;   // as inside the processor's block
    const auto& input = inputBlock();
    auto engine = std::make_unique<Engine>();
    engine->prepare (kRate);

    // A second of audio first, so every tap has faded in and reads recorded material.
    for (int n = 0; n < int (kRate); ++n)
        engine->process (input[(size_t) (n % kBlock)], seconds, kWorstSpeed, repeats);

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float x : input)
            sum += engine->process (x, seconds, kWorstSpeed, repeats);
        benchmark::DoNotOptimize (sum);
    }
    quorin::countItems (state, kBlock);
}

// Runs the floor's maths for every sample of a block; itemsPerSample says how
// many items (engine calls, channel-samples) one sample's maths stands for.
template <typename Floor>
void measureFloor (benchmark::State& state, Floor floorOf, int itemsPerSample)
{
    const auto& a = quorin::floorArguments();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int i = 0; i < kBlock; ++i)
            sum += floorOf (a, i);
        benchmark::DoNotOptimize (sum);
    }
    quorin::countItems (state, itemsPerSample * kBlock);
}

void floorEngineCall (benchmark::State& state)
{
    measureFloor (state, quorin::engineCallFloor, 1);
}

void floorProcessorSample (benchmark::State& state)
{
    measureFloor (state, quorin::processorSampleFloor, 1);
}

// One processor sample and two engine calls per stereo sample, per channel-sample.
void floorStereoChannelSample (benchmark::State& state)
{
    measureFloor (state, [] (const quorin::FloorArguments& a, int i)
    {
        return quorin::processorSampleFloor (a, i) + quorin::engineCallFloor (a, i)
               + quorin::engineCallFloor (a, (i + kBlock / 2) % kBlock);
    }, 2);
}

// A mono track's sample: one processor sample and one engine call.
void floorMonoSample (benchmark::State& state)
{
    measureFloor (state, [] (const quorin::FloorArguments& a, int i)
    {
        return quorin::processorSampleFloor (a, i) + quorin::engineCallFloor (a, i);
    }, 1);
}

struct Setting
{
    const char* name;
    double seconds;
    int repeats;
    double maxTimesFloor;
    double minTimesFasterThanOracle;
};

// One repeat costs little beyond the floor; ten repeats are measured against
// the transcription. Both at the synced minimum window, where the recorder
// writes several slots a call and the cut-off sits at its cap, and at the
// middle of the free range, where the cut-off follows the drift on every call.
constexpr Setting kSettings[] = {
    { "repeats1_window1.3371s_speed2", 1.3371, 1, 1.6, 0.0 },
    { "repeats1_window0.04s_speed2", 0.04, 1, 1.6, 0.0 },
    { "repeats10_window1.3371s_speed2", 1.3371, 10, 0.0, 8.0 },
    { "repeats10_window0.04s_speed2", 0.04, 10, 0.0, 8.0 },
};

const bool registered = []
{
    benchmark::RegisterBenchmark ("Floor/EngineCall", floorEngineCall);
    benchmark::RegisterBenchmark ("Floor/ProcessorSample", floorProcessorSample);
    benchmark::RegisterBenchmark ("Floor/StereoChannelSample", floorStereoChannelSample);
    benchmark::RegisterBenchmark ("Floor/MonoSample", floorMonoSample);

    for (const auto& s : kSettings)
    {
        const std::string engine = std::string ("Engine/") + s.name;
        const std::string oracle = std::string ("Oracle/") + s.name;
        benchmark::RegisterBenchmark (engine.c_str(), engineCalls<quorin::ReverseEngine>, s.seconds, s.repeats);
        benchmark::RegisterBenchmark (oracle.c_str(), engineCalls<quorin::ReverseEngineOracle>, s.seconds, s.repeats);
        // The floor per channel-sample: one tanh and one tan per engine call plus
        // a stereo sample's share of the processor's exp, sin and cos.
        quorin::comparisons().push_back ({ engine + ", per call (channel-sample)", engine, "Floor/StereoChannelSample", oracle,
                                           s.maxTimesFloor, s.minTimesFasterThanOracle, "Floor/EngineCall" });
    }
    return true;
}();

} // namespace
