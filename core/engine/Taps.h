#pragma once

#include "engine/Recorder.h"
#include "engine/Slots.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <type_traits>

namespace quorin
{

struct ReverseEngineProbe;

// The repeat taps: up to kMaxRepeats reversed reads of the one recording,
// spaced a window apart, each with a gain that glides towards its level and,
// from the first repeat on, a one-pole low-pass that darkens it. At the end
// of every window the read jumps back; an equal-power crossfade over the
// window's last part hides the jump. Where the taps read and how loud they
// are never depends on the input, so one Taps can read the rings of several
// channels on the same clock, each channel with its own low-pass states.
class Taps
{
public:
    static constexpr int kMaxRepeats = 10;

    // One channel's low-pass state per tap; entry 0 is unused, tap 0 is not filtered.
    using LowPasses = std::array<double, kMaxRepeats>;

    // What the taps of `channels` channels read from and filter with.
    template <std::size_t channels>
    struct Channels
    {
        std::array<const Recorder::Ring*, channels> rings;
        std::array<LowPasses*, channels> lowPasses;
    };

    // Where one read falls in the ring, tap after tap: tap k reads 7520 k
    // slots further back than tap 0. Once the read is nine windows into the
    // recording, read - 7520 k is exact in double for every tap, so its floor
    // is floor(read) - 7520 k: one floor serves all taps and each next index
    // is a step back by a window. Before that each tap takes its own floor, as
    // the plain formula does.
    class Read
    {
    public:
        Read() = default;

        // The window start is a whole multiple of the window within one window
        // of the read; far enough into the recording the read's distance from
        // it is exact, so the read's slot is found from the start's slot.
        Read (double position, const Recorder::WindowStart& start) noexcept
            : read (position),
              stepping (position >= kLastTapLag && position < Slots::kExactLimit)
        {
            index = stepping ? Slots::wrapIndex (start.index + static_cast<int> (Slots::floorToSlot (position - start.position)))
                             : Slots::ringIndex (Slots::floorToSlot (position));
        }

        // The ring index of tap k's read (k > 0), given tap k - 1's.
        int tapIndex (int k, int previousTapIndex) const noexcept
        {
            if (stepping)
            {
                const int stepped = previousTapIndex - Slots::kWindowSlots;
                return stepped < 0 ? stepped + Slots::kBufferSlots : stepped;
            }
            return Slots::ringIndex (Slots::floorToSlot (read - double (Slots::kWindowSlots) * k));
        }

        // Tap 0's.
        int ringIndex() const noexcept { return index; }

    private:
        double read = 0.0;
        bool stepping = false;
        int index = 0;
    };

    // Where the taps read on one call, worked out before it: tap 0's main
    // read and, in the crossfade, its second read and the two weights. The
    // lags and the crossfade angle are the same for every tap.
    struct Reads
    {
        Read main;
        Read second;
        double fadeIn = 0.0;
        double fadeOut = 1.0;
        bool crossfading = false;
    };

    // Until prepared, the gains stand still at 0 while the active taps are
    // read and filtered at sampleRate.
    explicit Taps (double sampleRate) noexcept
    {
        for (int active = 0; active <= kMaxRepeats; ++active)
            for (int k = 0; k < kMaxRepeats; ++k)
                targets[active][k] = k < active ? level (k) : 0.0;
        setLowPasses (sampleRate);
    }

    // Coefficients for the rate, and the taps restarted: tap 0 at full gain
    // at once, the others silent until they fade in.
    void prepare (double sampleRate) noexcept
    {
        setLowPasses (sampleRate);
        gainCoeff = 1.0 - std::exp (-1.0 / (sampleRate * kGainSmoothingSeconds));
        std::fill (std::begin (gain), std::end (gain), 0.0);
        gain[0] = 1.0;
        settledActiveTaps = kGainsMoving;
    }

    // The reads of a call whose recorder step ends at `position` and `phase`.
    static void plan (Reads& reads, const Recorder& recorder, double position, double phase, double speed) noexcept
    {
        const auto& start = recorder.currentWindowStart();
        reads.main = Read (position - readLag (phase, speed), start);
        reads.crossfading = phase > kCrossfadeStart;
        if (reads.crossfading)
        {
            const double t = (phase - kCrossfadeStart) / kCrossfadeLength;
            reads.second = Read (position - crossfadeLag (phase, speed), start);
            reads.fadeIn = std::sin (kHalfPi * t);
            reads.fadeOut = std::cos (kHalfPi * t);
        }
    }

    // A channel's taps start again from silence.
    static void clear (LowPasses& lowPasses) noexcept
    {
        lowPasses.fill (0.0);
    }

    // The sum of the taps of each channel, read as planned. activeTaps is 1 to kMaxRepeats.
    template <std::size_t channels>
    std::array<double, channels> mix (const Channels<channels>& each, const Reads& reads, int activeTaps) noexcept
    {
        if (activeTaps != settledActiveTaps)
            moveGains (activeTaps);

        if (reads.crossfading || tapsToVisit > 1)
            return mixAll (each, reads);

        // The usual case at one repeat: tap 0 alone, outside the crossfade.
        std::array<double, channels> wet;
        for (std::size_t c = 0; c < channels; ++c)
            wet[c] = double ((*each.rings[c])[(std::size_t) reads.main.ringIndex()]) * gain[0];
        return wet;
    }

    // How far behind the write position the main read of tap 0 lies.
    static double readLag (double phase, double speed) noexcept
    {
        return Slots::windowLag ((1.0 + speed) * phase * Slots::kWindowSlots);
    }

    // How far behind the write position the crossfade's second read of tap 0 lies.
    static double crossfadeLag (double phase, double speed) noexcept
    {
        return Slots::windowLag ((phase - 1.0) * (1.0 + speed) * Slots::kWindowSlots);
    }

    // The level tap k glides to while it is active: the first repeat is as
    // loud as the direct read, each further one kRepeatLevel quieter.
    static double level (int k) noexcept
    {
        return k <= 1 ? 1.0 : std::pow (kRepeatLevel, k - 1);
    }

private:
    friend struct ReverseEngineProbe;

    static constexpr double kRepeatLevel = 0.72;
    static constexpr double kFirstRepeatCutoff = 16000.0;   // Hz, darkened by kDarkeningPerRepeat^k
    static constexpr double kDarkeningPerRepeat = 0.88;
    static constexpr double kTwoPi = 6.2831853;             // as the one-pole coefficients have it
    static constexpr double kHalfPi = 1.5707963267948966;
    static constexpr double kGainSmoothingSeconds = 0.015;
    static constexpr double kSilentGain = 0.0001;           // a fading tap below this is not read
    static constexpr double kCrossfadeStart = 0.87;         // phase
    static constexpr double kCrossfadeLength = 0.13;
    static constexpr double kLastTapLag = double (Slots::kWindowSlots) * (kMaxRepeats - 1);
    static constexpr int kGainsMoving = -1;

    void setLowPasses (double sampleRate) noexcept
    {
        for (int k = 0; k < kMaxRepeats; ++k)
            lowPassCoeff[k] = 1.0 - std::exp (-kTwoPi * kFirstRepeatCutoff * std::pow (kDarkeningPerRepeat, k) / sampleRate);
    }

    // Every tap's gain moves on every call, sounding or not. Once a step has
    // left all of them unchanged they sit at their fixed point: further steps
    // towards the same targets change nothing, so they are skipped until the
    // number of active taps changes. Out of line: the usual call skips it.
    [[gnu::noinline]] void moveGains (int activeTaps) noexcept
    {
        const double* target = targets[activeTaps];
        bool moved = false;
        for (int k = 0; k < kMaxRepeats; ++k)
        {
            const double next = gain[k] + (target[k] - gain[k]) * gainCoeff;
            moved = moved || next != gain[k];
            gain[k] = next;
        }
        settledActiveTaps = moved ? kGainsMoving : activeTaps;

        // An inactive tap sounds until its gain has faded below kSilentGain;
        // after that it is not read and its low-pass holds its state.
        soundingTaps = (1u << activeTaps) - 1u;
        tapsToVisit = activeTaps;
        for (int k = activeTaps; k < kMaxRepeats; ++k)
        {
            if (gain[k] >= kSilentGain)
            {
                soundingTaps |= 1u << k;
                tapsToVisit = k + 1;
            }
        }
    }

    // Any number of taps, in or out of the crossfade. Out of line, so the
    // short path of a single tap stays short.
    template <std::size_t channels>
    [[gnu::noinline]] std::array<double, channels> mixAll (const Channels<channels>& each, const Reads& reads) noexcept
    {
        return reads.crossfading ? sum<true> (each, reads) : sum<false> (each, reads);
    }

    // The sum of the sounding taps, added up in tap order. Each tap's read
    // position is worked out once for all channels.
    template <bool crossfading, std::size_t channels>
    std::array<double, channels> sum (const Channels<channels>& each, const Reads& reads) noexcept
    {
        int mainIndex = reads.main.ringIndex();
        int secondIndex = reads.second.ringIndex();
        auto tapValue = [&] (std::size_t c)
        {
            const auto& ring = *each.rings[c];
            const double v = double (ring[(std::size_t) mainIndex]);
            if constexpr (crossfading)
                return double (ring[(std::size_t) secondIndex]) * reads.fadeIn + v * reads.fadeOut;
            return v;
        };

        std::array<double, channels> wet;
        for (std::size_t c = 0; c < channels; ++c)
        {
            wet[c] = 0.0;
            wet[c] += tapValue (c) * gain[0];
        }
        auto addTap = [&] (int k, auto everyTapSounds)
        {
            mainIndex = reads.main.tapIndex (k, mainIndex);
            if constexpr (crossfading)
                secondIndex = reads.second.tapIndex (k, secondIndex);
            if constexpr (! decltype (everyTapSounds)::value)
                if ((soundingTaps >> k & 1u) == 0)
                    return;
            for (std::size_t c = 0; c < channels; ++c)
            {
                const double v = tapValue (c);
                double& state = (*each.lowPasses[c])[(std::size_t) k];
                state = state + (v - state) * lowPassCoeff[k];
                wet[c] += state * gain[k];
            }
        };
        if (soundingTaps == (1u << tapsToVisit) - 1u)   // the usual case: no silent tap in between
            for (int k = 1; k < tapsToVisit; ++k)
                addTap (k, std::true_type {});
        else
            for (int k = 1; k < tapsToVisit; ++k)
                addTap (k, std::false_type {});
        return wet;
    }

    double gain[kMaxRepeats] = {};
    double gainCoeff = 0.0;
    double targets[kMaxRepeats + 1][kMaxRepeats] = {};   // [active taps][tap]: 0 for an inactive tap
    double lowPassCoeff[kMaxRepeats] = {};               // 1 - c of each tap's low-pass
    int settledActiveTaps = kGainsMoving;
    unsigned soundingTaps = 1;                           // one bit per tap that is read, tap 0 lowest
    int tapsToVisit = 1;                                 // up to the highest sounding tap
};

} // namespace quorin
