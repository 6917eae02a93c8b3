// The settings file, any bytes at all. The reader answers at once and says why
// it refuses a file. The app lets the framework load only a file the reader
// accepted, and may use the values the reader found; so the framework reads
// every accepted file too, to the same values.

#include "FuzzSupport.h"
#include "state/SettingsReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

using namespace quorin;

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseFrameworkOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto result = readSettingsText (reinterpret_cast<const char*> (data), size);
    if (! result)
    {
        fuzzRequire (! result.problem.empty(), "a refused settings file comes with a reason");
        return 0;
    }

    static const FuzzScratchFile scratch ("settings");
    fuzzRequire (scratch.write (data, size), "the scratch file is written");
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile framework (scratch.file, options);

    const auto& expected = framework.getAllProperties();

    fuzzRequire (framework.isValidFile(), "the framework reads an accepted file");
    fuzzRequire ((std::size_t) expected.size() == result.values->size(), "the framework finds as many values");
    for (const auto& [name, value] : *result.values)
    {
        const auto key = juce::String::fromUTF8 (name.data(), (int) name.size());
        const auto ours = juce::String::fromUTF8 (value.data(), (int) value.size());
        if (! expected.containsKey (key) || expected[key] != ours)
            std::fprintf (stderr, "value \"%s\": the reader has \"%s\", the framework %s\n", name.c_str(), value.c_str(),
                          expected.containsKey (key) ? ("\"" + expected[key] + "\"").toRawUTF8() : "none");
        fuzzRequire (expected.containsKey (key) && expected[key] == ours, "the framework reads every value as the reader does");
    }
    return 0;
}
