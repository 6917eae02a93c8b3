#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quorin
{
// SIGINT, SIGTERM and SIGHUP ask the app to quit on the message thread, so the
// settings are saved on Ctrl+C, `kill`, a service stop or a closed terminal.
// A second signal while quitting stops the process at once, after removing
// the temporary file of a save in progress.
namespace QuitSignals
{
    // Calls onQuitRequest on the message thread for the first signal.
    void install (std::function<void()> onQuitRequest);

    // A file being written that a second signal must not leave behind.
    class ScopedTemporaryFile
    {
    public:
        explicit ScopedTemporaryFile (const juce::File& file);
        ~ScopedTemporaryFile();

        ScopedTemporaryFile (const ScopedTemporaryFile&) = delete;
        ScopedTemporaryFile& operator= (const ScopedTemporaryFile&) = delete;
    };
}
} // namespace quorin
