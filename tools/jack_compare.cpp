// quorin_jack_compare: lines a recording of QUORIN running live (on JACK, in the
// app or in an LV2 host) up with the processor linked directly, and reports how
// close they are.
//
//   quorin_jack_compare SIGNAL.wav RECORDING.wav STATE.xml [--tolerance T]
//   quorin_jack_compare --make-signal SIGNAL.wav RATE SECONDS
//   quorin_jack_compare --level RECORDING.wav
//
// The signal is stereo noise bursts with gaps, so the reversed repeats are heard
// on their own between them; its first sample is not zero, which marks its entry.
// A second of silence follows: jack-play leaves as soon as it has read the whole
// file, dropping what is still in its ring buffer, so that must be silence.
//
// Before the signal arrives the processor's input is silence, so its output is
// the engine's noise floor, which depends only on how many samples it has run
// since prepareToPlay. Matching the recording's first samples against the
// processor's output for silence gives that count at the recording's start; the
// first sample where the recording leaves the silent output is where the signal
// came in. The offline run then starts with that much silence before the signal
// and must give the recording from there on.
//
// What reached the plug-in is not always the file from its first sample on:
// jack-play's zero-order hold (jack-play -c 3, the one resampler that leaves
// samples as they are) repeats the first sample, and jack-play connects its ports
// one by one only after it has started, so each channel's first periods can go
// nowhere. Until the first reversed window plays back, a channel's output is its
// silent output plus the dry input, which tells which signal sample reached it
// first; the offline run feeds each channel from there (each channel has its
// own engine).
//
// With MIX 0 there is no noise floor to count samples by: the recording must be
// the input times the gain (to a float rounding), and the difference to the
// processor is only reported.
//
// The state is the processor's state XML (as the app's settings hold it), or
// a state file; one the processor cannot read is refused (exit 2).
// Prints the alignment and the largest difference; exits 1 when the recording
// does not line up or differs by more than the tolerance (default 0: exact).
//
// --level prints a recording's RMS and peak over all its channels, for tests
// that only need to know whether audio passed ("rms 0.0631 peak 0.2140"); it
// exits 1 when a sample is not finite.

#include "AudioFiles.h"
#include "PluginProcessor.h"
#include "ProcessorRun.h"
#include "StateInput.h"
#include "rules/Controls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>

namespace
{
constexpr double kLongestStartSeconds = 30.0;   // app start to recording start, at most
constexpr int kPrefixToMatch = 64;
constexpr int kSamplesToIdentify = 32;
constexpr int kCandidatesAround = 4;
constexpr int kChannels = 2;

// Where one channel's signal came in.
struct Entry
{
    int recordingIndex = 0;   // first recording sample that differs from the silent output
    int firstSample = 0;      // signal sample that arrived there (below 0: the first one, held)
};

struct Alignment
{
    int recordingStartsAt = 0;   // engine samples before the recording's first sample
    std::array<Entry, kChannels> entries;
};

struct Settings
{
    float mix = 0.0f;
    double gain = 0.0, dryGain = 0.0;
};

juce::AudioBuffer<float> runProcessor (const juce::MemoryBlock& state, double sampleRate, juce::AudioBuffer<float> input)
{
    QuorinProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    constexpr int kBlock = 512;
    processor.setRateAndBufferSizeDetails (sampleRate, kBlock);
    processor.prepareToPlay (sampleRate, kBlock);

    quorin::processInBlocks (processor, input, { kBlock });
    return input;
}

Settings readSettings (const juce::MemoryBlock& state)
{
    QuorinProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    Settings settings;
    settings.mix = processor.rawValue (quorin::kMixIndex);
    settings.gain = quorin::volumeToGain (processor.rawValue (quorin::kVolumeIndex));
    settings.dryGain = std::cos (juce::MathConstants<double>::halfPi * settings.mix) * settings.gain;
    return settings;
}

bool channelMatches (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b, int bStart,
                     int ch, int length, float tolerance)
{
    for (int i = 0; i < length; ++i)
        if (std::abs (a.getSample (ch, aStart + i) - b.getSample (ch, bStart + i)) > tolerance)
            return false;
    return true;
}

bool isSilent (const juce::AudioBuffer<float>& audio)
{
    return audio.getMagnitude (0, audio.getNumSamples()) == 0.0f;
}

// The first frame from which every channel sounds: the recorder runs a few
// cycles before its ports are connected, one by one, and records zeros.
int firstSoundingFrame (const juce::AudioBuffer<float>& audio)
{
    int sounding = 0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        int i = 0;
        while (i < audio.getNumSamples() && audio.getSample (ch, i) == 0.0f)
            ++i;
        sounding = std::max (sounding, i);
    }
    return sounding;
}

// Which signal sample reached a channel first, from the dry part of the output
// right after its entry; nothing when the dry part is too quiet to tell.
std::optional<int> firstDeliveredSample (const juce::AudioBuffer<float>& recording, const juce::AudioBuffer<float>& silentRun,
                                         int recordingStartsAt, int ch, int entersAt,
                                         const juce::AudioBuffer<float>& signal, double dryGain)
{
    if (dryGain < 0.01 || entersAt + kSamplesToIdentify > recording.getNumSamples())
        return std::nullopt;

    const int source = juce::jmin (ch, signal.getNumChannels() - 1);
    std::array<double, kSamplesToIdentify> input {};
    for (int k = 0; k < kSamplesToIdentify; ++k)
        input[(size_t) k] = (recording.getSample (ch, entersAt + k) - silentRun.getSample (ch, recordingStartsAt + entersAt + k)) / dryGain;

    constexpr double kClose = 1.0e-4;
    for (int first = -kSamplesToIdentify; first + kSamplesToIdentify < signal.getNumSamples(); ++first)
    {
        int k = 0;
        while (k < kSamplesToIdentify && std::abs (input[(size_t) k] - signal.getSample (source, juce::jmax (0, first + k))) < kClose)
            ++k;
        if (k == kSamplesToIdentify)
            return first;
    }
    return std::nullopt;
}

std::optional<Alignment> align (const juce::AudioBuffer<float>& recording, const juce::AudioBuffer<float>& silentRun,
                                const juce::AudioBuffer<float>& signal, const Settings& settings, float tolerance,
                                juce::String& problem)
{
    Alignment alignment;
    const int connected = firstSoundingFrame (recording);
    int from = 0;

    // A silent output (MIX 0 has no noise floor) lines up anywhere.
    if (! isSilent (silentRun))
    {
        const int searchable = silentRun.getNumSamples() - recording.getNumSamples();
        int start = connected;
        while (start < searchable && ! (channelMatches (silentRun, start, recording, connected, 0, kPrefixToMatch, tolerance)
                                        && channelMatches (silentRun, start, recording, connected, 1, kPrefixToMatch, tolerance)))
            ++start;
        if (start >= searchable)
        {
            problem = "the recording's first samples are nowhere in the processor's output for silence";
            return std::nullopt;
        }
        alignment.recordingStartsAt = start - connected;
        from = connected;
    }

    for (int ch = 0; ch < kChannels; ++ch)
    {
        int enters = from;
        while (enters < recording.getNumSamples()
               && channelMatches (silentRun, alignment.recordingStartsAt + enters, recording, enters, ch, 1, tolerance))
            ++enters;
        if (enters >= recording.getNumSamples())
        {
            problem = "the signal never reached channel " + juce::String (ch + 1);
            return std::nullopt;
        }
        const auto first = firstDeliveredSample (recording, silentRun, alignment.recordingStartsAt, ch, enters, signal, settings.dryGain);
        alignment.entries[(size_t) ch] = { enters, first.value_or (0) };
    }
    return alignment;
}

// The processor's input over the engine's whole run: silence, then on each
// channel the signal from the sample that reached it first (shifted by `shift`).
juce::AudioBuffer<float> engineInput (const juce::AudioBuffer<float>& signal, const Alignment& alignment, int shift, int length)
{
    juce::AudioBuffer<float> input (kChannels, length);
    input.clear();
    for (int ch = 0; ch < kChannels; ++ch)
    {
        const auto& entry = alignment.entries[(size_t) ch];
        const int source = juce::jmin (ch, signal.getNumChannels() - 1);
        const int start = alignment.recordingStartsAt + entry.recordingIndex;
        for (int i = 0; start + i < length && entry.firstSample + shift + i < signal.getNumSamples(); ++i)
            input.setSample (ch, start + i, signal.getSample (source, juce::jmax (0, entry.firstSample + shift + i)));
    }
    return input;
}

struct ChannelResult
{
    int shift = 0;
    int firstDifference = -1;   // recording sample
    double largest = 0.0, largestDry = 0.0;
};

ChannelResult compareChannel (const juce::AudioBuffer<float>& recording, int ch, int from, int recordingStartsAt,
                              const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& offline, double gain)
{
    ChannelResult result;
    for (int i = from; i < recording.getNumSamples(); ++i)
    {
        const float recorded = recording.getSample (ch, i);
        const double difference = std::abs (recorded - offline.getSample (ch, recordingStartsAt + i));
        if (difference > 0.0 && result.firstDifference < 0)
            result.firstDifference = i;
        result.largest = std::max (result.largest, difference);
        result.largestDry = std::max (result.largestDry, std::abs ((double) recorded - (double) input.getSample (ch, recordingStartsAt + i) * gain));
    }
    return result;
}

juce::String describeFirst (int first)
{
    if (first < 0)
        return "jack-play held its first sample for " + juce::String (-first) + " more";
    if (first > 0)
        return "its first " + juce::String (first) + " samples went out before jack-play's port was connected";
    return "from its first sample";
}

int usage (const juce::String& problem)
{
    std::cerr << "quorin_jack_compare: " << problem << "\n"
              << "usage: quorin_jack_compare SIGNAL.wav RECORDING.wav STATE.xml [--tolerance T]\n"
              << "       quorin_jack_compare --make-signal SIGNAL.wav RATE SECONDS\n"
              << "       quorin_jack_compare --level RECORDING.wav\n";
    return 2;
}

int printLevel (const juce::File& file)
{
    const auto recording = quorin::readWav (file);
    if (! recording)
        return usage ("cannot read " + file.getFullPathName());

    const auto& samples = recording->samples;
    double sumOfSquares = 0.0, peak = 0.0;
    long notFinite = 0;
    for (int ch = 0; ch < samples.getNumChannels(); ++ch)
        for (int i = 0; i < samples.getNumSamples(); ++i)
        {
            const double x = samples.getSample (ch, i);
            if (! std::isfinite (x))
            {
                ++notFinite;
                continue;
            }
            sumOfSquares += x * x;
            peak = std::max (peak, std::abs (x));
        }
    const double count = std::max (1.0, (double) samples.getNumChannels() * samples.getNumSamples());
    std::cout << "rms " << juce::String (std::sqrt (sumOfSquares / count), 4)
              << " peak " << juce::String (peak, 4) << std::endl;
    if (notFinite > 0)
    {
        std::cerr << "quorin_jack_compare: " << notFinite << " samples are not finite" << std::endl;
        return 1;
    }
    return 0;
}

int makeSignal (const juce::File& file, double rate, double seconds)
{
    constexpr double kBurstSeconds = 0.3, kPeriodSeconds = 0.5, kTrailingSilenceSeconds = 1.0;
    juce::Random random (1234);
    const int sounding = (int) (rate * seconds);
    juce::AudioBuffer<float> signal (kChannels, sounding + (int) (rate * kTrailingSilenceSeconds));
    for (int i = 0; i < signal.getNumSamples(); ++i)
    {
        const bool inBurst = i < sounding && std::fmod (i / rate, kPeriodSeconds) < kBurstSeconds;
        for (int ch = 0; ch < kChannels; ++ch)
            signal.setSample (ch, i, inBurst ? 0.05f + 0.35f * (random.nextFloat() - 0.5f) : 0.0f);
    }
    return quorin::writeWav (file, signal, rate) ? 0 : usage ("cannot write " + file.getFullPathName());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (args.size() == 4 && args[0] == "--make-signal")
        return makeSignal (cwd.getChildFile (args[1]), args[2].getDoubleValue(), args[3].getDoubleValue());
    if (args.size() == 2 && args[0] == "--level")
        return printLevel (cwd.getChildFile (args[1]));
    if (args.size() != 3 && ! (args.size() == 5 && args[3] == "--tolerance"))
        return usage ("wrong arguments");

    const auto signal = quorin::readWav (cwd.getChildFile (args[0]));
    const auto recording = quorin::readWav (cwd.getChildFile (args[1]));
    if (! signal || ! recording || recording->samples.getNumChannels() != kChannels)
        return usage ("cannot read the signal or the stereo recording");
    if (signal->sampleRate != recording->sampleRate)
        return usage ("the signal and the recording have different sample rates");

    juce::String stateProblem;
    const auto stateBlob = quorin::readStateArgument (cwd.getChildFile (args[2]), stateProblem);
    if (! stateBlob)
        return usage (stateProblem);
    const auto& state = *stateBlob;
    const auto settings = readSettings (state);
    const float tolerance = args.size() == 5 ? args[4].getFloatValue() : 0.0f;
    const double rate = recording->sampleRate;
    const auto& recorded = recording->samples;

    juce::AudioBuffer<float> silence (kChannels, (int) (kLongestStartSeconds * rate) + recorded.getNumSamples());
    silence.clear();
    const auto silentRun = runProcessor (state, rate, silence);

    juce::String problem;
    const auto alignment = align (recorded, silentRun, signal->samples, settings, tolerance, problem);
    if (! alignment)
    {
        std::cout << "FAIL: " << problem << std::endl;
        return 1;
    }

    // Each channel has its own engine: each keeps the shift that fits it best.
    const int engineLength = alignment->recordingStartsAt + recorded.getNumSamples();
    const int from = std::min (alignment->entries[0].recordingIndex, alignment->entries[1].recordingIndex);
    std::array<std::optional<ChannelResult>, kChannels> best;
    for (int shift = -kCandidatesAround; shift <= kCandidatesAround; ++shift)
    {
        const auto input = engineInput (signal->samples, *alignment, shift, engineLength);
        const auto offline = runProcessor (state, rate, input);
        for (int ch = 0; ch < kChannels; ++ch)
        {
            auto result = compareChannel (recorded, ch, from, alignment->recordingStartsAt, input, offline, settings.gain);
            result.shift = shift;
            if (! best[(size_t) ch] || result.largest < best[(size_t) ch]->largest)
                best[(size_t) ch] = result;
        }
    }

    const bool noiseFloor = ! isSilent (silentRun);
    std::cout << "alignment: the engine had run "
              << (noiseFloor ? juce::String (alignment->recordingStartsAt) : juce::String ("an unknown number of"))
              << " samples when the recording began\n";
    double largest = 0.0, largestDry = 0.0;
    for (int ch = 0; ch < kChannels; ++ch)
    {
        const auto& entry = alignment->entries[(size_t) ch];
        const auto& result = *best[(size_t) ch];
        const int arrivedAfter = alignment->recordingStartsAt + entry.recordingIndex;
        std::cout << "channel " << ch + 1 << ": the signal came in at recording sample " << entry.recordingIndex << " ("
                  << (noiseFloor ? juce::String (arrivedAfter) + " samples, " + juce::String (arrivedAfter / rate, 3) + " s after prepareToPlay; "
                                 : juce::String())
                  << describeFirst (entry.firstSample + result.shift) << "); largest difference to the processor linked directly "
                  << juce::String (result.largest, 9);
        if (result.firstDifference >= 0)
            std::cout << ", the first at recording sample " << result.firstDifference;
        std::cout << "\n";
        largest = std::max (largest, result.largest);
        largestDry = std::max (largestDry, result.largestDry);
    }
    std::cout << "compared " << recorded.getNumSamples() - from << " samples per channel ("
              << juce::String ((recorded.getNumSamples() - from) / rate, 2) << " s)\n";

    if (! noiseFloor)
    {
        // The output is input x gain rounded to float: one rounding step apart at most.
        std::cout << "MIX 0: largest difference to the input times the gain (" << juce::String (settings.gain, 6) << ") "
                  << juce::String (largestDry, 9) << "\n";
        if (largestDry > tolerance + 1.0e-6)
        {
            std::cout << "FAIL: the recording is not the input times the gain" << std::endl;
            return 1;
        }
        return 0;
    }

    if (largest > tolerance)
    {
        std::cout << "FAIL: the recording differs from the processor by more than " << tolerance << std::endl;
        return 1;
    }
    return 0;
}
