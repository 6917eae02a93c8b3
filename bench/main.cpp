// The benchmarks' entry. JUCE's runtime (the parameter store needs a message
// manager) lives for the whole run and ends here, before the program's static
// objects go: ended among them, it deleted objects already gone and crashed.

#include "BenchCommon.h"

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    return quorin::runWithRatios (argc, argv);
}
