/*
 * Checks the processor's block path from several sides: how chooseWindow turns CLOCK, SYNC and
 * tempo into a division and window length, where the tempo comes from, how VOLUME maps to gain,
 * and that processBlock matches ReferenceBlock, a per-sample restatement of its smoothing and
 * blend, to within 1e-6 while every control moves. Further tests cover bypass, a dry mix, channel
 * counts, empty blocks, non-finite input and the absence of allocations and locks. Each test
 * builds its processor with makePrepared and drives it through setParam and runBlocks.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "ProcessorFixture.h"
#include "FixedPlayHead.h"
#include "rules/Controls.h"
#include "rules/Window.h"

#include <cmath>

using namespace quorin;

TEST (BlockProcessing, DivisionChoiceFollowsTempoAndClock)
{
    struct Case { double bpm; float clock; int division; double seconds; };
    // The cases imply that the division is round(8 × clock), with 0 meaning "1/2" (two beats, so
    // 1.0 s at 120 BPM), and that a division lasting over 4 s or under 0.04 s is passed over. At
    // 29 BPM "1/2" would last 4.14 s, so division 1 (1.5 beats, 3.10 s) is taken. At 3000 BPM a
    // CLOCK of 1.0 falls back to "1/2".
    const Case cases[] = {
        { 120.0, 0.0f,    0, 1.0 },
        { 120.0, 0.5f,    4, 0.25 },
        { 120.0, 1.0f,    8, 0.0625 },
        { 120.0, 0.0625f, 1, 0.75 },     // 8 x 0.0625 = 0.5 rounds away from zero
        { 30.0,  0.0f,    0, 4.0 },      // "1/2" lasts exactly 4 s and still fits
        { 29.0,  0.0f,    1, 1.5 * 60.0 / 29.0 },
        { 3000.0, 0.0f,   0, 0.04 },     // only "1/2" fits, exactly 0.04 s
        { 3000.0, 1.0f,   0, 0.04 },
    };

    for (const auto& c : cases)
    {
        const auto choice = quorin::chooseWindow (c.clock, true, c.bpm);
        EXPECT_EQ (choice.division, c.division) << c.bpm << " BPM, clock " << c.clock;
        EXPECT_NEAR (choice.seconds, c.seconds, 1e-12) << c.bpm << " BPM, clock " << c.clock;
    }

    // No division fits at 1.5 BPM, and SYNC off never picks one: the free window rules.
    for (const auto& [sync, bpm] : { std::pair { true, 1.5 }, std::pair { false, 120.0 } })
    {
        const auto choice = quorin::chooseWindow (0.3f, sync, bpm);
        EXPECT_EQ (choice.division, -1);
        // The fallback length is whatever ReverseEngine::bufferSeconds gives for CLOCK, the same
        // free length used with SYNC off.
        EXPECT_DOUBLE_EQ (choice.seconds, quorin::ReverseEngine::bufferSeconds (0.3f));
    }
}

TEST (BlockProcessing, TempoComesFromThePlayHeadWhenItIsUsable)
{
    struct Case { const char* what; bool hasPosition; std::optional<double> bpm; int division; };
    // With CLOCK at 0 the default tempo gives division 0. A 1.0 BPM tempo must therefore be
    // rejected, because taken at face value it would fit nothing and give -1, as the accepted 1.5
    // BPM case does.
    const Case cases[] = {
        { "no position",          false, std::nullopt, 0 },
        { "position, no tempo",   true,  std::nullopt, 0 },
        { "1.0 BPM is ignored",   true,  1.0,          0 },
        { "29 BPM",               true,  29.0,         1 },
        { "1.5 BPM fits nothing", true,  1.5,          -1 },
    };

    for (const auto& c : cases)
    {
        auto p = makePrepared();
        FixedPlayHead playHead;
        playHead.hasPosition = c.hasPosition;
        playHead.bpm = c.bpm;
        p->setPlayHead (&playHead);
        setParam (*p, "clock", 0.0f);
        setParam (*p, "sync", 1.0f);

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        EXPECT_EQ (p->syncDivisionIndex.load(), c.division) << c.what;
        // The play head lives on this loop's stack, so it is detached before the iteration ends
        // and destroys it.
        p->setPlayHead (nullptr);
    }
}

TEST (BlockProcessing, DivisionIsPublishedOnEveryBlockEvenBypassedOrEmpty)
{
    auto p = makePrepared();
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty (2, 0);

    setParam (*p, "sync", 1.0f);
    setParam (*p, "clock", 1.0f);
    setParam (*p, "bypass", 1.0f);
    p->processBlock (empty, midi);
    // CLOCK 1.0 gives division 8 at the default 120 BPM, even for a bypassed block of zero
    // samples.
    EXPECT_EQ (p->syncDivisionIndex.load(), 8);

    setParam (*p, "sync", 0.0f);
    setParam (*p, "bypass", 0.0f);
    juce::AudioBuffer<float> block (2, 32);
    block.clear();
    p->processBlock (block, midi);
    // With SYNC off the published index is -1, whatever CLOCK says.
    EXPECT_EQ (p->syncDivisionIndex.load(), -1);
}

TEST (BlockProcessing, VolumeMapsToOutputGain)
{
    struct Case { float volume; double gain; };
    // VOLUME is linear in decibels, 46 × volume − 40 dB: 1.0 gives +6 dB (gain 1.995), 0.5 gives
    // −17 dB and 0.87 sits near 0 dB. Below 0.02 the gain is exactly 0. The floats are widened to
    // double before the formula so the expected values match bit for bit.
    const Case cases[] = {
        { 0.87f, std::pow (10.0, (46.0 * (double) 0.87f - 40.0) / 20.0) },   // about +0.02 dB
        { 1.0f,  std::pow (10.0, 6.0 / 20.0) },
        { 0.5f,  std::pow (10.0, -17.0 / 20.0) },
        { 0.02f, std::pow (10.0, (46.0 * (double) 0.02f - 40.0) / 20.0) },
        { 0.019f, 0.0 },
        { 0.0f,  0.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (quorin::volumeToGain (c.volume), c.gain) << c.volume;

    EXPECT_NEAR (quorin::volumeToGain (0.87f), 1.0023, 1e-4);
    EXPECT_NEAR (quorin::volumeToGain (1.0f), 1.995, 1e-3);
}

namespace
{
// The block processing written out step by step, with engines of its own,
// to check the processor's smoothing, seeding, blend and channel handling.
class ReferenceBlock
{
public:
    // Engines are prepared at the processor's rate, and the window and mix are seeded from the
    // starting CLOCK and MIX, as the processor's preparation is expected to seed them.
    ReferenceBlock (double sampleRate, float clock, float mix) : fs (sampleRate)
    {
        for (auto& e : engines)
            e.prepare (fs);
        logSeconds = std::log (quorin::ReverseEngine::bufferSeconds (clock));
        smoothedMix = mix;
    }

    // Values in the processor's units: speed in semitones, repeats as a count, sync as a flag.
    struct Params { float mix, clock, speed, volume, repeats; bool sync; };

    void process (std::vector<std::vector<float>>& channels, size_t start, size_t n, const Params& p)
    {
        // Tempo is fixed at 120 BPM, the processor's default when no play head is set.
        const auto choice = quorin::chooseWindow (p.clock, p.sync, 120.0);
        const double logTarget = std::log (choice.seconds);
        // SPEED in semitones becomes a playback ratio: +12 gives 2.0, −12 gives 0.5, +7 about
        // 1.498.
        const double speedTarget = std::pow (2.0, (double) p.speed / 12.0);
        const double gainTarget = p.volume < 0.02f ? 0.0 : std::pow (10.0, (46.0 * (double) p.volume - 40.0) / 20.0);
        // One-pole coefficients 1 − exp(−1 / (τ · fs)): τ is 1.05 s for the window, 0.13 s for
        // speed and 15 ms for mix and gain. At 48 kHz the fast one is about 0.00139 per sample.
        const double cWindow = 1.0 - std::exp (-1.0 / (1.05 * fs));
        const double cFast = 1.0 - std::exp (-1.0 / (0.015 * fs));
        const double cSpeed = 1.0 - std::exp (-1.0 / (0.13 * fs));

        for (size_t s = start; s < start + n; ++s)
        {
            // The window is smoothed in log seconds, so a move from 0.1 s to 1 s glides by equal
            // ratios rather than equal steps. All four smoothers advance once per sample, before
            // either channel is computed.
            logSeconds += (logTarget - logSeconds) * cWindow;
            speedRatio += (speedTarget - speedRatio) * cSpeed;
            smoothedMix += ((double) p.mix - smoothedMix) * cFast;
            gain += (gainTarget - gain) * cFast;
            const double window = std::exp (logSeconds);
            const double pi = 3.141592653589793;
            // At most two channels are processed, each with its own engine; any further channel is
            // left as it came.
            for (size_t ch = 0; ch < channels.size() && ch < 2; ++ch)
            {
                const float x = channels[ch][s];
                const float y = engines[ch].process (x, window, speedRatio, (int) p.repeats);
                // Equal-power blend of wet y and dry x: mix 0 gives only the dry sample, 1 only
                // the wet, and 0.5 both at about 0.707. The sum is then scaled by the smoothed
                // gain and rounded to float.
                channels[ch][s] = (float) ((y * std::sin (pi / 2 * smoothedMix) + x * std::cos (pi / 2 * smoothedMix)) * gain);
            }
        }
    }

private:
    double fs;
    quorin::ReverseEngine engines[2];
    // Start values the first samples glide away from: a gain of 1.0 and a speed ratio of 1.0.
    double logSeconds = 0, smoothedMix = 0.5, gain = 1.0, speedRatio = 1.0;
};

struct ReferenceCase { double sampleRate; int channels; int blockSize; };

void PrintTo (const ReferenceCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, " << c.channels << " channels, blocks of " << c.blockSize;
}
} // namespace

class BlockProcessingReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P (BlockProcessingReference, MatchesTheStepsWhileEveryControlMoves)
{
    const auto [fs, numChannels, blockSize] = GetParam();
    // A 2.5 s run, so at 48 kHz the 256-sample blocks come to 468 full blocks and a last one of
    // 192.
    const int total = (int) (2.5 * fs);
    const auto input = makeSignal (total, fs, 7);

    using Params = ReferenceBlock::Params;
    // Parameter sets, each taking over at a fraction of the run.
    const std::pair<double, Params> schedule[] = {
        { 0.0, { 0.5f, 0.5f,   0.0f, 0.87f, 1.0f, false } },
        { 0.3, { 0.9f, 0.8f,   7.0f, 0.40f, 4.0f, false } },
        { 0.5, { 0.2f, 0.1f, -12.0f, 1.00f, 10.0f, true } },
        { 0.7, { 1.0f, 1.0f,  12.0f, 0.01f, 2.0f, true } },
        { 0.8, { 0.0f, 0.25f, -3.0f, 0.70f, 3.0f, false } },
    };

    auto p = makePrepared (fs, numChannels, blockSize);
    ReferenceBlock reference (fs, 0.5f, 0.5f);

    std::vector<std::vector<float>> expected ((size_t) numChannels, input);
    std::vector<std::vector<float>> actual ((size_t) numChannels, input);
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        Params params = schedule[0].second;
        // A set takes over on the first block starting at or after its fraction. At 48 kHz with
        // 256-sample blocks, the 0.3 set begins at sample 36096, the first block start past 36000.
        for (const auto& [at, set] : schedule)
            if (start >= at * total)
                params = set;

        setParam (*p, "mix", params.mix);
        setParam (*p, "clock", params.clock);
        setParam (*p, "speed", params.speed);
        setParam (*p, "volume", params.volume);
        setParam (*p, "repeats", params.repeats);
        setParam (*p, "sync", params.sync ? 1.0f : 0.0f);

        // Resizing with avoidReallocating keeps the buffer's memory when the last block is
        // shorter.
        buffer.setSize (numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, actual[(size_t) ch].data() + start, n);
        p->processBlock (buffer, midi);
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, actual[(size_t) ch].begin() + start);

        // The reference gets the same samples and parameters block by block, so any difference
        // comes from the processor's arithmetic.
        reference.process (expected, (size_t) start, (size_t) n, params);
    }

    // The 1e-6 tolerance allows for rounding but not for a different coefficient, seed or blend.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int s = 0; s < total; ++s)
            ASSERT_NEAR (actual[(size_t) ch][(size_t) s], expected[(size_t) ch][(size_t) s], 1e-6)
                << "channel " << ch << " sample " << s;
}

// At 44.1 kHz the 110250 samples end with a 170-sample block, and the mono layout runs a single
// engine.
INSTANTIATE_TEST_SUITE_P (RatesAndLayouts, BlockProcessingReference,
                          ::testing::Values (ReferenceCase { 48000.0, 2, 256 },
                                             ReferenceCase { 44100.0, 1, 512 },
                                             ReferenceCase { 96000.0, 2, 1000 }),
                          [] (const auto& instance)
                          {
                              // Gives names such as 48000Hz_2ch_block256, so a failing instance
                              // can be told apart.
                              const auto& c = instance.param;
                              return std::to_string ((int) c.sampleRate) + "Hz_" + std::to_string (c.channels) + "ch_block"
                                     + std::to_string (c.blockSize);
                          });

TEST (BlockProcessing, BypassLeavesTheBufferExactlyAsItCame)
{
    auto p = makePrepared();
    setParam (*p, "bypass", 1.0f);
    setParam (*p, "mix", 1.0f);
    setParam (*p, "volume", 0.2f);

    const auto input = makeSignal (4096, 48000.0);
    // Blocks of 333 do not divide 4096, so a short final block is covered too. The output must be
    // bit-identical despite MIX 1 and VOLUME 0.2.
    const auto out = runBlocks (*p, input, 2, 333);
    EXPECT_EQ (out[0], input);
    EXPECT_EQ (out[1], input);
}

TEST (BlockProcessing, MixZeroPassesTheDryInputTimesTheGain)
{
    auto p = makePrepared();
    setParam (*p, "volume", 1.0f);
    setParam (*p, "bypass", 1.0f);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p->processBlock (empty, midi);   // a bypassed block snaps the gain to its target
    setParam (*p, "bypass", 0.0f);
    setParam (*p, "mix", 0.0f);
    p->prepareToPlay (48000.0, 512); // re-seeds the mix at 0

    const auto input = makeSignal (2048, 48000.0);
    const auto out = runBlocks (*p, input, 2, 512);
    const double gain = quorin::volumeToGain (1.0f);
    // The gain is already at its target and the mix is seeded at 0, so every sample is the input
    // times one constant.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_FLOAT_EQ (out[0][i], (float) (input[i] * gain)) << i;
}

TEST (BlockProcessing, MonoRunsEngineZeroAndExtraChannelsAreUntouched)
{
    const auto input = makeSignal (48000, 48000.0, 3);

    auto stereo = makePrepared (48000.0, 2);
    const auto stereoOut = runBlocks (*stereo, input, 2, 256);
    EXPECT_EQ (stereoOut[0], stereoOut[1]);   // both engines start alike

    auto mono = makePrepared (48000.0, 1);
    EXPECT_EQ (runBlocks (*mono, input, 1, 256)[0], stereoOut[0]);

    auto wide = makePrepared (48000.0, 2);
    // Three channels go in; only the first two are processed, and the third must come back
    // unchanged.
    const auto wideOut = runBlocks (*wide, input, 3, 256);
    EXPECT_EQ (wideOut[0], stereoOut[0]);
    EXPECT_EQ (wideOut[2], input);
}

TEST (BlockProcessing, AnEmptyBlockChangesNothing)
{
    const auto input = makeSignal (9600, 48000.0);
    auto plain = makePrepared();
    const auto expected = runBlocks (*plain, input, 2, 4800);

    auto withEmpty = makePrepared();
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    // A zero-sample block advances no smoother and no engine, so the later output matches the
    // plain run exactly.
    withEmpty->processBlock (empty, midi);
    EXPECT_EQ (runBlocks (*withEmpty, input, 2, 4800), expected);
}

// NaN and infinities coming in reach neither the wet nor the dry path's
// output, at any mix, not even in the samples where they arrive.
TEST (BlockProcessing, NonFiniteInputDoesNotBreakTheEffect)
{
    auto input = makeSignal (96000, 48000.0);
    input[1000] = std::numeric_limits<float>::quiet_NaN();
    input[1001] = std::numeric_limits<float>::infinity();
    input[1002] = -std::numeric_limits<float>::infinity();
    // The 512 NaNs from sample 30000 straddle the 512-sample blocks starting at 29696 and 30208,
    // so one block begins in the middle of the run of NaNs.
    for (size_t i = 30000; i < 30512; ++i)
        input[i] = std::numeric_limits<float>::quiet_NaN();

    // Mix 0 and 1 each take one path alone; 0.5 blends both.
    for (const float mix : { 0.0f, 0.5f, 1.0f })
    {
        auto p = makePrepared();
        setParam (*p, "mix", mix);
        const auto out = runBlocks (*p, input, 2, 512);
        for (const auto& channel : out)
            for (size_t i = 0; i < channel.size(); ++i)
                ASSERT_TRUE (std::isfinite (channel[i])) << "mix " << mix << ", sample " << i;
    }
}

TEST (BlockProcessing, ProcessBlockNeitherAllocatesNorLocksUnderParameterTraffic)
{
    auto p = makePrepared (48000.0, 2, 1024);
    // SYNC on, a host tempo of 133 BPM and repeats at 10 keep the tempo and division path busy
    // while counting.
    setParam (*p, "sync", 1.0f);
    setParam (*p, "repeats", 10.0f);
    FixedPlayHead playHead;
    playHead.bpm = 133.0;
    p->setPlayHead (&playHead);

    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    const auto input = makeSignal (1024, 48000.0);
    buffer.copyFrom (0, 0, input.data(), 1024);
    buffer.copyFrom (1, 0, input.data(), 1024);

    {
        // The counter sees the framework's locks, or a zero below would prove nothing.
        AllocationCounter probe;
        juce::CriticalSection section;
        const juce::ScopedLock lock (section);
        ASSERT_EQ (probe.locks(), 1);
    }

    // Counting starts when the counter is made; each of the 20 blocks reuses the same buffer.
    AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
        p->processBlock (buffer, midi);
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.locks(), 0);

    // The host moves every parameter between blocks, so the smoothers, the
    // window, SYNC and BYPASS all change under processBlock.
    AllocationCounter underTraffic;
    for (int i = 0; i < 40; ++i)
    {
        {
            // Pause keeps the host-side parameter moves out of the count, so only processBlock is
            // measured.
            AllocationCounter::Pause host;
            moveEveryParameter (*p, i);
        }
        p->processBlock (buffer, midi);
    }
    EXPECT_EQ (underTraffic.allocations(), 0);
    EXPECT_EQ (underTraffic.locks(), 0);
    // The play head is on this test's stack and is detached before it goes out of scope.
    p->setPlayHead (nullptr);
}
