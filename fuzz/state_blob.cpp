// A host's state blob, any bytes at all: loading it must return, leave the
// processor producing finite audio, and leave a state whose save loads again
// and saves the same bytes.

#include "FuzzSupport.h"
#include "support/ExpectedParameters.h"
#include "support/ProcessorFixture.h"

#include <cstddef>
#include <cstdint>
#include <limits>

using namespace testing_support;

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 64;

juce::MemoryBlock save (QuorinProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

bool sameParameters (const QuorinProcessor& a, const QuorinProcessor& b)
{
    for (const auto& parameter : kExpectedParameters)
        if (rawParam (a, parameter.id) != rawParam (b, parameter.id))
            return false;

    return a.uiScale == b.uiScale;
}

bool blockIsFinite (QuorinProcessor& p)
{
    const auto input = makeSignal (kBlockSize, kSampleRate);
    juce::AudioBuffer<float> buffer (2, kBlockSize);
    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom (ch, 0, input.data(), kBlockSize);

    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    return allFinite (buffer);
}

// Two processors for the whole run: making one for every input, or clearing
// its engines (a megabyte of buffers), costs several times the load itself.
// Each input starts them from the default parameters; only the engines' audio
// history carries over from the inputs before.
struct Rig
{
    std::unique_ptr<QuorinProcessor> loaded = makePrepared (kSampleRate, 2, kBlockSize);
    std::unique_ptr<QuorinProcessor> reloaded = makePrepared (kSampleRate, 2, kBlockSize);

    static void startFromDefaults (QuorinProcessor& p)
    {
        for (auto* parameter : p.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        p.uiScale = 1;
    }
};

Rig* rig = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseFrameworkOnce();
    rig = new Rig();   // kept to the end of the process, like the framework
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return -1;

    auto& loaded = *rig->loaded;
    Rig::startFromDefaults (loaded);
    loaded.setStateInformation (data, (int) size);
    fuzzRequire (blockIsFinite (loaded), "the output after any load is finite");

    const auto saved = save (loaded);
    auto& reloaded = *rig->reloaded;
    Rig::startFromDefaults (reloaded);
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
    fuzzRequire (sameParameters (reloaded, loaded), "a saved state loads again with every value");
    fuzzRequire (save (reloaded) == saved, "a saved state, loaded and saved again, gives the same bytes");
    return 0;
}
