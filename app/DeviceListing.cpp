/*
 * Prints the listing for --list-devices. First come the audio device types the framework creates,
 * each with its scanned input and output device names. Then come the MIDI inputs ALSA offers and
 * the MIDI output ports of a running JACK server. listAudioDevices sets up the framework and
 * silences libjack's messages before any scan, then passes the same stream on to listMidiInputs.
 */
#include "DeviceListing.h"
#include "JackLink.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace quorin
{
namespace
{
juce::String namesOrNone (const juce::StringArray& names)
{
    return names.isEmpty() ? juce::String ("(none)") : names.joinIntoString (", ");
}
} // namespace

int listAudioDevices (std::ostream& out)
{
    // Keeps the framework initialised for the whole listing, the MIDI part included, and shuts it
    // down when the function returns.
    const juce::ScopedJuceInitialiser_GUI juce;
    JackLink::quietLibraryMessages();

    juce::AudioDeviceManager manager;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    manager.createAudioDeviceTypes (types);

    for (auto* type : types)
    {
        type->scanForDevices();
        const auto inputs = type->getDeviceNames (true);
        const auto outputs = type->getDeviceNames (false);

        out << type->getTypeName() << "\n";
        // A JACK type with no names at all is read as no server answering, so it gets one line
        // instead of two "(none)" lines.
        if (type->getTypeName() == "JACK" && inputs.isEmpty() && outputs.isEmpty())
        {
            out << "  (no JACK server is running)\n";
            continue;
        }
        out << "  inputs:  " << namesOrNone (inputs) << "\n"
            << "  outputs: " << namesOrNone (outputs) << "\n";
    }

    listMidiInputs (out);
    return 0;
}

// The MIDI inputs --midi-input opens (ALSA's, through its sequencer) and the
// JACK MIDI ports --connect-midi can take from.
void listMidiInputs (std::ostream& out)
{
    juce::StringArray alsa;
    for (const auto& info : juce::MidiInput::getAvailableDevices())
        alsa.add (info.name);
    out << "MIDI inputs (ALSA, --midi-input)\n  "
        << (alsa.isEmpty() ? juce::String ("(none; without the ALSA sequencer, /dev/snd/seq, there are none)")
                           : alsa.joinIntoString (", "))
        << "\n";

    JackLink link;
    out << "MIDI ports (JACK, --connect-midi)\n  ";
    // This client lives only for the listing; its destructor closes it. open never starts a
    // server, so with none running it fails at once.
    if (! link.open ("QUORIN-list"))
        out << "(no JACK server is running)\n";
    else
        out << namesOrNone (link.midiPorts (JackLink::Direction::output, {})) << "\n";
}
} // namespace quorin
