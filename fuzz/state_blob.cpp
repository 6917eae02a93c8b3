// A host's state blob, any bytes at all: restoring it returns at once, says
// why when it cannot be read and then changes nothing; the processor goes on
// with finite audio, and its next save is clean and loads again.

#include "StateChecks.h"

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
    auto& loaded = *rig->loaded;
    rig->startMoved (loaded);
    const auto before = StateCheckRig::snapshot (loaded);

    const auto restored = loaded.restoreState (data, size);
    if (restored.failed())
    {
        fuzzRequire (restored.getErrorMessage().isNotEmpty(), "an unreadable state comes with a reason");
        fuzzRequire (StateCheckRig::snapshot (loaded) == before, "an unreadable state changes nothing");
    }

    rig->requireSoundAndCleanlySaved();
    return 0;
}
