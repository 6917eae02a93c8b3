// quorin_presets: makes and auditions preset files.
//
//   quorin_presets write OUT.preset ID=VALUE...   a state file: the defaults with these
//                                                 parameters set (in their own units)
//   quorin_presets audition [FILE.preset...]      the factory presets (or these files)
//                                                 played on a plucked phrase, in numbers:
//                                                 peak, level, tail and how far from the default,
//                                                 and the peak on a drum loop (both inputs at -6 dBFS)

#include "PluginProcessor.h"
#include "PresetAudition.h"
#include "Presets.h"
#include "StateFiles.h"

#include <cstdio>
#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: quorin_presets write OUT.preset ID=VALUE...\n"
                 "       quorin_presets audition [FILE.preset...]\n";
    // Exit status 2 marks a usage error, the same status write returns for a bad ID=VALUE
    // argument; 1 is kept for a failed save or render.
    return 2;
}

// args[0] is the output path and the rest are ID=VALUE pairs, applied in order to a fresh
// processor's defaults, so a repeated ID ends with its last value.
int write (const juce::StringArray& args)
{
    QuorinProcessor processor;
    for (int i = 1; i < args.size(); ++i)
    {
        const auto id = args[i].upToFirstOccurrenceOf ("=", false, false);
        auto* parameter = processor.parameterState.getParameter (id);
        // With no '=' the whole argument is taken as the ID, so a bare parameter ID is found and
        // must still be refused by the '=' check.
        if (parameter == nullptr || ! args[i].containsChar ('='))
        {
            std::cerr << "quorin_presets: expected ID=VALUE with a parameter ID, got " << args[i] << "\n";
            return 2;
        }
        // getFloatValue gives 0 for text that is not a number, so "ID=abc" sets the parameter to 0
        // in its own units.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (args[i].fromFirstOccurrenceOf ("=", false, false).getFloatValue()));
    }

    // A relative output path resolves against the working directory; an absolute one is used as it
    // stands.
    const auto saved = quorin::saveStateFile (processor, juce::File::getCurrentWorkingDirectory().getChildFile (args[0]));
    if (saved.failed())
        std::cerr << "quorin_presets: " << saved.getErrorMessage() << "\n";
    return saved.wasOk() ? 0 : 1;
}

int audition (const juce::StringArray& files)
{
    std::vector<quorin::Preset> presets;
    // Named files replace the factory presets rather than add to them.
    if (files.isEmpty())
        presets = quorin::PresetLibrary::factoryPresets();
    for (const auto& path : files)
    {
        quorin::Preset preset;
        preset.file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        preset.name = preset.file.getFileNameWithoutExtension();
        presets.push_back (preset);
    }

    juce::String error;
    // The default sound that every row's difference column is measured against.
    const auto reference = quorin::renderPreset (nullptr, error);
    const auto input = quorin::pluckedPhrase();
    const auto drums = quorin::drumLoop();
    const auto peakOf = [] (const juce::AudioBuffer<float>& audio) { return quorin::decibels (audio.getMagnitude (0, audio.getNumSamples())); };
    const auto show = [] (const char* name, const quorin::Hearing& h, double drumsPeakDb)
    {
        std::printf ("%-26s %8.1f %10.1f %9.1f %11.1f %10.1f\n", name, h.peakDb, h.phraseRmsDb, h.tailSeconds, h.differenceDb, drumsPeakDb);
    };

    std::printf ("%-26s %8s %10s %9s %11s %10s\n", "", "peak dB", "level dB", "tail s", "vs default", "drums pk");
    show ("(input)", quorin::hear (input, reference), peakOf (drums));
    // The default row compares the reference with itself, which gives the baseline for the
    // difference column.
    show ("(default)", quorin::hear (reference, reference), peakOf (quorin::renderPreset (nullptr, error, drums)));
    int failures = 0;
    for (const auto& preset : presets)
    {
        const auto output = quorin::renderPreset (&preset, error);
        // error is shared by every render, so it is cleared after a failure; left set, it would
        // count each later preset as failed too.
        if (error.isNotEmpty())
        {
            std::cerr << error << "\n";
            error.clear();
            ++failures;
            continue;
        }
        // Each preset is rendered twice, once on the plucked phrase for the first four columns and
        // once on the drum loop for its peak.
        show (preset.name.toRawUTF8(), quorin::hear (output, reference), peakOf (quorin::renderPreset (&preset, error, drums)));
    }
    // Every preset is still listed before a single failure turns the exit status to 1.
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);
    // The subcommand word is stripped before dispatch: write needs at least its output path, while
    // audition may be given no files.
    if (args.size() >= 2 && args[0] == "write")
        return write (juce::StringArray (args.begin() + 1, args.size() - 1));
    if (args.size() >= 1 && args[0] == "audition")
        return audition (juce::StringArray (args.begin() + 1, args.size() - 1));
    return usage();
}
