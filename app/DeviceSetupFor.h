#pragma once

#include "CommandLine.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace quorin
{
// The device setup a run asks for: the saved one (the text of "audioSetup",
// which the settings reader has accepted) with the command line's device
// options applied. A new device type forgets the saved device names; nullptr
// when nothing is saved and nothing asked for (the default device).
std::unique_ptr<juce::XmlElement> deviceSetupFor (const juce::String& savedText, const AppOptions&);
} // namespace quorin
