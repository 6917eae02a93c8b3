#pragma once

#include "engine/ReverseEngine.h"

#include <array>
#include <limits>

namespace quorin
{

// The raw values of the seven parameters, in their own units, as one block reads them.
struct BlockControls
{
    float mix, clock, speed, volume, repeats, sync, bypass;
};

// The signal path of one block, in place: turns the controls and the tempo
// into targets for the window, the speed, the mix and the output gain, glides
// four smoothed values towards them sample by sample, runs the first two
// channels through an engine each and writes back the equal-power blend of
// dry and wet times the gain. Channels from the third on are left as they
// came. Allocates nothing and takes no locks.
//
// While both engines have run every block together they are in step, and a
// stereo block runs them as one (ReverseEngine::processInStep): the same
// output, with the work that does not depend on the signal done once.
// Otherwise (a mono track) each engine runs on its own, and once the controls
// have settled, a stretch of samples at a time (ReverseEngine::processRun).
class BlockProcessor
{
public:
    // Prepares both engines and starts the window and the mix from the
    // controls as they are, the free window even while SYNC is on.
    void prepare (double sampleRate, float clock, float mix) noexcept;

    // Processes numSamples samples of numChannels channels at sampleRate.
    // bpm is the tempo SYNC follows; it is used only while SYNC is on.
    // Returns the division the block used, -1 for none.
    int process (float* const* channels, int numChannels, int numSamples,
                 const BlockControls& controls, double bpm, double sampleRate) noexcept;

private:
    static constexpr int kEngineChannels = 2;
    static constexpr double kDefaultSampleRate = 48000.0;   // until a usable rate is seen

    struct Targets
    {
        double logSeconds, speedRatio, mix, gain;
    };

    void setRate (double sampleRate) noexcept;
    void restartBrokenSmoothers (const Targets&) noexcept;
    void updateDerived() noexcept;
    [[gnu::noinline]] void runInStep (float* left, float* right, int numSamples, const Targets&, int repeats) noexcept;
    [[gnu::noinline]] void runOneByOne (float* const* channels, int engineChannels, int numSamples, const Targets&, int repeats) noexcept;
    void runSettled (float* samples, int numSamples, ReverseEngine&, int repeats) noexcept;
    template <typename Channels>
    int glideWhileMoving (int numSamples, const Targets&, Channels&& processChannels) noexcept;
    template <typename Channels>
    void forEachSample (int numSamples, const Targets&, Channels&& processChannels) noexcept;
    float blend (float wet, float dry) const noexcept;

    std::array<ReverseEngine, kEngineChannels> engines;
    bool enginesInStep = true;   // engine 1 has run whenever engine 0 has
    double smoothedLogSeconds = 0.0;
    double smoothedMix = 0.5;
    double smoothedGain = 1.0;
    double smoothedSpeedRatio = 1.0;

    // One-pole coefficients of the smoothers, for `rate`.
    double rate = std::numeric_limits<double>::quiet_NaN();
    double windowCoeff = 0.0, speedCoeff = 0.0, fastCoeff = 0.0;

    // Values derived from the smoothers, kept while the smoothers stand still.
    double derivedLogSeconds = std::numeric_limits<double>::quiet_NaN();   // NaN: nothing derived yet
    double windowSeconds = 0.0;
    double derivedMix = std::numeric_limits<double>::quiet_NaN();
    double wetWeight = 0.0, dryWeight = 0.0;
};

} // namespace quorin
