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
    constexpr long kBlocksUnderTraffic = 50;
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

    // The host goes on until the audio thread has run a good number of blocks
    // under its traffic, however the two threads happen to be scheduled.
    const long blocksBeforeTraffic = blocks.load();
    for (int step = 0; step < kHostSteps || blocks.load() - blocksBeforeTraffic < kBlocksUnderTraffic; ++step)
    {
        moveEveryParameter (*p, step);
        juce::MemoryBlock state;
        p->getStateInformation (state);
        p->setStateInformation (state.getData(), (int) state.getSize());
    }

    hostDone = true;
    audio.join();

    EXPECT_EQ (nonFiniteBlocks.load(), 0);
}
