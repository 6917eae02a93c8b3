// The device options of the command line applied to the saved device setup.

#include "DeviceSetupFor.h"

#include <gtest/gtest.h>

namespace quorin
{
// Each case feeds a saved setup and some options to deviceSetupFor and checks only the attributes
// it lists; any other attribute may be anything.
TEST (DeviceSetupFor, CommandLineDeviceOptionsChangeTheSavedSetupAsAsked)
{
    // The starting point for most cases: one device name for both directions, a rate and an input
    // channel count, so each case shows which of these survive.
    const juce::String savedAlsa = R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="hw:1" )"
                                   R"(audioInputDeviceName="hw:1" audioDeviceRate="44100.0" audioDeviceInChans="11"/>)";
    struct Case
    {
        const char* name;
        juce::String saved;
        AppOptions options;
        juce::StringPairArray expected;   // attribute -> value; "-" means absent
    };

    // Builds a default AppOptions and lets the lambda set only the fields a case is about, so
    // every other option stays unset.
    const auto options = [] (auto&& set) { AppOptions o; set (o); return o; };
    // StringPairArray::set replaces an existing key, so a key repeated in a case keeps its last
    // value.
    const auto attributes = [] (std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        juce::StringPairArray result;
        for (auto& [key, value] : pairs)
            result.set (key, value);
        return result;
    };

    // Reading the first two cases: switching ALSA to JACK drops both device names and the channel
    // count but keeps the rate 44100.0, while asking for ALSA again keeps hw:1. A named device
    // replaces both names and drops the channel count. With nothing saved, the setup is built from
    // the options alone.
    const Case cases[] = {
        { "another type forgets the device", savedAlsa, options ([] (AppOptions& o) { o.audioType = "JACK"; }),
          attributes ({ { "deviceType", "JACK" }, { "audioOutputDeviceName", "-" }, { "audioInputDeviceName", "-" },
                        { "audioDeviceInChans", "-" }, { "audioDeviceRate", "44100.0" } }) },
        { "the same type keeps it", savedAlsa, options ([] (AppOptions& o) { o.audioType = "ALSA"; }),
          attributes ({ { "deviceType", "ALSA" }, { "audioOutputDeviceName", "hw:1" } }) },
        { "a device names input and output", savedAlsa, options ([] (AppOptions& o) { o.device = "hw:2"; }),
          attributes ({ { "deviceType", "ALSA" }, { "audioOutputDeviceName", "hw:2" }, { "audioInputDeviceName", "hw:2" },
                        { "audioDeviceInChans", "-" } }) },
        { "rate and block size", savedAlsa, options ([] (AppOptions& o) { o.sampleRate = 96000.0; o.bufferSize = 128; }),
          attributes ({ { "audioOutputDeviceName", "hw:1" }, { "audioDeviceRate", "96000.0" }, { "audioDeviceBufferSize", "128" } }) },
        { "nothing saved", {}, options ([] (AppOptions& o) { o.audioType = "JACK"; o.bufferSize = 256; }),
          attributes ({ { "deviceType", "JACK" }, { "audioDeviceBufferSize", "256" } }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto setup = deviceSetupFor (c.saved, c.options);
        // ASSERT stops this case at a null result, before it is dereferenced below.
        ASSERT_NE (setup, nullptr);
        EXPECT_TRUE (setup->hasTagName ("DEVICESETUP"));
        for (const auto& key : c.expected.getAllKeys())
        {
            // "-" is tested as absence rather than as an empty value, because hasAttribute tells a
            // missing attribute from an empty one.
            if (c.expected[key] == "-")
                EXPECT_FALSE (setup->hasAttribute (key)) << key;
            else
                EXPECT_EQ (setup->getStringAttribute (key), c.expected[key]) << key;
        }
    }
}

TEST (DeviceSetupFor, WithoutDeviceOptionsTheSavedSetupStandsAndNothingMeansTheDefault)
{
    const juce::String saved = R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/>)";
    // Empty options leave the saved setup as it was.
    const auto kept = deviceSetupFor (saved, {});
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getStringAttribute ("audioOutputDeviceName"), "system");

    // With nothing saved, options unrelated to the device (tempo, headless) give null rather than
    // a setup.
    AppOptions notDevice;
    notDevice.bpm = 90.0;
    notDevice.headless = true;
    EXPECT_EQ (deviceSetupFor ({}, notDevice), nullptr);
}
} // namespace quorin
