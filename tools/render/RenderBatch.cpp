/*
 * Turns each input into a job with its output and plot paths, plus any problem found before audio
 * is read, then has worker threads render the jobs while the calling thread reports. Workers claim
 * jobs through an atomic index and append outcomes to a list under a mutex. The reporting thread
 * drains that list through takeFinished. useInputSpool has to run before the workers start.
 */
#include "RenderBatch.h"

#include "files/SafeWrite.h"

#include <sys/stat.h>

namespace quorin
{
namespace
{
// Caps how long takeFinished waits, so the bar redraws about ten times a second even when no file
// finishes.
constexpr auto kRedrawInterval = std::chrono::milliseconds (100);

// Same file: the same device and inode, so a link or another spelling counts.
bool sameFile (const juce::File& a, const juce::File& b)
{
    // When either stat fails, as when the output does not exist yet, plain path equality decides.
    struct stat sa {}, sb {};
    if (::stat (a.getFullPathName().toRawUTF8(), &sa) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &sb) != 0)
        return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

juce::File plotFor (const RenderOptions& options, const juce::File& input)
{
    // With several inputs the plot gets a name per input: --plot p.png with a.wav and b.wav gives
    // p-a.png and p-b.png beside p.png.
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
// outputs, or nothing.
juce::String checkJob (const FileJob& job, const RenderOptions& options, const std::vector<FileJob>& earlier)
{
    for (const auto& target : { job.output, job.plot })
    {
        if (target == juce::File() || isStandardOutput (target))
            continue;
        if (sameFile (target, job.input))
            return job.input.getFullPathName() + ": the output " + target.getFullPathName() + " is the input itself; choose another name";
        // --force replaces a file, never a device, a FIFO or a folder.
        if (const auto kind = nodeKind (target.getFullPathName().toStdString()); kind != NodeKind::none && kind != NodeKind::regular)
            return "cannot write " + target.getFullPathName() + ": " + juce::String (notRegularReason (kind));
        if (target.exists() && ! options.force)
            return "cannot write " + target.getFullPathName() + ": it exists (use --force to overwrite it)";
        // Only jobs built before this one are compared, so of two inputs sharing an output the
        // later is refused and the earlier still renders.
        for (const auto& other : earlier)
            if (target == other.output || target == other.plot)
                return job.input.getFullPathName() + ": its output " + target.getFullPathName() + " is also that of "
                       + other.input.getFullPathName();
    }
    return {};
}
} // namespace

RenderBatch::RenderBatch (const RenderOptions& o, RenderProgress& p) : options (o), progress (p)
{
    for (const auto& input : options.inputs)
    {
        FileJob job { input, outputFor (options, input), plotFor (options, input) };
        // Checked before the job is appended, so earlier holds only the preceding jobs and early
        // stays index-aligned with jobs.
        early.push_back (checkJob (job, options, jobs));
        jobs.push_back (job);
    }
}

bool RenderBatch::readsStandardInput() const
{
    for (size_t index = 0; index < jobs.size(); ++index)
        if (isStandardInput (jobs[index].input) && early[index].isEmpty())
            return true;
    return false;
}

void RenderBatch::useInputSpool (int descriptor)
{
    for (auto& job : jobs)
        if (isStandardInput (job.input))
            job.inputSpool = descriptor;
}

void RenderBatch::work()
{
    // next++ is an atomic fetch-and-add, so each index goes to exactly one worker.
    for (size_t index; (index = next++) < jobs.size();)
    {
        const auto& job = jobs[index];
        FileResult result;
        if (early[index].isNotEmpty())
        {
            result.error = early[index];
            // renderFile counts its own file as done, so a refused job is counted here to let the
            // file count reach the total.
            ++progress.filesDone;
        }
        else
        {
            result = renderFile (job, options, progress);
        }
        {
            const std::lock_guard<std::mutex> lock (finishedLock);
            finished.push_back ({ job, std::move (result) });
        }
        somethingFinished.notify_one();
    }
}

// What finished since the last call; waits a redraw interval at most for something.
std::vector<Outcome> RenderBatch::takeFinished()
{
    std::unique_lock<std::mutex> lock (finishedLock);
    // Returns after the interval even when the list is empty, so run can redraw. std::exchange
    // hands the list over and leaves it empty under the lock.
    somethingFinished.wait_for (lock, kRedrawInterval, [this] { return ! finished.empty(); });
    return std::exchange (finished, {});
}
} // namespace quorin
