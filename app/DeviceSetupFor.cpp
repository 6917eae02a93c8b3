/*
 * Builds the device setup a run opens with. It starts from the saved DEVICESETUP element. Only
 * when the command line overrides something does it create an empty element if needed and write
 * the type, device, rate and buffer options over it.
 */
#include "DeviceSetupFor.h"

namespace quorin
{
std::unique_ptr<juce::XmlElement> deviceSetupFor (const juce::String& savedText, const AppOptions& options)
{
    // The settings reader has accepted this text, so the framework's parser may read it.
    auto setup = juce::parseXMLIfTagMatches (savedText, "DEVICESETUP");
    if (! options.overridesDeviceSetup())
        return setup;

    if (setup == nullptr)
        setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");

    const auto forgetDevice = [&setup]
    {
        for (auto* attribute : { "audioDeviceName", "audioInputDeviceName", "audioOutputDeviceName",
                                 "audioDeviceInChans", "audioDeviceOutChans" })
            setup->removeAttribute (attribute);
    };

    // Only a type that differs drops the saved names. For example, saved ALSA with device hw:1
    // plus --audio-type ALSA keeps hw:1, while --audio-type JACK leaves no device name at all.
    if (options.audioType && setup->getStringAttribute ("deviceType") != *options.audioType)
    {
        setup->setAttribute ("deviceType", *options.audioType);
        forgetDevice();
    }
    if (options.device)
    {
        // One name is used for both input and output, and the saved channel counts go with the old
        // names.
        forgetDevice();
        setup->setAttribute ("audioInputDeviceName", *options.device);
        setup->setAttribute ("audioOutputDeviceName", *options.device);
    }
    if (options.sampleRate)
        setup->setAttribute ("audioDeviceRate", *options.sampleRate);
    if (options.bufferSize)
        setup->setAttribute ("audioDeviceBufferSize", *options.bufferSize);
    return setup;
}
} // namespace quorin
