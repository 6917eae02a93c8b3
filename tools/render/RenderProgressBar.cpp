/*
 * Draws a one-line progress bar on stderr from the frame and file counts in a shared
 * RenderProgress, and redraws it in place by returning to the line start with a carriage return.
 * Each redraw turns the done fraction into a 30-cell bar and a percentage, and adds an estimate of
 * the time left once enough time has passed. lastLength keeps the width of the last line between
 * calls, so a shorter redraw and finish can blank out what is left over.
 */
#include "RenderProgressBar.h"

#include <iostream>
#include <unistd.h>

namespace quorin
{
namespace
{
constexpr int kBarCells = 30;
constexpr double kSecondsBeforeEstimate = 0.3;   // too early to tell before this

juce::String clockText (double seconds)
{
    // Rounds up, so 59.2 s left shows as "1:00" rather than "0:59".
    const auto whole = (int) std::ceil (seconds);
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}
} // namespace

bool stderrIsTerminal()
{
    return ::isatty (STDERR_FILENO) == 1;
}

RenderProgressBar::RenderProgressBar (const RenderProgress& p, int files, const juce::String& name)
    : progress (p), totalFiles (files), label (name)
{
}

void RenderProgressBar::redraw()
{
    // At least 1, so a job whose frame count is still zero divides safely and shows 0%.
    const auto expected = std::max<std::int64_t> (1, progress.expectedFrames.load());
    const double fraction = juce::jlimit (0.0, 1.0, (double) progress.doneFrames.load() / (double) expected);
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    const int filled = (int) std::lround (fraction * kBarCells);
    juce::String line = totalFiles == 1 ? label : juce::String (progress.filesDone.load()) + "/" + juce::String (totalFiles) + " files";
    line << " [" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString (".", kBarCells - filled) << "] "
         << juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) << "%";
    // Assumes a steady rate: 10 s elapsed at 25% done gives 10 × 0.75 / 0.25 = 30 s, shown as
    // "0:30 left".
    if (elapsed >= kSecondsBeforeEstimate && fraction > 0.0)
        line << "  " << clockText (elapsed * (1.0 - fraction) / fraction) << " left";

    const auto text = line.toStdString();
    // Trailing spaces cover whatever the longer previous line left beyond this one.
    std::cerr << '\r' << text << std::string (lastLength > text.size() ? lastLength - text.size() : 0, ' ') << std::flush;
    lastLength = text.size();
}

void RenderProgressBar::finish()
{
    std::cerr << '\r' << std::string (lastLength, ' ') << '\r' << std::flush;
    lastLength = 0;
}
} // namespace quorin
