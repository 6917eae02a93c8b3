/*
 * Sends a flood of MIDI through the app's real-time path and requires that none of it allocates or
 * locks. A parsed map sets the Router's bindings, a 1024-slot EventQueue takes the events, and
 * each round drains the queue: clock events go to ClockTempo and everything else to the Router,
 * which writes into a Changes built over the carried values. The allocating setup comes first,
 * before the counter exists.
 */
#include "support/AllocationCounter.h"

#include "midi/ClockTempo.h"
#include "midi/EventQueue.h"
#include "midi/MapFile.h"
#include "midi/Router.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::midi;

// The MIDI path as the app runs it: the input's real-time thread queues each
// event, the reader routes them and times the clock. None of it may allocate
// or lock, whatever arrives and however much.
TEST (MidiRealTime, AFloodIsQueuedRoutedAndTimedWithoutAllocatingOrLocking)
{
    auto map = parseMap ("mix cc 7\nbypass cc 80\nrepeats cc 21 relative\ntap note 36\nsync note 40 latch");
    ASSERT_TRUE (map.problems.empty());
    Router router;
    router.setBindings (map.bindings);
    ClockTempo clock;
    auto queue = std::make_unique<EventQueue<1024>>();
    std::array<float, kParameterCount> values {};

    // Counting starts here, so the map, router, queue and values made above are not counted.
    AllocationCounter counter;
    for (int round = 0; round < 20; ++round)
    {
        for (int i = 0; i < 2000; ++i)
        {
            const double t = round + i * 0.0005;
            const auto n = (std::uint8_t) (i % 128);
            queue->push (makeEvent (t, 0xb0, (std::uint8_t) (i % 2 == 0 ? 7 : 80), n));
            queue->push (makeEvent (t, 0xb0, 21, n));
            queue->push (makeEvent (t, 0x90, (std::uint8_t) (i % 3 == 0 ? 36 : 40), n));
            // Each pass queues five events, so a round queues 10000 into 1024 slots; the overflow
            // is why every round must report drops.
            queue->push (makeEvent (t, 0xf8, 0, 0, 1));
            queue->push (makeEvent (t, 0xc0, n, 0, 2));
        }
        // Arming learn halfway through checks that the learn path also runs without allocating
        // under the flood.
        if (round == 10)
            router.arm (kMixIndex);

        Changes changes (values);
        Event event;
        while (queue->pop (event))
        {
            const auto message = decode (event);
            if (message.kind == Kind::clock)
                clock.tick (event.seconds);
            else
                router.handle (message, changes);
        }
        // The values carry into the next round, as they would between reads in the app.
        values = changes.values;
        (void) clock.bpm (round + 1.0);
        EXPECT_GT (queue->takeDropped(), 0u);
    }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.locks(), 0);
}
