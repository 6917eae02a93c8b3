#pragma once

#include "midi/EventQueue.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>

namespace quorin
{
// The app's own small client of the JACK server, beside the framework's JACK
// device: it is used to see and make connections, to read the transport's
// tempo and to notice the server going away, and it holds the app's MIDI
// input port (the framework's JACK device has no MIDI and keeps its client to
// itself). libjack is loaded at run time, as the framework does, so the app
// runs without it.
class JackLink
{
public:
    JackLink() = default;
    ~JackLink();

    // libjack prints its own lines for every failed attempt to reach a
    // server; the app says what matters itself. Call before the devices scan.
    static void quietLibraryMessages();

    // The framework's JACK device takes its client name from this variable
    // (see JUCE_JACK_CLIENT_NAME in the build).
    static constexpr const char* kClientNameVariable = "QUORIN_JACK_NAME";
    static void setDeviceClientName (const juce::String&);
    static juce::String deviceClientName();
    static bool libraryAvailable();

    // The queue the MIDI input port's events go to, from JACK's process
    // callback; set before open(). Without one the client has no port.
    using MidiQueue = midi::EventQueue<4096>;
    void setMidiQueue (MidiQueue* queue) noexcept { midiQueue = queue; }
    static constexpr const char* kMidiPortName = "midi_in";
    // The MIDI input port's full name, empty without one.
    juce::String midiPortName() const;

    bool open (const juce::String& clientName);   // false while no server runs
    void close();
    bool isOpen() const noexcept { return client.load() != nullptr; }
    bool serverWentAway() const noexcept { return shutDown.load(); }

    bool clientExists (const juce::String& name) const;

    enum class Direction { output, input };
    juce::StringArray audioPorts (Direction, const juce::String& wildcard, bool physicalOnly = false) const;
    juce::StringArray midiPorts (Direction, const juce::String& wildcard, bool physicalOnly = false) const;
    juce::StringArray connectionsOf (const juce::String& port) const;
    bool portExists (const juce::String& port) const;
    // An empty string when connected (or already connected), else the reason.
    juce::String connect (const juce::String& source, const juce::String& destination) const;
    void disconnect (const juce::String& source, const juce::String& destination) const;

    // The tempo a timebase master publishes, if any. Safe on the audio thread.
    std::optional<double> transportBpm() const noexcept;

private:
    juce::StringArray ports (const char* type, Direction, const juce::String& wildcard, bool physicalOnly) const;
    static int process (unsigned int frames, void* link);

    std::atomic<void*> client { nullptr };
    MidiQueue* midiQueue = nullptr;
    std::atomic<void*> midiPort { nullptr };
    std::atomic<bool> shutDown { false };
    JUCE_DECLARE_NON_COPYABLE (JackLink)
};
} // namespace quorin
