// quorin_render: runs a WAV file through the QUORIN processor linked directly,
// the reference the hosted plug-ins and the JACK recordings are compared with.
//
//   quorin_render IN.wav OUT.wav [--blocks 64[,7,...]] [--state BLOB] [--set ID=VALUE]... [--pre-roll N]
//
// --blocks    block sizes, used in turn (default 512)
// --state     a state blob (a state file), or its XML, restored before playback starts;
//             one the processor cannot read stops the render (exit 2)
// --set       a parameter in its own units (mix=0.3, speed=-5, repeats=4, sync=1)
// --bpm       the tempo a host's transport reports (default: no transport, as in the app)
// --pre-roll  N samples of silence processed before the input and dropped, as when
//             a host started playback N samples before the signal arrived
// --state-after-prepare
//             restore the state after prepareToPlay instead of before, as JUCE's LV2
//             wrapper does: it prepares the processor when the host instantiates it
//
// Otherwise parameters and state are applied before prepareToPlay, as a host restores a session.

#include "AudioFiles.h"
#include "OfflineRender.h"
#include "ProcessorRun.h"
#include "StateInput.h"

#include <iostream>

namespace
{
struct Options
{
    juce::File input, output, state;
    std::vector<int> blockSizes { 512 };
    std::vector<std::pair<juce::String, float>> settings;
    int preRoll = 0;
    double bpm = 0.0;
    bool stateAfterPrepare = false;
};

int usage (const juce::String& problem)
{
    std::cerr << "quorin_render: " << problem << "\n"
              << "usage: quorin_render IN.wav OUT.wav [--blocks N[,N...]] [--state BLOB] [--set ID=VALUE]... [--bpm BPM] [--pre-roll N] [--state-after-prepare]\n";
    return 2;
}

std::optional<Options> parse (const juce::StringArray& args, juce::String& problem)
{
    Options options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size();

        if (arg == "--state-after-prepare")
        {
            options.stateAfterPrepare = true;
            continue;
        }

        if (arg.startsWith ("--") && ! hasValue)
        {
            problem = arg + " needs a value";
            return std::nullopt;
        }

        if (arg == "--blocks")
        {
            options.blockSizes = quorin::parseBlockSizes (args[++i]);
            if (options.blockSizes.empty()) { problem = "bad block sizes " + args[i]; return std::nullopt; }
        }
        else if (arg == "--state")
        {
            options.state = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        }
        else if (arg == "--set")
        {
            const auto setting = args[++i];
            if (! setting.containsChar ('=')) { problem = "expected ID=VALUE, got " + setting; return std::nullopt; }
            options.settings.emplace_back (setting.upToFirstOccurrenceOf ("=", false, false),
                                           setting.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
        }
        else if (arg == "--bpm")
        {
            options.bpm = args[++i].getDoubleValue();
            if (options.bpm <= 0.0) { problem = "the tempo must be positive"; return std::nullopt; }
        }
        else if (arg == "--pre-roll")
        {
            options.preRoll = args[++i].getIntValue();
            if (options.preRoll < 0) { problem = "negative pre-roll"; return std::nullopt; }
        }
        else if (arg.startsWith ("--"))
        {
            problem = "unknown option " + arg;
            return std::nullopt;
        }
        else
        {
            positional.add (arg);
        }
    }

    if (positional.size() != 2)
    {
        problem = "expected an input and an output file";
        return std::nullopt;
    }
    options.input  = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return options;
}

// The state first, then the settings, whatever their order on the command line.
bool makeSetup (const Options& options, quorin::Setup& setup, juce::String& problem)
{
    if (options.state != juce::File())
    {
        const auto blob = quorin::readStateArgument (options.state, problem);
        if (! blob)
            return false;
        setup.push_back ({ *blob, {}, 0.0f });
    }

    for (const auto& [id, value] : options.settings)
        setup.push_back ({ {}, id, value });
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::String problem;
    const auto options = parse (juce::StringArray (argv + 1, argc - 1), problem);
    if (! options)
        return usage (problem);

    auto input = quorin::readWav (options->input);
    if (! input)
        return usage ("cannot read " + options->input.getFullPathName() + " as WAV");

    const int channels = input->samples.getNumChannels();
    if (channels > 2)
        return usage ("the processor takes mono or stereo, not " + juce::String (channels) + " channels");

    quorin::OfflineOptions offline;
    if (! makeSetup (*options, offline.setup, problem))
        return usage (problem);
    offline.bpm = options->bpm;
    offline.setupAfterPrepare = options->stateAfterPrepare;
    offline.largestBlock = *std::max_element (options->blockSizes.begin(), options->blockSizes.end());

    quorin::OfflineProcessor processor (channels, input->sampleRate, offline, problem);
    if (problem.isNotEmpty())
        return usage (problem);

    // Silence first, dropped, as when a host started playback before the signal arrived.
    juce::AudioBuffer<float> preRoll (channels, options->preRoll);
    preRoll.clear();
    processor.process (preRoll, options->blockSizes);
    processor.process (input->samples, options->blockSizes);

    if (! quorin::writeWav (options->output, input->samples, input->sampleRate))
    {
        std::cerr << "quorin_render: cannot write " << options->output.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
