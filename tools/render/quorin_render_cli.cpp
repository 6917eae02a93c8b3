// quorin-render: QUORIN on audio files, for users. See kRenderHelp (--help)
// and the README for what it does; the reference render the host tests
// compare with (reference_render.cpp) runs the same OfflineProcessor.

#include "AudioInput.h"
#include "RenderBatch.h"

#include <chrono>
#include <csignal>
#include <iostream>

namespace
{
using namespace quorin;

constexpr int kUsageError = 2;
constexpr int kSomeFailed = 1;

// At namespace scope so that onInterrupt can reach it. The same object is handed to the spooler,
// the batch and the bar.
RenderProgress progress;

// Only sets the flag. The usual action of ending the process at once is replaced, so that work
// under way can see the flag and stop.
extern "C" void onInterrupt (int)
{
    progress.cancelled = true;
}

// Every argument problem exits with 2, apart from the 1 that marks failed files.
int usage (const juce::String& problem)
{
    std::cerr << "quorin-render: " << problem << "\nTry quorin-render --help.\n";
    return kUsageError;
}

juce::String countOfFiles (int count)
{
    return juce::String (count) + (count == 1 ? " file" : " files");
}

// "24.7 s of audio in 0.41 s (60x real time)"
juce::String amountText (double audioSeconds, double wallSeconds)
{
    // Zero seconds, for example when nothing was rendered, prints no rate.
    if (audioSeconds <= 0.0)
        return "no audio";
    auto text = juce::String (audioSeconds, 1) + " s of audio in " + juce::String (wallSeconds, 2) + " s";
    // Guarded against division by zero. For example, 24.7 s of audio in 0.41 s rounds to 60x.
    if (wallSeconds > 0.0)
        text << " (" << juce::roundToInt (audioSeconds / wallSeconds) << "x real time)";
    return text;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);
    // Checked before the JUCE setup and the parsing, so help is printed even beside arguments that
    // would not parse.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << kRenderHelp;
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::String problem;
    const auto options = parseRenderOptions (args, problem);
    if (! options)
        return usage (problem);

    // A full disk, a file size limit or a pipe's reader gone is an error to
    // report, not a signal that kills.
    std::signal (SIGXFSZ, SIG_IGN);
    std::signal (SIGPIPE, SIG_IGN);
    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);

    // An empty File means no folder was given. A missing folder is created; a folder that cannot
    // be created is a usage error.
    if (options->outDir != juce::File() && ! options->outDir.isDirectory() && ! options->outDir.createDirectory())
        return usage ("cannot create the output folder " + options->outDir.getFullPathName());

    // With the audio on standard output, everything said goes to standard error.
    auto& messages = isStandardOutput (options->output) ? std::cerr : std::cout;

    RenderBatch batch (*options, progress);
    if (batch.readsStandardInput())
    {
        // A negative result means the spool failed and problem says why. The cancelled flag lets
        // Ctrl-C stop a long read from stdin.
        const int spool = spoolStandardInput (problem, progress.cancelled);
        if (spool < 0)
        {
            std::cerr << "quorin-render: " << problem << std::endl;
            return kSomeFailed;
        }
        batch.useInputSpool (spool);
    }
    // Without a terminal, or with --quiet, run gets a null bar and draws nothing.
    const bool showBar = ! options->quiet && stderrIsTerminal();
    // The first job's input name is what the bar shows when there is a single file. For a batch,
    // the bar counts files instead.
    RenderProgressBar bar (progress, batch.size(), nameOf (batch.job (0).input));

    const auto started = std::chrono::steady_clock::now();
    juce::StringArray failures, clipped;
    double audioSeconds = 0.0;
    int rendered = 0;
    juce::String lastLevel;
    batch.run (options->jobs, showBar ? &bar : nullptr, [&] (const Outcome& outcome)
    {
        // Notes come before the error check, so they are printed for failed files too.
        if (! options->quiet)
            for (const auto& note : outcome.result.notes)
                messages << "note: " << note << std::endl;
        if (outcome.result.error.isNotEmpty())
        {
            std::cerr << "quorin-render: " << outcome.result.error << std::endl;
            failures.add (outcome.result.error);
            return;
        }
        ++rendered;
        audioSeconds += outcome.result.outputSeconds;
        lastLevel = levelReport (outcome.result);
        if (outcome.result.clippedSamples > 0)
            clipped.add (nameOf (outcome.job.input) + ": " + lastLevel);
    });
    const double wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    if (! options->quiet)
    {
        messages << (options->plotOnly ? "plotted " : "rendered ") << rendered << " of " << countOfFiles (batch.size())
                 << ": " << amountText (audioSeconds, wallSeconds);
        // The level report appears only for a single successful render. With several files, only
        // the clipped ones are named below.
        if (batch.size() == 1 && rendered == 1 && ! options->plotOnly)
            messages << "; " << lastLevel;
        messages << std::endl;
        if (batch.size() > 1)
            for (const auto& file : clipped)
                messages << "clipped: " << file << std::endl;
    }
    // Exit 0 only when no file failed. Otherwise the failures are listed on stderr and the exit is
    // 1.
    if (failures.isEmpty())
        return 0;

    std::cerr << failures.size() << " of " << countOfFiles (batch.size()) << " failed:\n";
    for (const auto& failure : failures)
        std::cerr << "  " << failure << "\n";
    return kSomeFailed;
}
