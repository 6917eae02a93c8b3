// quorin-render: QUORIN on audio files, for users. See kRenderHelp (--help)
// and the README for what it does; the reference render the host tests
// compare with (reference_render.cpp) runs the same OfflineProcessor.

#include "RenderFile.h"
#include "RenderProgressBar.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace
{
using namespace quorin;

constexpr int kUsageError = 2;
constexpr int kSomeFailed = 1;
constexpr auto kRedrawInterval = std::chrono::milliseconds (100);

RenderProgress progress;

extern "C" void onInterrupt (int)
{
    progress.cancelled = true;
}

int usage (const juce::String& problem)
{
    std::cerr << "quorin-render: " << problem << "\nTry quorin-render --help.\n";
    return kUsageError;
}

// Same file: the same device and inode, so a link or another spelling counts.
bool sameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};
    if (::stat (a.getFullPathName().toRawUTF8(), &sa) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &sb) != 0)
        return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

juce::File plotFor (const RenderOptions& options, const juce::File& input)
{
    if (options.plot == juce::File() || options.inputs.size() == 1)
        return options.plot;
    return options.plot.getSiblingFile (options.plot.getFileNameWithoutExtension() + "-" + input.getFileNameWithoutExtension() + ".png");
}

juce::File outputFor (const RenderOptions& options, const juce::File& input)
{
    if (options.plotOnly)
        return {};
    if (options.output != juce::File())
        return options.output;
    return options.outDir.getChildFile (input.getFileNameWithoutExtension() + extensionOf (options.format.value_or (OutputFormat::wav)));
}

// What can be told before any audio is read: a problem with the file's
// output, or nothing.
juce::String checkJob (const FileJob& job, const RenderOptions& options, const std::vector<FileJob>& earlier)
{
    for (const auto& target : { job.output, job.plot })
    {
        if (target == juce::File())
            continue;
        if (sameFile (target, job.input))
            return job.input.getFullPathName() + ": the output " + target.getFullPathName() + " is the input itself; choose another name";
        if (target.exists() && ! options.force)
            return "cannot write " + target.getFullPathName() + ": it exists (use --force to overwrite it)";
        for (const auto& other : earlier)
            if (target == other.output || target == other.plot)
                return job.input.getFullPathName() + ": its output " + target.getFullPathName() + " is also that of " + other.input.getFullPathName();
    }
    return {};
}

struct Outcome
{
    FileJob job;
    FileResult result;
};

class Batch
{
public:
    // `early`: per job, a problem found before rendering, which stands for its result.
    Batch (std::vector<FileJob> j, std::vector<juce::String> e, const RenderOptions& o)
        : jobs (std::move (j)), early (std::move (e)), options (o) {}

    // Renders every job on `threads` threads; `report` sees each outcome on this thread.
    template <typename Report>
    void run (int threads, RenderProgressBar* bar, Report&& report)
    {
        std::vector<std::thread> workers;
        for (int t = 0; t < std::min<int> (threads, (int) jobs.size()); ++t)
            workers.emplace_back ([this] { work(); });

        for (size_t reported = 0; reported < jobs.size();)
        {
            for (auto& outcome : takeFinished())
            {
                if (bar != nullptr)
                    bar->finish();
                report (outcome);
                ++reported;
            }
            if (bar != nullptr)
                bar->redraw();
        }
        for (auto& worker : workers)
            worker.join();
        if (bar != nullptr)
            bar->finish();
    }

private:
    void work()
    {
        for (size_t index; (index = next++) < jobs.size();)
        {
            const auto& job = jobs[index];
            auto result = early[index].isNotEmpty() ? FileResult { early[index], {}, 0.0 } : renderFile (job, options, progress);
            if (early[index].isNotEmpty())
                ++progress.filesDone;
            {
                const std::lock_guard<std::mutex> lock (finishedLock);
                finished.push_back ({ job, std::move (result) });
            }
            somethingFinished.notify_one();
        }
    }

    // What finished since the last call; waits a redraw interval at most for something.
    std::vector<Outcome> takeFinished()
    {
        std::unique_lock<std::mutex> lock (finishedLock);
        somethingFinished.wait_for (lock, kRedrawInterval, [this] { return ! finished.empty(); });
        return std::exchange (finished, {});
    }

    std::vector<FileJob> jobs;
    std::vector<juce::String> early;
    const RenderOptions& options;
    std::atomic<size_t> next { 0 };
    std::mutex finishedLock;
    std::condition_variable somethingFinished;
    std::vector<Outcome> finished;
};

juce::String realTimeText (double audioSeconds, double wallSeconds)
{
    return wallSeconds > 0.0 ? juce::String (juce::roundToInt (audioSeconds / wallSeconds)) + "x real time" : juce::String ("instantly");
}
} // namespace

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);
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

    // A full disk or a file size limit is an error to report, not a signal that kills.
    std::signal (SIGXFSZ, SIG_IGN);
    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);

    if (options->outDir != juce::File() && ! options->outDir.isDirectory() && ! options->outDir.createDirectory())
        return usage ("cannot create the output folder " + options->outDir.getFullPathName());

    std::vector<FileJob> jobs;
    std::vector<juce::String> early;
    for (const auto& input : options->inputs)
    {
        FileJob job { input, outputFor (*options, input), plotFor (*options, input) };
        early.push_back (checkJob (job, *options, jobs));
        jobs.push_back (job);
    }

    const bool showBar = ! options->quiet && stderrIsTerminal();
    RenderProgressBar bar (progress, (int) jobs.size(), jobs.front().input.getFileName());

    const auto started = std::chrono::steady_clock::now();
    juce::StringArray failures;
    double audioSeconds = 0.0;
    int rendered = 0;
    Batch batch (jobs, early, *options);
    batch.run (options->jobs, showBar ? &bar : nullptr, [&] (const Outcome& outcome)
    {
        if (! options->quiet)
            for (const auto& note : outcome.result.notes)
                std::cout << "note: " << note << std::endl;
        if (outcome.result.error.isNotEmpty())
        {
            std::cerr << "quorin-render: " << outcome.result.error << std::endl;
            failures.add (outcome.result.error);
            return;
        }
        ++rendered;
        audioSeconds += outcome.result.outputSeconds;
    });
    const double wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    if (! options->quiet)
        std::cout << (options->plotOnly ? "plotted " : "rendered ") << rendered << " of " << jobs.size() << " file"
                  << (jobs.size() == 1 ? "" : "s") << ": " << juce::String (audioSeconds, 1) << " s of audio in "
                  << juce::String (wallSeconds, 2) << " s (" << realTimeText (audioSeconds, wallSeconds) << ")" << std::endl;
    if (failures.isEmpty())
        return 0;

    std::cerr << failures.size() << " of " << jobs.size() << " file" << (jobs.size() == 1 ? "" : "s") << " failed:\n";
    for (const auto& failure : failures)
        std::cerr << "  " << failure << "\n";
    return kSomeFailed;
}
