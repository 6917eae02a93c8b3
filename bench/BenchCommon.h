#pragma once

// Shared pieces of QUORIN's benchmarks: a per-item time counter, the floor
// (the math calls the signal path cannot avoid) and a console reporter that
// ends the run with each figure as a ratio to its floor and to its reference.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quorin
{

// Samples per benchmark iteration: long enough to hide the loop around it.
constexpr int kBlock = 4096;

// Records the time per item (per engine call, per channel-sample, ...) as the
// counter "per_item", in seconds; the summary reads it back.
inline void countItems (benchmark::State& state, int itemsPerIteration)
{
    const auto items = static_cast<double> (state.iterations()) * itemsPerIteration;
    state.SetItemsProcessed (static_cast<std::int64_t> (items));
    state.counters["per_item"] = benchmark::Counter (items, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arguments like the ones the signal path feeds to its math calls, varied so
// nothing can be hoisted or folded.
struct FloorArguments
{
    std::vector<double> saturator;   // tanh: 1.3 x an input sample
    std::vector<double> tangent;     // tan: pi x cut-off / rate, wobbling with the drift
    std::vector<double> logWindow;   // exp: the smoothed logarithm of the window
    std::vector<double> blend;       // sin, cos: pi/2 x mix

    FloorArguments()
    {
        for (int i = 0; i < kBlock; ++i)
        {
            const double w = 2.0 * 3.141592653589793 * i / kBlock;
            saturator.push_back (1.3 * 0.8 * std::sin (7 * w));
            tangent.push_back (0.32 * (1.0 + 0.002 * std::sin (3 * w)));
            logWindow.push_back (std::log (1.3371) + 0.01 * std::sin (w));
            blend.push_back (1.5707963267948966 * (0.5 + 0.001 * std::sin (5 * w)));
        }
    }
};

inline const FloorArguments& floorArguments()
{
    static const FloorArguments arguments;
    return arguments;
}

// The unavoidable part of one engine call: the saturator's tanh and the
// clock-following low-pass's tan (its cut-off moves with the drift).
inline double engineCallFloor (const FloorArguments& a, int i)
{
    return std::tanh (a.saturator[(size_t) i]) + std::tan (a.tangent[(size_t) i]);
}

// The unavoidable part of one processor sample, shared by its channels: the
// window from its smoothed logarithm and the equal-power blend weights.
inline double processorSampleFloor (const FloorArguments& a, int i)
{
    return std::exp (a.logWindow[(size_t) i]) + std::sin (a.blend[(size_t) i]) + std::cos (a.blend[(size_t) i]);
}

// A figure to put in relation to others in the closing summary. Names are
// full benchmark names; a target of 0 means none.
struct Comparison
{
    std::string label;
    std::string benchmark;
    std::string floor;
    std::string reference;
    double maxTimesFloor = 0.0;
    double minTimesFasterThanReference = 0.0;
    std::string otherFloor;   // a second floor, shown for context, without a target
    double itemsPerSecondOfAudio = 0.0;   // when set, also shown as a multiple of real time
    double minTimesRealtime = 0.0;
};

inline std::vector<Comparison>& comparisons()
{
    static std::vector<Comparison> list;
    return list;
}

// Console output as usual, then the ratios of every registered comparison.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const auto counter = run.counters.find ("per_item");
            if (run.error_occurred || counter == run.counters.end())
                continue;
            const double ns = counter->second.value * 1e9;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate)
            {
                if (run.aggregate_name == "median")
                    medianNanoseconds[name] = ns;
                continue;
            }
            // On a shared machine other work only ever slows a run down, so the
            // fastest repetition is the closest to the true cost.
            const auto [it, isNew] = nanoseconds.emplace (name, ns);
            if (! isNew)
                it->second = std::min (it->second, ns);
        }
    }

    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();
        std::printf ("\nRatios (fastest repetition per item; Floor/* = the math calls that cannot be avoided, Oracle/* = the literal transcription)\n");
        for (const auto& c : comparisons())
            printComparison (c);
        if (targetsChecked == 0)
            std::printf ("No target was checked: run the floor, engine and oracle benchmarks together.\n");
        else
            std::printf ("%s\n", allMet ? "All targets met." : "SOME TARGETS MISSED.");
    }

private:
    std::map<std::string, double> nanoseconds;         // per benchmark: the fastest repetition
    std::map<std::string, double> medianNanoseconds;   // per benchmark: the median, when only aggregates are reported
    bool allMet = true;
    int targetsChecked = 0;

    const double* find (const std::string& name) const
    {
        const auto it = nanoseconds.find (name);
        if (it != nanoseconds.end())
            return &it->second;
        const auto median = medianNanoseconds.find (name);
        return median == medianNanoseconds.end() ? nullptr : &median->second;
    }

    void printComparison (const Comparison& c)
    {
        const double* ns = find (c.benchmark);
        if (ns == nullptr)
        {
            std::printf ("  %s: not run\n", c.label.c_str());
            return;
        }
        std::printf ("  %s: %.1f ns\n", c.label.c_str(), *ns);
        if (const double* floor = find (c.floor))
            printRatio (("x " + c.floor).c_str(), *ns / *floor, c.maxTimesFloor, false);
        if (const double* floor = find (c.otherFloor))
            printRatio (("x " + c.otherFloor).c_str(), *ns / *floor, 0.0, false);
        if (const double* reference = find (c.reference))
            printRatio (("x faster than " + c.reference).c_str(), *reference / *ns, c.minTimesFasterThanReference, true);
        if (c.itemsPerSecondOfAudio > 0.0)
            printRatio ("x real time on one core", 1e9 / (*ns * c.itemsPerSecondOfAudio), c.minTimesRealtime, true);
    }

    void printRatio (const char* what, double ratio, double target, bool atLeast)
    {
        std::printf ("    %7.2f %s", ratio, what);
        if (target > 0.0)
        {
            const bool met = atLeast ? ratio >= target : ratio <= target;
            allMet = allMet && met;
            ++targetsChecked;
            std::printf ("  (target %s %g: %s)", atLeast ? ">=" : "<=", target, met ? "met" : "MISSED");
        }
        std::printf ("\n");
    }
};

// main() for a benchmark executable that ends with the ratio summary.
inline int runWithRatios (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace quorin
