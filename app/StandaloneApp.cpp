/*
 * Runs the framework's standalone plug-in holder under the app's own application class. initialise
 * works in a fixed order: reporter, quit signals and JACK naming first, then a check of the state
 * file. Settings come next, then the holder (windowed or headless), then the state file load,
 * MIDI, and the device keeper. shutdown tears these down in dependency order, then saves the
 * settings unless endWithoutSaving cleared saveOnQuit. holder() and processor() find the holder
 * through the window when there is one, else the headless holder, so both may be null.
 */
#include "StandaloneApp.h"

#include "DeviceSetupFor.h"
#include "PluginProcessor.h"
#include "QuitSignals.h"
#include "SavedState.h"
#include "StateFiles.h"
#include "TempoDialog.h"
#include "files/SafeWrite.h"
#include "state/SettingsText.h"

#include <iostream>

namespace
{
constexpr const char* kAudioSetupKey = "audioSetup";
constexpr const char* kMuteInputKey = "shouldMuteInput";
constexpr const char* kMidiBindingsKey = "midiBindings";
constexpr const char* kMidiInputKey = "midiInput";
constexpr const char* kMidiConnectKey = "midiConnect";
// The process exit status when the settings could not be saved.
constexpr int kSaveFailedStatus = 1;
constexpr int kQuitRetryMs = 100;

bool displayAvailable()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

} // namespace

QuorinStandaloneApp::QuorinStandaloneApp (quorin::AppOptions commandLine)
    : options (std::move (commandLine))
{
}

const juce::String QuorinStandaloneApp::getApplicationName()    { return JucePlugin_Name; }
const juce::String QuorinStandaloneApp::getApplicationVersion() { return JucePlugin_VersionString; }

void QuorinStandaloneApp::initialise (const juce::String&)
{
    // --headless, or no display at all, runs without a window; status lines then go to stderr.
    const bool headless = options.headless || ! displayAvailable();
    reporter = std::make_unique<quorin::Reporter> (headless);

    // The signal handler goes through getInstance, so a signal arriving after the app is gone does
    // nothing.
    quorin::QuitSignals::install ([] { if (auto* app = getInstance()) app->systemRequestedQuit(); });
    quorin::JackLink::quietLibraryMessages();
    if (options.jackName)
        quorin::JackLink::setDeviceClientName (*options.jackName);

    // A state file that cannot be loaded ends the run before anything changes.
    if (options.stateFile)
    {
        // A scratch processor checks the file, so the run ends before settings or the device
        // change.
        QuorinProcessor scratch;
        if (auto checked = quorin::loadStateFile (scratch, *options.stateFile); checked.failed())
        {
            std::cerr << "QUORIN: " << checked.getErrorMessage() << std::endl;
            // shutdown then finds no settings and saveOnQuit false, and writes nothing.
            endWithoutSaving (quorin::CommandLine::kUsageErrorStatus);
            return;
        }
    }

    reporter->status ("QUORIN " + getApplicationVersion());
    openSettings();

    // Read before openHolder overwrites the key with an empty setup.
    const auto savedSetup = settings->getValue (kAudioSetupKey);
    openHolder (headless, savedSetup);

    // As "Load a saved state..." does: loaded, and remembered as the last file.
    if (options.stateFile)
    {
        if (auto loaded = quorin::loadStateFile (*processor(), *options.stateFile); loaded.failed())
            reporter->problem (loaded.getErrorMessage());
        else
            quorin::StateFileActions::remember (*settings, *options.stateFile);
    }

    openMidi();

    deviceKeeper = std::make_unique<quorin::AudioDeviceKeeper> (holder()->deviceManager, jack, *reporter,
                                                                 holder()->getNumInputChannels(),
                                                                 holder()->getNumOutputChannels());
    quorin::AudioDeviceKeeper::Request request;
    request.setup = quorin::deviceSetupFor (savedSetup, options);
    // A device named on the command line is not silently replaced by the default device.
    request.fallBackToDefault = ! (options.audioType || options.device);
    request.sampleRate = options.sampleRate;
    request.bufferSize = options.bufferSize;
    request.wiring = { options.connectInputs, options.connectOutputs, midiConnectPattern() };
    deviceKeeper->start (std::move (request));
    sayMidiInputs();

    // Tempo status lines are only for runs with no window.
    if (headless)
        tempoStatus = std::make_unique<quorin::TempoStatus> (tempo, [this] { return processor(); }, *reporter);

    sayIfInputMuted();
    reporter->status ("Ctrl+C or SIGTERM saves and quits");
}

// MIDI control: the bindings kept in the settings, or a map file's; the
// inputs asked for on the command line, or those remembered.
void QuorinStandaloneApp::openMidi()
{
    midiControl = std::make_unique<quorin::MidiControl> (tempo, [this] { return processor(); }, *reporter);
    jack.setMidiQueue (&midiControl->jackQueue());
    // The processor sends learned controls to the MIDI control; shutdown clears this pointer
    // before destroying it.
    processor()->controllerLearn = midiControl.get();

    const auto settingsName = settings->getFile().getFullPathName();
    // Bindings from the settings come first; a map file given on the command line then replaces
    // them.
    for (const auto& problem : midiControl->setBindingsFromMap (settings->getValue (kMidiBindingsKey),
                                                                juce::String (kMidiBindingsKey) + " in " + settingsName))
        reporter->problem (problem);

    if (options.midiMap)
    {
        // A map file is bounded at 1 MiB (1 << 20 bytes) and must be valid UTF-8 before it is
        // parsed.
        constexpr std::size_t kLargestMap = 1 << 20;
        const auto& file = *options.midiMap;
        std::string text;
        auto why = quorin::readRegularFile (file.getFullPathName().toStdString(), kLargestMap, text);
        if (why.empty() && ! quorin::isValidUtf8 (text))
            why = "it is not UTF-8 text";
        if (! why.empty())
            reporter->problem ("the MIDI map " + file.getFullPathName() + " cannot be read (" + juce::String (why)
                               + "); the bindings stay as they were");
        else
            for (const auto& problem : midiControl->setBindingsFromMap (juce::String::fromUTF8 (text.data(), (int) text.size()),
                                                                        file.getFullPathName()))
                reporter->problem (problem);
    }

    midiControl->onBindingsChanged = [this]
    {
        settings->setValue (kMidiBindingsKey, midiControl->bindingsAsMap());
    };
    // Called once now so the settings hold the bindings in use, including those from a map file.
    midiControl->onBindingsChanged();

    // Command-line MIDI choices are stored, so later runs use them without the flags.
    if (options.midiInput)
        settings->setValue (kMidiInputKey, *options.midiInput);
    if (options.connectMidi)
        settings->setValue (kMidiConnectKey, *options.connectMidi);
    if (settings->containsKey (kMidiInputKey))
        midiControl->openAlsaInputs (settings->getValue (kMidiInputKey));
}

std::optional<juce::String> QuorinStandaloneApp::midiConnectPattern() const
{
    if (! settings->containsKey (kMidiConnectKey))
        return std::nullopt;
    return settings->getValue (kMidiConnectKey);
}

// Headless, one line naming the MIDI inputs and the bindings.
void QuorinStandaloneApp::sayMidiInputs()
{
    juce::StringArray inputs;
    if (const auto port = jack.midiPortName(); port.isNotEmpty())
    {
        const auto from = jack.connectionsOf (port);
        // Example line: "MIDI: JACK <port> <- (none); ALSA '<name>'; 1 binding"; any other count
        // gets "bindings".
        inputs.add ("JACK " + port + " <- " + (from.isEmpty() ? juce::String ("(none)") : from.joinIntoString (", ")));
    }
    for (const auto& name : midiControl->openAlsaInputNames())
        inputs.add ("ALSA '" + name + "'");

    const int count = midiControl->bindingCount();
    reporter->status ("MIDI: " + (inputs.isEmpty() ? juce::String ("no input") : inputs.joinIntoString ("; ")) + "; "
                      + juce::String (count) + (count == 1 ? " binding" : " bindings"));
}

// A first start mutes the input against a feedback loop: a service would
// then put out only hiss, so say how to hear it.
void QuorinStandaloneApp::sayIfInputMuted()
{
    if (auto* h = holder(); h != nullptr && (bool) h->getMuteInputValue().getValue())
        reporter->status ("the audio input is muted (against a feedback loop); start with --input-live to pass it "
                          "through (remembered)");
}

void QuorinStandaloneApp::shutdown()
{
    // The sink goes before the message window, so a late problem cannot reach a destroyed window.
    reporter->setWindowSink (nullptr);
    messageWindow = nullptr;
    tempoStatus = nullptr;
    // Taken before the keeper is destroyed; keepRunOnlyDeviceSetupOut reads it afterwards.
    userChoseSetup = deviceKeeper != nullptr && deviceKeeper->userChangedSetup();
    deviceKeeper = nullptr;
    // JACK's process callback writes the MIDI queue: the client goes first.
    jack.close();
    jack.setMidiQueue (nullptr);
    if (auto* p = processor())
        p->controllerLearn = nullptr;
    midiControl = nullptr;
    mainWindow = nullptr;
    pluginHolder = nullptr;

    if (settings == nullptr || ! saveOnQuit)
        return;

    // Command-line device flags are undone before the save, so they hold for this run only.
    keepRunOnlyDeviceSetupOut();
    tempo.storeIn (*settings);

    if (auto saved = settings->save(); saved.failed())
    {
        reportSaveProblem (saved);
        setApplicationReturnValue (kSaveFailedStatus);
    }
}

// A save that keeps failing for the same reason (a save after a change, then
// the one at quitting) is said once.
void QuorinStandaloneApp::reportSaveProblem (const juce::Result& failed)
{
    // lastSaveProblem is updated even when nothing is said, so only a new reason is reported.
    if (failed.getErrorMessage() != lastSaveProblem)
        reporter->problem (failed.getErrorMessage());
    lastSaveProblem = failed.getErrorMessage();
}

void QuorinStandaloneApp::systemRequestedQuit()
{
    // The plug-in state is stored in the settings before anything can end the run.
    if (auto* h = holder())
        h->savePluginState();

    // While modal components are being cancelled, quitting waits: it retries every 100 ms until
    // none remain.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (kQuitRetryMs, []
        {
            if (auto* app = getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}

void QuorinStandaloneApp::endWithoutSaving (int status)
{
    // Cleared first: shutdown reads saveOnQuit when quit ends the run.
    saveOnQuit = false;
    setApplicationReturnValue (status);
    quit();
}

void QuorinStandaloneApp::openSettings()
{
    settings = std::make_unique<quorin::SettingsStore> (options.settingsFile.value_or (quorin::SettingsStore::defaultFile()));

    if (auto loaded = settings->load(); loaded.failed())
        reporter->problem (loaded.getErrorMessage());

    // Hooked up after load, so problems from load are reported once through its result.
    settings->onDelayedSaveFailed = [this] (const juce::Result& failed) { reportSaveProblem (failed); };
    settings->onValueLeftOut = [this] (const juce::String& message) { reporter->problem (message); };

    // Runs before the holder is built, so the holder never restores a state no processor can read.
    setAsideUnreadableState();
    // Runs before --input-muted is applied, so the command-line value wins over the check.
    keepInputMutedUnlessClear();
    if (options.inputMuted)
        settings->setValue (kMuteInputKey, *options.inputMuted ? "1" : "0");

    if (auto problem = tempo.loadFrom (*settings); problem.isNotEmpty())
        reporter->problem ("in " + settings->getFile().getFullPathName() + ": " + problem);
    if (options.bpm)
        tempo.setFixedBpm (*options.bpm);
    if (options.tempoSource)
        tempo.setSource (*options.tempoSource);
}

// A saved state that no processor can read: the settings file is kept
// aside for the user, and the app starts at the default state.
void QuorinStandaloneApp::setAsideUnreadableState()
{
    const auto saved = settings->getValue (quorin::SavedState::kKey);
    if (saved.isEmpty())
        return;

    if (auto readable = quorin::SavedState::check (saved); readable.failed())
    {
        // Removed first, so the values kept and saved later no longer carry the unreadable state.
        settings->removeValue (quorin::SavedState::kKey);
        reporter->problem (settings->moveAside ("the saved state in " + settings->getFile().getFullPathName()
                                                    + " cannot be read: " + readable.getErrorMessage(),
                                                "QUORIN starts at the default state"));
    }
}

// The framework reads any text but "0" as muted only if it is a non-zero
// number, so "banana" would open a feedback path.
void QuorinStandaloneApp::keepInputMutedUnlessClear()
{
    if (! settings->containsKey (kMuteInputKey))
        return;

    const auto value = settings->getValue (kMuteInputKey).trim();
    // Only exact "0" or "1", after trimming, is kept; "banana" is reported and replaced by "1".
    if (value == "0" || value == "1")
        return;

    reporter->problem (juce::String (kMuteInputKey) + " '" + value + "' in " + settings->getFile().getFullPathName()
                       + " is neither 0 nor 1; the audio input stays muted");
    settings->setValue (kMuteInputKey, "1");
}

// The holder opens its device while it is built; the app opens the device
// itself afterwards, to say what it opened and to keep a device the user
// named from giving way silently to another. Until then the holder sees a
// setup naming no device.
void QuorinStandaloneApp::openHolder (bool headless, const juce::String& savedSetup)
{
    // The holder builds and opens its device while this empty setup is stored, so it opens nothing
    // named.
    settings->setValue (kAudioSetupKey, "<DEVICESETUP/>");

    if (headless)
    {
        // false: the holder does not take ownership of the settings, which the app keeps and
        // saves.
        pluginHolder = std::make_unique<juce::StandalonePluginHolder> (settings.get(), false);
    }
    else
    {
        mainWindow = std::make_unique<quorin::MainWindow> (getApplicationName(), *settings, windowActions());
        mainWindow->setVisible (true);
        reporter->setWindowSink ([this] (const juce::String& line)
        {
            if (messageWindow == nullptr)
                messageWindow = std::make_unique<quorin::MessageWindow> (*mainWindow);
            messageWindow->add (line);
        });
    }

    // The saved setup is put back, so a save keeps it unless the device keeper changes it.
    if (savedSetup.isEmpty())
        settings->removeValue (kAudioSetupKey);
    else
        settings->setValue (kAudioSetupKey, savedSetup);

    originalSetup = savedSetup;
    processor()->setPlayHead (&tempo);
}

quorin::MainWindow::Actions QuorinStandaloneApp::windowActions()
{
    // stateFiles exists only with a window, the only place its actions are called.
    stateFiles = std::make_unique<quorin::StateFileActions> (
        *settings, [this] { return processor(); },
        [this] (const juce::String& title, const juce::String& message)
        {
            std::cerr << "QUORIN: " << message << std::endl;
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
        });

    quorin::MainWindow::Actions actions;
    actions.saveState = [this] { stateFiles->askToSave (mainWindow != nullptr ? mainWindow->presetShown() : juce::String()); };
    actions.loadState = [this] { stateFiles->askToLoad(); };
    actions.showTempo = [this]
    {
        // The tempo dialog is told whether the current device is JACK.
        auto* device = holder()->deviceManager.getCurrentAudioDevice();
        quorin::TempoDialog::show (tempo, device != nullptr && device->getTypeName() == "JACK",
                                   [this] { tempo.storeIn (*settings); });
    };
    // After a reset the processor gets the tempo play head and the learn target again.
    actions.afterReset = [this]
    {
        processor()->setPlayHead (&tempo);
        processor()->controllerLearn = midiControl.get();
    };
    actions.close = [this] { closeFromWindow(); };
    return actions;
}

// The close button saves first; when that fails the user chooses between
// fixing it and quitting without the session's changes.
void QuorinStandaloneApp::closeFromWindow()
{
    // Everything is pushed into the settings before the single save.
    holder()->savePluginState();
    holder()->saveAudioDeviceState();
    keepRunOnlyDeviceSetupOut();
    tempo.storeIn (*settings);

    const auto saved = settings->save();
    if (saved.wasOk())
    {
        quit();
        return;
    }

    // Said on stderr for a terminal, once; the dialog says it in the window.
    if (saved.getErrorMessage() != lastSaveProblem)
        std::cerr << "QUORIN: " << saved.getErrorMessage() << std::endl;
    lastSaveProblem = saved.getErrorMessage();
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::WarningIcon)
                       .withTitle ("Error whilst saving the settings")
                       .withMessage (saved.getErrorMessage() + "\n\nQuit without saving this session's changes?")
                       .withButton ("Quit anyway")
                       .withButton ("Keep QUORIN open");
    juce::AlertWindow::showAsync (options, [] (int button)
    {
        // Only a result of 1 quits, with the failed-save status; any other result leaves the app
        // open.
        if (button == 1)
            if (auto* app = getInstance())
            {
                app->setApplicationReturnValue (kSaveFailedStatus);
                app->quit();
            }
    });
}

// Device flags on the command line hold for this run only, unless the user
// then chose another setup in the window.
void QuorinStandaloneApp::keepRunOnlyDeviceSetupOut()
{
    if (! options.overridesDeviceSetup())
        return;
    // While the keeper exists it is asked; after shutdown destroyed it, the flag taken from it is
    // used.
    if (deviceKeeper != nullptr ? deviceKeeper->userChangedSetup() : userChoseSetup)
        return;

    if (originalSetup.isEmpty())
        settings->removeValue (kAudioSetupKey);
    else
        settings->setValue (kAudioSetupKey, originalSetup);
}

juce::StandalonePluginHolder* QuorinStandaloneApp::holder() const
{
    return mainWindow != nullptr ? mainWindow->pluginHolder.get() : pluginHolder.get();
}

QuorinProcessor* QuorinStandaloneApp::processor() const
{
    auto* h = holder();
    // dynamic_cast gives null when the holder's processor is not a QuorinProcessor.
    return h != nullptr ? dynamic_cast<QuorinProcessor*> (h->processor.get()) : nullptr;
}
