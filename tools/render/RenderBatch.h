#pragma once

// Many files at once: each input's output and plot, what can be refused
// before any audio is read, and the files rendered on several threads. Each
// file has a processor of its own, so the result is the same whatever the
// number of threads.

#include "RenderFile.h"
#include "RenderProgressBar.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quorin
{
struct Outcome
{
    FileJob job;
    FileResult result;
};

class RenderBatch
{
public:
    RenderBatch (const RenderOptions&, RenderProgress&);

    int size() const noexcept { return (int) jobs.size(); }
    const FileJob& job (int index) const { return jobs[(size_t) index]; }

    // Whether a file to render reads standard input, which is then kept
    // first (spoolStandardInput) and given with useInputSpool.
    bool readsStandardInput() const;
    void useInputSpool (int descriptor);

    // Renders every file on up to `threads` threads; `report` sees each outcome
    // on the calling thread, which meanwhile redraws the bar (when given).
    template <typename Report>
    void run (int threads, RenderProgressBar* bar, Report&& report)
    {
        std::vector<std::thread> workers;
        for (int t = 0; t < std::min (threads, size()); ++t)
            workers.emplace_back ([this] { work(); });

        for (int reported = 0; reported < size();)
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
    void work();
    std::vector<Outcome> takeFinished();

    const RenderOptions& options;
    RenderProgress& progress;
    std::vector<FileJob> jobs;
    std::vector<juce::String> early;   // per job, a problem found before rendering, which stands for its result
    std::atomic<size_t> next { 0 };
    std::mutex finishedLock;
    std::condition_variable somethingFinished;
    std::vector<Outcome> finished;
};
} // namespace quorin
