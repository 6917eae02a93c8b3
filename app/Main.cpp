// The app's entry: the command line is read first, then the application
// class (StandaloneApp.h) runs with what it asked for.

#include "StandaloneApp.h"

#include "CommandLine.h"
#include "DeviceListing.h"

#include <cstring>
#include <iostream>

namespace
{
quorin::AppOptions commandLineOptions;
}

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new QuorinStandaloneApp (commandLineOptions);
}

// The command line is read before the framework starts anything: help,
// version, a device list and mistakes never open a device, a window or the
// settings file.
int main (int argc, char* argv[])
{
    // Byte for byte: a file name need not be UTF-8, and the framework's
    // decoding of one that is not can write past the text it sizes. The
    // command line refuses such an argument before anything else sees it.
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String (juce::CharPointer_UTF8 (argv[i]), juce::CharPointer_UTF8 (argv[i] + std::strlen (argv[i]))));

    const auto commandLine = quorin::CommandLine::parse (arguments);

    switch (commandLine.action)
    {
        case quorin::CommandLine::Action::help:
            std::cout << quorin::CommandLine::helpText();
            return 0;

        case quorin::CommandLine::Action::version:
            std::cout << JucePlugin_Name << " " << JucePlugin_VersionString << std::endl;
            return 0;

        case quorin::CommandLine::Action::error:
            std::cerr << JucePlugin_Name << ": " << commandLine.error << "\n"
                      << quorin::CommandLine::usageLine()
                      << "Try '" << JucePlugin_Name << " --help' for more." << std::endl;
            return quorin::CommandLine::kUsageErrorStatus;

        case quorin::CommandLine::Action::listDevices:
            return quorin::listAudioDevices (std::cout);

        case quorin::CommandLine::Action::run:
            break;
    }

    // The options are read; the framework gets the program's name alone, so
    // it never decodes the arguments itself.
    commandLineOptions = commandLine.options;
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (1, const_cast<const char**> (argv));
}
