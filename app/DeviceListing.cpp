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
        if (type->getTypeName() == "JACK" && inputs.isEmpty() && outputs.isEmpty())
        {
            out << "  (no JACK server is running)\n";
            continue;
        }
        out << "  inputs:  " << namesOrNone (inputs) << "\n"
            << "  outputs: " << namesOrNone (outputs) << "\n";
    }
    return 0;
}
} // namespace quorin
