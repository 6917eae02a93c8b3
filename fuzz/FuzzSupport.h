#pragma once

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

// What every fuzz target shares: the framework set up once per process, and a
// check that stops the run on a broken promise. libFuzzer then keeps the input
// that broke it as the reproducer.
namespace quorin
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

// A file of the process's own, for readers that take a file: in memory where
// the system offers a folder for that, else in the temporary folder. Removed
// when the process ends.
struct FuzzScratchFile
{
    explicit FuzzScratchFile (const char* purpose)
        : file (folder().getChildFile ("quorin_fuzz_" + juce::String (purpose) + "_"
                                       + juce::String (juce::Time::getHighResolutionTicks()))) {}
    ~FuzzScratchFile() { file.deleteFile(); }

    // Plain C I/O: the framework's replaceWithData goes through a temporary
    // file and a rename, which costs more than the read under test.
    bool write (const void* data, std::size_t size) const
    {
        auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
        if (out == nullptr)
            return false;
        const bool written = size == 0 || std::fwrite (data, 1, size, out) == size;
        return std::fclose (out) == 0 && written;
    }

    const juce::File file;

private:
    static juce::File folder()
    {
        const juce::File memory ("/dev/shm");
        return memory.isDirectory() ? memory : juce::File::getSpecialLocation (juce::File::tempDirectory);
    }
};

inline void fuzzRequire (bool promiseHolds, const char* promise)
{
    if (promiseHolds)
        return;

    std::fprintf (stderr, "broken promise: %s\n", promise);
    std::abort();
}
} // namespace quorin
