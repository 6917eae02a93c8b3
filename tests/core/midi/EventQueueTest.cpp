/*
 * Tests that `decode` turns raw MIDI events into a kind, channel, number and value, and that the
 * bounded `EventQueue` behaves correctly. One test floods the queue to check that excess events
 * are counted rather than stored. Another has one writer thread and one reader thread, and checks
 * that nothing is lost and the order is kept.
 */
#include "midi/EventQueue.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quorin::midi;

TEST (MidiMessages, DecodeWhatTheBindingsUse)
{
    // The channel is 1-based from the status byte's low nibble: 0xbf gives 16. Note-on with
    // velocity 0 counts as note-off. A fifth argument to `makeEvent` gives a shorter length, so a
    // two-byte control change is cut short and decodes as other.
    struct Case { Event event; Kind kind; int channel, number, value; };
    const Case cases[] {
        { makeEvent (0, 0xb0, 7, 100), Kind::controlChange, 1, 7, 100 },
        { makeEvent (0, 0xbf, 80, 127), Kind::controlChange, 16, 80, 127 },
        { makeEvent (0, 0x99, 36, 90), Kind::noteOn, 10, 36, 90 },
        { makeEvent (0, 0x90, 36, 0), Kind::noteOff, 1, 36, 0 },
        { makeEvent (0, 0x80, 36, 40), Kind::noteOff, 1, 36, 40 },
        { makeEvent (0, 0xc2, 5, 0, 2), Kind::programChange, 3, 5, 0 },
        { makeEvent (0, 0xf8, 0, 0, 1), Kind::clock, 0, 0, 0 },
        { makeEvent (0, 0xb0, 7, 0, 2), Kind::other, 0, 0, 0 },     // cut short
        { makeEvent (0, 0xe0, 0, 64), Kind::other, 0, 0, 0 },       // pitch bend
        { makeEvent (0, 0x45, 0, 0), Kind::other, 0, 0, 0 },        // a stray data byte
        { makeEvent (0, 0xfa, 0, 0, 1), Kind::other, 0, 0, 0 },     // start
    };
    for (const auto& c : cases)
    {
        const auto message = decode (c.event);
        EXPECT_EQ (message.kind, c.kind) << std::hex << (int) c.event.bytes[0];
        EXPECT_EQ (message.channel, c.channel);
        EXPECT_EQ (message.number, c.number);
        EXPECT_EQ (message.value, c.value);
    }
}

TEST (MidiEventQueue, AFloodIsBoundedAndCounted)
{
    // A capacity of 256 means 9744 of the 10000 pushes must fail.
    EventQueue<256> queue;
    int accepted = 0;
    for (int i = 0; i < 10000; ++i)
        accepted += queue.push (makeEvent (i, 0xb0, 7, (std::uint8_t) (i % 128))) ? 1 : 0;
    EXPECT_EQ (accepted, 256);
    // `takeDropped` returns the count and resets it, so a second call gives 0.
    EXPECT_EQ (queue.takeDropped(), 10000u - 256u);
    EXPECT_EQ (queue.takeDropped(), 0u);

    Event event;
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_TRUE (queue.pop (event));
        EXPECT_EQ (event.seconds, i);   // oldest first: the flood's newest were the ones dropped
    }
    EXPECT_FALSE (queue.pop (event));
    // Draining frees room, so pushing works again after a flood.
    EXPECT_TRUE (queue.push (makeEvent (1, 0xf8, 0, 0, 1)));
}

TEST (MidiEventQueue, OneWriterOneReaderLoseNothingInOrder)
{
    // A small queue fills often, so the writer must retry while the reader is behind.
    EventQueue<64> queue;
    constexpr int kEvents = 200000;
    std::thread writer ([&queue]
    {
        // `i` advances only when a push succeeds, so every event is sent exactly once.
        for (int i = 0; i < kEvents;)
            if (queue.push (makeEvent (i, 0xb0, 1, 2)))
                ++i;
    });
    Event event;
    double expected = 0;
    while (expected < kEvents)
        if (queue.pop (event))
        {
            // `seconds` carries the event's index, so this checks both that nothing is lost and
            // that the order is kept.
            ASSERT_EQ (event.seconds, expected);
            ++expected;
        }
    writer.join();
}
