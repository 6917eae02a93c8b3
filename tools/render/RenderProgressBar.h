#pragma once

// The progress bar on a terminal: one line on stderr, redrawn in place, with
// the time left.

#include "RenderFile.h"

#include <chrono>

namespace quorin
{
class RenderProgressBar
{
public:
    // `label`: the file's name for one file; for many, the bar counts files.
    RenderProgressBar (const RenderProgress&, int totalFiles, const juce::String& label);

    void redraw();
    void finish();   // clears the line

private:
    const RenderProgress& progress;
    int totalFiles;
    juce::String label;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    size_t lastLength = 0;
};

// True when stderr is a terminal, where a bar can redraw itself.
bool stderrIsTerminal();
} // namespace quorin
