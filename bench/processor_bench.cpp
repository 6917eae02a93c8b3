// processBlock cost, stereo at 48 kHz: the defaults and the worst case
// (10 repeats, SYNC at the shortest division, SPEED +12), at three block sizes.
// The summary gives each per channel-sample, against the floor and the
// literal engine transcription, and as a multiple of real time.

#include "BenchCommon.h"

#include "ProcessorFixture.h"

#include <string>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kChannels = 2;

void configureWorstCase (QuorinProcessor& p)
{
    quorin::setParam (p, "repeats", 10.0f);
    quorin::setParam (p, "sync", 1.0f);
    quorin::setParam (p, "clock", 1.0f);   // the shortest division: 1/32 at 120 BPM
    quorin::setParam (p, "speed", 12.0f);
}

void processBlocks (benchmark::State& state, bool worstCase)
{
    const int blockSize = (int) state.range (0);
    auto p = quorin::makePrepared (kSampleRate, kChannels, blockSize);
    if (worstCase)
        configureWorstCase (*p);

    juce::AudioBuffer<float> buffer (kChannels, blockSize);
    const auto signal = quorin::makeSignal (blockSize, kSampleRate);
    juce::MidiBuffer midi;
    const auto runOneBlock = [&]
    {
        for (int ch = 0; ch < kChannels; ++ch)
            buffer.copyFrom (ch, 0, signal.data(), blockSize);
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };

    // Let the window glide to its target so the steady state is measured.
    for (int i = 0; i < (int) (3.0 * kSampleRate) / blockSize; ++i)
        runOneBlock();

    for (auto _ : state)
        runOneBlock();

    quorin::countItems (state, kChannels * blockSize);
}

const bool registered = []
{
    for (const auto& [name, worstCase] : { std::pair { "ProcessBlock/defaults", false }, std::pair { "ProcessBlock/worst_case", true } })
    {
        for (const int blockSize : { 32, 256, 1024 })
        {
            const auto benchmarkName = std::string (name) + "/" + std::to_string (blockSize);
            benchmark::RegisterBenchmark (benchmarkName.c_str(), processBlocks, worstCase)->Arg (blockSize);
            quorin::comparisons().push_back ({ benchmarkName + ", stereo 48 kHz, per channel-sample", benchmarkName + "/" + std::to_string (blockSize),
                                               "Floor/StereoChannelSample", "Oracle/repeats10_window0.04s_speed2",
                                               worstCase ? 4.0 : 0.0, 0.0, "Floor/EngineCall",
                                               kChannels * kSampleRate, worstCase ? 100.0 : 0.0 });
        }
    }
    return true;
}();
} // namespace
