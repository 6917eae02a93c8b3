// QUORIN's standalone application: the framework's standalone plug-in app,
// plus two things it lacks on Linux:
//  - with no display it runs the plug-in holder alone (audio, no window)
//    instead of crashing while it builds the window;
//  - SIGINT and SIGTERM are quit requests, so the settings are saved on
//    Ctrl+C, `kill` or a service stop, just as when the window is closed.

#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Self-pipe: the signal handler only writes a byte; the message loop reads it
// and asks the application to quit on the message thread.
int quitPipe[2] = { -1, -1 };
volatile std::sig_atomic_t quitSignalled = 0;

extern "C" void handleQuitSignal (int sig)
{
    if (quitSignalled != 0)
    {
        // A second signal while quitting: stop at once.
        std::signal (sig, SIG_DFL);
        std::raise (sig);
        return;
    }

    quitSignalled = 1;
    const char byte = static_cast<char> (sig);
    [[maybe_unused]] const auto written = ::write (quitPipe[1], &byte, 1);
}

void installQuitSignalHandlers()
{
    if (::pipe (quitPipe) != 0)
        return;

    for (auto fd : quitPipe)
        ::fcntl (fd, F_SETFD, FD_CLOEXEC);
    ::fcntl (quitPipe[1], F_SETFL, O_NONBLOCK);

    juce::LinuxEventLoop::registerFdCallback (quitPipe[0], [] (int fd)
    {
        char drained[16];
        [[maybe_unused]] const auto got = ::read (fd, drained, sizeof (drained));

        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });

    struct sigaction action {};
    action.sa_handler = handleQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}

bool displayAvailable()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}
} // namespace

class QuorinStandaloneApp : public juce::JUCEApplication
{
public:
    QuorinStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName     = getApplicationName();
        options.filenameSuffix      = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName          = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override           { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override        { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override                 { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        installQuitSignalHandlers();

        if (displayAvailable())
        {
            mainWindow = createWindow();
            mainWindow->setVisible (true);
        }
        else
        {
            pluginHolder = std::make_unique<juce::StandalonePluginHolder> (appProperties.getUserSettings(), false);
        }
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        pluginHolder = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (auto* holder = activeHolder())
            holder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    std::unique_ptr<juce::StandaloneFilterWindow> createWindow()
    {
        const auto background = juce::LookAndFeel::getDefaultLookAndFeel()
                                    .findColour (juce::ResizableWindow::backgroundColourId);
        return std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background,
                                                               appProperties.getUserSettings(), false);
    }

    juce::StandalonePluginHolder* activeHolder() const
    {
        if (mainWindow != nullptr)
            return mainWindow->pluginHolder.get();
        return pluginHolder.get();
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
};

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new QuorinStandaloneApp();
}
