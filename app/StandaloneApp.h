#pragma once

// QUORIN's standalone application: the framework's standalone plug-in holder
// and window, run by the app's own application class, which
//  - is handed the command line, read before anything opens (CommandLine);
//  - keeps its settings file itself, bounded on reading and atomic on
//    writing, and says when it cannot (SettingsStore);
//  - opens and keeps the audio device, reporting it, and reconnects after a
//    lost device or JACK server (AudioDeviceKeeper);
//  - with no display (or --headless) runs the plug-in holder alone;
//  - quits on SIGINT, SIGTERM and SIGHUP, saving first (QuitSignals).

#include "MainWindow.h"   // first: it brings the framework's standalone headers in order

#include "AppTempo.h"
#include "AudioDeviceKeeper.h"
#include "CommandLine.h"
#include "JackLink.h"
#include "MessageWindow.h"
#include "MidiControl.h"
#include "Reporter.h"
#include "SettingsStore.h"
#include "StateFileActions.h"
#include "TempoStatus.h"

#include <memory>

class QuorinProcessor;

class QuorinStandaloneApp : public juce::JUCEApplication
{
public:
    explicit QuorinStandaloneApp (quorin::AppOptions options);

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override                 { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    void endWithoutSaving (int status);
    void openSettings();
    void setAsideUnreadableState();
    void keepInputMutedUnlessClear();
    void sayIfInputMuted();
    void openMidi();
    std::optional<juce::String> midiConnectPattern() const;
    void sayMidiInputs();
    void reportSaveProblem (const juce::Result&);
    void openHolder (bool headless, const juce::String& savedSetup);
    quorin::MainWindow::Actions windowActions();
    void closeFromWindow();
    void keepRunOnlyDeviceSetupOut();

    juce::StandalonePluginHolder* holder() const;
    QuorinProcessor* processor() const;

    const quorin::AppOptions options;
    std::unique_ptr<quorin::Reporter> reporter;
    quorin::JackLink jack;
    quorin::AppTempo tempo { jack };
    std::unique_ptr<quorin::SettingsStore> settings;
    std::unique_ptr<quorin::StateFileActions> stateFiles;
    std::unique_ptr<quorin::MainWindow> mainWindow;
    std::unique_ptr<quorin::MessageWindow> messageWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    std::unique_ptr<quorin::AudioDeviceKeeper> deviceKeeper;
    std::unique_ptr<quorin::TempoStatus> tempoStatus;
    std::unique_ptr<quorin::MidiControl> midiControl;

    juce::String originalSetup;
    juce::String lastSaveProblem;
    bool userChoseSetup = false;
    bool saveOnQuit = true;
};
