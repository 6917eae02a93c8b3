#pragma once

// quorin-render's command line: files, output format, settings, tail, jobs.

#include "OfflineRender.h"

#include <optional>

namespace quorin
{
enum class OutputFormat { wav, flac };

// A sample format for the output; `automatic`: the input's depth where the
// output format has it, else 24-bit.
enum class SampleDepth { automatic, int16, int24, float32 };

struct RenderOptions
{
    juce::Array<juce::File> inputs;
    juce::File output;                  // one input: -o
    juce::File outDir;                  // many inputs: --out-dir
    std::optional<OutputFormat> format; // --format; else from -o's extension, or WAV
    SampleDepth depth = SampleDepth::automatic;
    Setup setup;                        // --state and the settings, in the order given
    double bpm = 120.0;
    std::optional<double> tailSeconds;  // --tail / --no-tail; empty: until the tail dies away
    int jobs = 1;
    bool force = false;
    bool quiet = false;
    juce::File plot;
    bool plotOnly = false;
    std::optional<double> normalizePeak; // --normalize-peak: the output's peak, in dBFS
};

// "-" in place of a file: standard input as the input, standard output as
// -o's file. They stand in the options as these files, so every path a file
// takes is theirs too, and /dev/stdin typed out means the same.
juce::File standardInput();
juce::File standardOutput();
bool isStandardInput (const juce::File&);
bool isStandardOutput (const juce::File&);

// A file as messages name it: its full path, or "standard input".
juce::String describe (const juce::File&);
// ... and as a note or a plot title names it: its name, or "standard input".
juce::String nameOf (const juce::File&);

// The most --normalize-peak takes: a peak at full scale.
inline constexpr double kHighestNormalizedPeak = 0.0;
inline constexpr double kLowestNormalizedPeak = -60.0;

// Parses the arguments; on a usage error returns nothing and says why in `problem`.
std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& problem);

// The file extension of a format, with its dot.
juce::String extensionOf (OutputFormat);

extern const char* const kRenderHelp;
} // namespace quorin
