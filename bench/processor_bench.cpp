// processBlock cost, stereo at 48 kHz: the defaults and the worst case
// (10 repeats, SYNC at the shortest division, SPEED +12), at three block sizes.
// "x_realtime" says how many times faster than real time one core runs it.

#include <benchmark/benchmark.h>

#include "support/ProcessorFixture.h"

namespace
{
constexpr double kSampleRate = 48000.0;

void configureWorstCase (QuorinProcessor& p)
{
    testing_support::setParam (p, "repeats", 10.0f);
    testing_support::setParam (p, "sync", 1.0f);
    testing_support::setParam (p, "clock", 1.0f);   // 1/32 at 120 BPM: 0.0625 s
    testing_support::setParam (p, "speed", 12.0f);
}

void runProcessBlock (benchmark::State& state, bool worstCase)
{
    static juce::ScopedJuceInitialiser_GUI juceRuntime;   // the parameter store needs a message manager
    const int blockSize = (int) state.range (0);
    auto p = testing_support::makePrepared (kSampleRate, 2, blockSize);
    if (worstCase)
        configureWorstCase (*p);

    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto signal = testing_support::makeSignal (blockSize, kSampleRate);
    juce::MidiBuffer midi;

    // Let the window glide to its target so the steady state is measured.
    for (int i = 0; i < (int) (3.0 * kSampleRate) / blockSize; ++i)
    {
        buffer.copyFrom (0, 0, signal.data(), blockSize);
        buffer.copyFrom (1, 0, signal.data(), blockSize);
        p->processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, signal.data(), blockSize);
        buffer.copyFrom (1, 0, signal.data(), blockSize);
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto samples = (double) state.iterations() * blockSize;
    state.SetItemsProcessed ((int64_t) samples);
    state.counters["x_realtime"] = benchmark::Counter (samples / kSampleRate, benchmark::Counter::kIsRate);
    state.counters["s_per_stereo_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ProcessBlockDefaults (benchmark::State& state)  { runProcessBlock (state, false); }
void BM_ProcessBlockWorstCase (benchmark::State& state) { runProcessBlock (state, true); }
} // namespace

BENCHMARK (BM_ProcessBlockDefaults)->Arg (32)->Arg (256)->Arg (1024);
BENCHMARK (BM_ProcessBlockWorstCase)->Arg (32)->Arg (256)->Arg (1024);
