// A state file, any bytes at all, loaded as the app loads one: it loads, or
// the message names the file and nothing changes. Either way the processor
// goes on with finite audio, and its next save is clean and loads again.

#include "StateChecks.h"
#include "StateFiles.h"

#include <cstddef>
#include <cstdint>

using namespace quorin;

namespace
{
StateCheckRig* rig = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseFrameworkOnce();
    rig = new StateCheckRig();   // kept to the end of the process, like the framework
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const FuzzScratchFile scratch ("state");
    fuzzRequire (scratch.write (data, size), "the scratch file is written");

    auto& loaded = *rig->loaded;
    rig->startMoved (loaded);
    const auto before = StateCheckRig::snapshot (loaded);

    const auto result = loadStateFile (loaded, scratch.file);
    if (result.failed())
    {
        fuzzRequire (result.getErrorMessage().contains (scratch.file.getFullPathName()), "a failed load names the file");
        fuzzRequire (StateCheckRig::snapshot (loaded) == before, "a failed load changes nothing");
    }

    rig->requireSoundAndCleanlySaved();
    return 0;
}
