#include <gtest/gtest.h>

#include "ProcessorFixture.h"

#include <atomic>
#include <thread>

using namespace quorin;

// A host's two threads at once: the audio thread runs processBlock while the
// message thread moves every parameter and saves and loads the state. Built
// with ThreadSanitizer (scripts/test --sanitize) it reports any data race;
// in every build the audio stays finite throughout.
TEST (ThreadSafety, ProcessBlockRunsWhileTheHostMovesParametersAndSavesAndLoadsState)
{
    constexpr int kBlockSize = 256;
    constexpr int kHostSteps = 300;
    auto p = makePrepared (48000.0, 2, kBlockSize);

    std::atomic<bool> hostDone { false };
    std::atomic<long> blocks { 0 };
    std::atomic<long> nonFiniteBlocks { 0 };

    std::thread audio ([&]
    {
        const auto input = makeSignal (kBlockSize, 48000.0);
        juce::AudioBuffer<float> buffer (2, kBlockSize);
        juce::MidiBuffer midi;
        while (! hostDone.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input.data(), kBlockSize);
            p->processBlock (buffer, midi);
            if (! allFinite (buffer))
                ++nonFiniteBlocks;
            ++blocks;
        }
    });

    while (blocks.load() == 0)
        std::this_thread::yield();

    const long blocksBeforeTraffic = blocks.load();
    for (int step = 0; step < kHostSteps; ++step)
    {
        moveEveryParameter (*p, step);
        juce::MemoryBlock state;
        p->getStateInformation (state);
        p->setStateInformation (state.getData(), (int) state.getSize());
    }
    const long blocksDuringTraffic = blocks.load() - blocksBeforeTraffic;

    hostDone = true;
    audio.join();

    EXPECT_GT (blocksDuringTraffic, 0) << "the audio thread never ran under the host's traffic";
    EXPECT_EQ (nonFiniteBlocks.load(), 0);
}
