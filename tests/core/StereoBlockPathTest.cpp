// A stereo block runs its two engines as one while they are in step. That
// must give exactly what two engines give one after the other: the stereo
// block path against two mono block paths fed a channel each. A mono path
// runs its engine 0 alone, built, prepared and driven like the stereo path's
// engine 1; while the stereo path runs one channel, the second mono path
// gets blocks of no channels, so its smoothers move and its engine rests.
// Once the controls have settled, a mono path runs stretches of samples at a
// time: held controls check that against the stereo path too.

#include "BlockProcessor.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using quorin::BlockControls;
using quorin::BlockProcessor;

// How the stereo path gets its channels, from a share of the run on.
enum class Layout
{
    stereo,
    oneChannel,     // the second engine sits out, and the two are out of step from then on
    sharedBuffer,   // both channels on the same samples: the second takes the first's output as input
};

struct LayoutFrom
{
    double at;
    Layout layout;
};

// Controls that each take over at a share of the run. REPEATS is stepped
// block by block instead.
struct ControlsFrom
{
    double at;
    BlockControls controls;   // mix, clock, speed, volume, repeats (unused), sync, bypass
};

// Every control moves, SYNC and BYPASS come and go.
const std::vector<ControlsFrom> kMovingControls {
    { 0.00, { 0.5f, 0.5f,   0.0f, 0.87f, 0.0f, 0.0f, 0.0f } },
    { 0.15, { 1.0f, 1.0f,   7.0f, 0.95f, 0.0f, 0.0f, 0.0f } },
    { 0.30, { 0.3f, 0.0f, -12.0f, 0.60f, 0.0f, 1.0f, 0.0f } },
    { 0.45, { 0.8f, 1.0f,  12.0f, 1.00f, 0.0f, 1.0f, 0.0f } },
    { 0.55, { 0.8f, 1.0f,  12.0f, 1.00f, 0.0f, 1.0f, 1.0f } },
    { 0.60, { 0.1f, 0.7f,  -5.0f, 0.01f, 0.0f, 1.0f, 0.0f } },
    { 0.75, { 0.6f, 0.2f,   3.0f, 0.80f, 0.0f, 0.0f, 0.0f } },
};

// Controls that never move, from CLOCK and MIX as prepared: the smoothers
// settle (SPEED +7 within about 5 s) and stay settled.
const std::vector<ControlsFrom> kHeldControls { { 0.0, { 0.7f, 0.5f, 7.0f, 0.87f, 0.0f, 0.0f, 0.0f } } };
const std::vector<ControlsFrom> kHeldShortWindow { { 0.0, { 1.0f, 1.0f, 0.0f, 0.95f, 0.0f, 0.0f, 0.0f } } };

struct PairCase
{
    const char* name;
    double sampleRate;
    double seconds;
    std::vector<int> blockSizes;   // used in turn
    bool sameMaterial;             // a mono signal on both channels
    std::vector<LayoutFrom> layouts;   // the first from 0
    std::vector<ControlsFrom> controlPath = kMovingControls;   // the first from 0
};

void PrintTo (const PairCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<LayoutFrom> kStereo { { 0.0, Layout::stereo } };

const PairCase kCases[] = {
    { "blocks512", 48000.0, 4.0, { 512 }, false, kStereo },
    { "blocks1", 44100.0, 1.0, { 1 }, false, kStereo },
    { "blocks8192", 96000.0, 3.0, { 8192 }, false, kStereo },
    { "mixedBlocks", 48000.0, 3.0, { 1, 17, 4096, 333, 64, 2 }, false, kStereo },
    { "monoMaterial", 48000.0, 3.0, { 256 }, true, kStereo },
    { "oneChannelBlocksThenStereo", 48000.0, 3.0, { 500 }, false,
      { { 0.0, Layout::stereo }, { 0.5, Layout::oneChannel }, { 0.55, Layout::stereo } } },
    { "sharedBufferThenStereo", 44100.0, 3.0, { 128 }, false,
      { { 0.0, Layout::stereo }, { 0.3, Layout::sharedBuffer }, { 0.4, Layout::stereo } } },
    { "heldControls", 48000.0, 8.0, { 512 }, false, kStereo, kHeldControls },
    { "heldControlsMixedBlocks", 44100.0, 3.0, { 1, 17, 4096, 333, 64, 2 }, false, kStereo, kHeldShortWindow },
    { "heldControlsOutOfStepThenShared", 48000.0, 8.0, { 300 }, false,
      { { 0.0, Layout::stereo }, { 0.7, Layout::oneChannel }, { 0.72, Layout::stereo },
        { 0.85, Layout::sharedBuffer }, { 0.9, Layout::stereo } }, kHeldControls },
};

// The entry in force at a share of the run; the first starts at 0.
template <typename Entry>
const Entry& entryAt (double share, const Entry* first, const Entry* end)
{
    const Entry* current = first;
    for (const Entry* e = first; e != end; ++e)
        if (share >= e->at)
            current = e;
    return *current;
}

class StereoBlockPath : public ::testing::TestWithParam<PairCase> {};
} // namespace

TEST_P (StereoBlockPath, EqualsTwoMonoPathsBitForBit)
{
    const auto& c = GetParam();
    const int total = (int) (c.seconds * c.sampleRate);
    const double bpm = 93.0;

    std::vector<float> material[2] = { std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };
    quorin::TestSignal leftSignal (c.sampleRate, 1), rightSignal (c.sampleRate, 2);
    for (int i = 0; i < total; ++i)
    {
        material[0][(size_t) i] = leftSignal.next();
        material[1][(size_t) i] = c.sameMaterial ? material[0][(size_t) i] : rightSignal.next();
    }

    auto stereo = std::make_unique<BlockProcessor>();
    auto left = std::make_unique<BlockProcessor>();
    auto right = std::make_unique<BlockProcessor>();
    for (auto* path : { stereo.get(), left.get(), right.get() })
        path->prepare (c.sampleRate, c.controlPath[0].controls.clock, c.controlPath[0].controls.mix);

    std::vector<float> both[2], alone[2];
    int block = 0;
    for (int start = 0; start < total; ++block)
    {
        const int n = std::min (c.blockSizes[(size_t) block % c.blockSizes.size()], total - start);
        const double share = double (start) / total;
        BlockControls controls = entryAt (share, c.controlPath.data(), c.controlPath.data() + c.controlPath.size()).controls;
        controls.repeats = float (block / 3 % 12);   // 0 to 11: every count, and one beyond each end
        const Layout layout = entryAt (share, c.layouts.data(), c.layouts.data() + c.layouts.size()).layout;

        for (int ch = 0; ch < 2; ++ch)
        {
            both[ch].assign (material[ch].begin() + start, material[ch].begin() + start + n);
            alone[ch] = both[ch];
        }

        float* leftAlone[] = { alone[0].data() };
        float* rightAlone[] = { alone[1].data() };
        int stereoDivision = 0, monoDivision = 0;
        if (layout == Layout::sharedBuffer)
        {
            float* shared[] = { both[0].data(), both[0].data() };
            stereoDivision = stereo->process (shared, 2, n, controls, bpm, c.sampleRate);
            monoDivision = left->process (leftAlone, 1, n, controls, bpm, c.sampleRate);
            alone[1] = alone[0];
            right->process (rightAlone, 1, n, controls, bpm, c.sampleRate);
            alone[0] = alone[1];   // the second channel's output landed on the first's samples
            both[1] = both[0];
        }
        else
        {
            float* channels[] = { both[0].data(), both[1].data() };
            const int stereoChannels = layout == Layout::stereo ? 2 : 1;
            stereoDivision = stereo->process (channels, stereoChannels, n, controls, bpm, c.sampleRate);
            monoDivision = left->process (leftAlone, 1, n, controls, bpm, c.sampleRate);
            right->process (rightAlone, stereoChannels - 1, n, controls, bpm, c.sampleRate);
        }
        ASSERT_EQ (stereoDivision, monoDivision);

        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < n; ++s)
                ASSERT_EQ (both[ch][(size_t) s], alone[ch][(size_t) s])
                    << "channel " << ch << ", sample " << start + s << " (block " << block << " of " << n << ")";
        start += n;
    }
}

INSTANTIATE_TEST_SUITE_P (BlockSizesMaterialAndLayouts, StereoBlockPath, ::testing::ValuesIn (kCases),
                          [] (const auto& test) { return std::string (test.param.name); });
