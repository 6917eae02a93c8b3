#pragma once

// One input file through the processor to its output, streamed in blocks:
// memory stays the same whatever the file's length.

#include "RenderOptions.h"

#include <atomic>
#include <cstdint>

namespace quorin
{
// What the progress display reads while files render, from any thread.
struct RenderProgress
{
    std::atomic<std::int64_t> expectedFrames { 0 };   // grows as files start, shrinks when a tail ends early
    std::atomic<std::int64_t> doneFrames { 0 };
    std::atomic<int> filesDone { 0 };
    std::atomic<bool> cancelled { false };
};

struct FileJob
{
    juce::File input;
    juce::File output;   // none with --plot-only
    juce::File plot;     // none without --plot
    int inputSpool = -1; // standard input's spool, when it is the input
};

struct FileResult
{
    juce::String error;          // empty when the file rendered
    juce::StringArray notes;     // things the user should know, e.g. channels passed through
    double outputSeconds = 0.0;
    float peak = 0.0f;                  // the output's largest sample magnitude
    std::int64_t clippedSamples = 0;    // output samples at or over full scale (magnitude 1 or more)
    double volumeDecibels = 0.0;        // the VOLUME the file was rendered at, for a suggestion
};

// "peak -3.1 dBFS", or "peak +1.3 dBFS, 92 samples clipped (try --volume -2.3dB)":
// what the summary says of a file's level.
juce::String levelReport (const FileResult&);

// Samples per processBlock call, as a host with a 512-sample buffer.
inline constexpr int kRenderBlock = 512;

FileResult renderFile (const FileJob&, const RenderOptions&, RenderProgress&);
} // namespace quorin
