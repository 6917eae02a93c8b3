// The settings file, any bytes at all. The reader answers at once and says why
// it refuses a file. The app lets the framework load only a file the reader
// accepted, so the framework reads every accepted file too, at once and
// without a fault.

#include "FuzzSupport.h"
#include "state/SettingsReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>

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

    fuzzRequire (framework.isValidFile(), "the framework reads an accepted file");
    return 0;
}
