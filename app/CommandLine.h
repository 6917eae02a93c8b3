#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace quorin
{
enum class TempoSourceKind
{
    fixed,
    jackTransport,
    midiClock
};

// What the command line asks of this run. Every field left empty keeps what
// the settings file says.
struct AppOptions
{
    bool headless = false;

    std::optional<juce::String> audioType;   // "ALSA" or "JACK"
    std::optional<juce::String> device;
    std::optional<double> sampleRate;
    std::optional<int> bufferSize;

    std::optional<juce::File> stateFile;
    std::optional<juce::File> settingsFile;

    std::optional<double> bpm;
    std::optional<TempoSourceKind> tempoSource;

    // --input-muted / --input-live: the audio input muted or not, remembered.
    std::optional<bool> inputMuted;

    // MIDI: a map file of bindings, the JACK MIDI ports to connect (empty:
    // the physical ones) and the ALSA MIDI inputs to open (a name or "all").
    std::optional<juce::File> midiMap;
    std::optional<juce::String> connectMidi;
    std::optional<juce::String> midiInput;

    std::optional<juce::String> jackName;
    // Present without a pattern (empty string): the physical ports.
    std::optional<juce::String> connectInputs;
    std::optional<juce::String> connectOutputs;

    bool overridesDeviceSetup() const noexcept
    {
        return audioType || device || sampleRate || bufferSize;
    }
};

struct CommandLine
{
    enum class Action
    {
        run,
        listDevices,
        help,
        version,
        error
    };

    Action action = Action::run;
    AppOptions options;
    juce::String error;   // for Action::error: what was wrong, in one line

    static constexpr int kUsageErrorStatus = 2;

    static CommandLine parse (const juce::StringArray& arguments);

    static juce::String usageLine();
    static juce::String helpText();
};

// The tempo range SYNC accepts, from the dialog and the command line alike.
struct TempoLimits
{
    static constexpr double kMinBpm = 1.0;
    static constexpr double kMaxBpm = 999.0;
    static constexpr double kDefaultBpm = 120.0;

    static bool accepts (double bpm) noexcept { return bpm >= kMinBpm && bpm <= kMaxBpm; }
    // The tempo a text gives: a plain decimal number in range, nothing else.
    static std::optional<double> parse (const juce::String& text);
    static juce::String refusal();
};
} // namespace quorin
