#pragma once

#include "JackLink.h"
#include "Reporter.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <map>
#include <optional>

namespace quorin
{
// Opens the audio device the app is set up for, says what it opened, and keeps
// it: when the device or the JACK server goes away it says so, keeps the
// settings as they are, and opens the same setup again by itself when it is
// back, with the JACK ports connected as they were. Without any device it
// retries every few seconds. Runs on the message thread.
class AudioDeviceKeeper : private juce::Timer
{
public:
    struct Wiring
    {
        // Present without a pattern (empty): the physical ports.
        std::optional<juce::String> inputs, outputs;
        // The MIDI output ports to connect to the MIDI input port, kept
        // connected as they come and go.
        std::optional<juce::String> midi;
    };

    struct Request
    {
        std::unique_ptr<juce::XmlElement> setup;   // nullptr: the default device
        bool fallBackToDefault = true;              // as the framework does for a saved setup
        std::optional<double> sampleRate;           // asked for on the command line
        std::optional<int> bufferSize;
        Wiring wiring;
    };

    AudioDeviceKeeper (juce::AudioDeviceManager&, JackLink&, const Reporter&, int numInputs, int numOutputs);
    ~AudioDeviceKeeper() override;

    // Opens the device (closing whatever the holder opened) and starts watching.
    void start (Request);

    bool isRunning() const noexcept { return state == State::running; }

    // Whether the device setup differs from the one the app itself last opened,
    // that is, the user chose another in the window.
    bool userChangedSetup();

    static constexpr int kWatchIntervalMs = 500;
    static constexpr int kRetryIntervalMs = 2000;
    static constexpr int kPendingConnectionSeconds = 60;

private:
    enum class State { running, lost, waiting };

    struct Connection
    {
        juce::String ours, other;
        bool ourInput;
        bool operator== (const Connection& o) const { return ours == o.ours && other == o.other && ourInput == o.ourInput; }
    };

    void timerCallback() override;
    bool tryOpen (juce::String& error);
    void becameRunning (bool afterLoss);
    void noticeLoss();
    juce::String describeDevice() const;
    juce::String describeConnections() const;
    bool wantsJack() const;

    void chooseJackClientName();
    void applyWiring();
    void wire (bool inputs, const juce::String& pattern);
    std::vector<Connection> currentConnections() const;
    void restorePending();
    void keepMidiWired();
    void dropConnectionsNotKnown();
    juce::StringArray ourPorts (bool inputs) const;

    juce::AudioDeviceManager& manager;
    JackLink& jack;
    const Reporter& reporter;
    int numInputs, numOutputs;

    Request request;
    State state = State::waiting;
    std::unique_ptr<juce::XmlElement> appliedSetup;
    bool userChoseSetup = false;
    juce::String jackClientName;

    juce::StringArray midiConnected, midiEverConnected;
    bool midiNoneSaid = false;
    std::vector<Connection> knownConnections;
    std::vector<Connection> pendingConnections;
    juce::Time pendingSince;
    juce::int64 lastAttemptMs = 0;
};
} // namespace quorin
