#pragma once

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

// What every fuzz target shares: the framework set up once per process, and a
// check that stops the run on a broken promise. libFuzzer then keeps the input
// that broke it as the reproducer.
namespace testing_support
{
inline void initialiseFrameworkOnce()
{
    // The processor's parameters need a message manager; none of them ever
    // dispatches, so the run never waits on the message loop. It lives to the
    // end of the process: shut down from a static destructor, it would free
    // the framework's own statics a second time.
    static const auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (framework);
}

inline void fuzzRequire (bool promiseHolds, const char* promise)
{
    if (promiseHolds)
        return;

    std::fprintf (stderr, "broken promise: %s\n", promise);
    std::abort();
}
} // namespace testing_support
