// The optimised engine against the plain step-by-step oracle: bit for bit the
// same output over seconds of varied material and moving controls.

#include "engine/ReverseEngine.h"
#include "ReverseEngineOracle.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

namespace
{

using quorin::ReverseEngine;
using quorin::ReverseEngineOracle;
using quorin::TestSignal;

// Each run lasts three seconds; the glides reach their end value exactly at this time and hold it
// after.
constexpr double kRunSeconds = 3.0;

// Geometric glide from one value to another over the whole run.
double glide (double from, double to, double t)
{
    // The exponent is clamped to 1, so the value stays at `to` once t passes the run. For example,
    // gliding from 0.416 to 2.3565 gives about 0.99 at t = 1.5, because the ratio 5.66 is raised
    // to the power 0.5.
    return from * std::pow (to / from, std::min (t / kRunSeconds, 1.0));
}

// Controls as functions of the time since the run started.
struct ControlPath
{
    const char* name;
    // Captureless lambdas convert to these plain function pointers, so each path is a constant
    // table entry.
    double (*seconds) (double t);
    double (*speed) (double t);
    int (*repeats) (double t);
    bool prepareAgainHalfway;   // at another rate, with the tone and section states carried over
};

const ControlPath kPaths[] = {
    { "steady",
      [] (double) { return 1.3371; },
      [] (double) { return 1.0; },
      [] (double) { return 2; },
      false },
    { "gliding",
      [] (double t) { return glide (0.416, 2.3565, t); },
      [] (double t) { return glide (2.0, 0.5, t); },
      [] (double t) { return t < 0.75 ? 1 : t < 1.5 ? 12 : t < 2.25 ? 3 : 0; },
      false },
    { "synced",
      [] (double t) { return t < 1.0 ? 0.04 : t < 2.0 ? 0.04 * std::pow (6.25, t - 1.0) : 0.0625; },
      [] (double) { return 2.0; },
      [] (double t) { return t < 2.0 ? 10 : 4; },
      false },
    { "preparedAgain",   // also glides across the clock-following cut-off's cap
      [] (double t) { return glide (0.1, 0.35, t); },
      [] (double t) { return 1.5 + 0.2 * std::sin (t); },
      [] (double) { return 5; },
      true },
};

// Googletest calls this to show a failing parameter by its name instead of its raw bytes.
void PrintTo (const ControlPath& path, std::ostream* os)
{
    *os << path.name;
}

class EngineMatchesOracle : public ::testing::TestWithParam<std::tuple<double, ControlPath>>
{
};

TEST_P (EngineMatchesOracle, SameOutputBitForBit)
{
    // Named variables, not a structured binding: the lambda below captures them.
    const double rate = std::get<0> (GetParam());
    const ControlPath& path = std::get<1> (GetParam());
    auto engine = std::make_unique<ReverseEngine>();
    auto oracle = std::make_unique<ReverseEngineOracle>();

    double worst = 0.0, worstAt = 0.0, peak = 0.0;
    // Both engines are prepared again on every call, so a second call switches them to a new rate
    // together. The test signal also restarts at that rate.
    auto run = [&] (double sampleRate, double fromSeconds, double toSeconds)
    {
        engine->prepare (sampleRate);
        oracle->prepare (sampleRate);
        TestSignal signal (sampleRate);
        // This truncates to whole calls: 1.5 s at 44100 Hz gives 66150 calls.
        const auto calls = static_cast<long> ((toSeconds - fromSeconds) * sampleRate);
        for (long n = 0; n < calls; ++n)
        {
            const double t = fromSeconds + double (n) / sampleRate;
            const float x = signal.next();
            // Controls are read at the absolute time t, so the second half carries on along the
            // path instead of starting it over.
            const float a = engine->process (x, path.seconds (t), path.speed (t), path.repeats (t));
            const float b = oracle->process (x, path.seconds (t), path.speed (t), path.repeats (t));
            // The sum is taken in double, so even a one-bit difference between the float outputs
            // breaks the expectation that `worst` stays 0.
            const double difference = std::fabs (double (a) - double (b));
            if (difference > worst)
            {
                worst = difference;
                worstAt = t;
            }
            peak = std::max (peak, std::fabs (double (b)));
        }
    };

    if (path.prepareAgainHalfway)
    {
        run (rate, 0.0, kRunSeconds / 2);
        // 44100 Hz switches to 96000 Hz, and every other rate switches to 44100 Hz, so the rate
        // always changes.
        run (rate == 44100.0 ? 96000.0 : 44100.0, kRunSeconds / 2, kRunSeconds);
    }
    else
    {
        run (rate, 0.0, kRunSeconds);
    }

    EXPECT_EQ (worst, 0.0) << "largest difference at t = " << worstAt << " s";
    EXPECT_GT (peak, 0.1) << "the run never got past the noise floor, so it proved nothing";
}

INSTANTIATE_TEST_SUITE_P (RatesAndControlPaths, EngineMatchesOracle,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0),
                                              ::testing::ValuesIn (kPaths)),
                          [] (const auto& test)
                          {
                              // This builds test names such as "gliding_48000" from the path name
                              // and the whole-number rate.
                              return std::string (std::get<1> (test.param).name) + "_"
                                     + std::to_string (static_cast<int> (std::get<0> (test.param)));
                          });

} // namespace
