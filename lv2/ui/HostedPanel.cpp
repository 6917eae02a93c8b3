#include "HostedPanel.h"

#include "PanelFactory.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace juce
{
// The framework's Linux event loop, one message or X event at a time; what
// its own plug-in wrappers call from a host's idle callback.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace quorin::lv2ui
{
namespace
{
// One idle call runs at most this many events, so a flood of them (a long
// drag) cannot stall the host's own UI.
constexpr int kMaxEventsPerIdle = 256;

void runPendingEvents (int atMost)
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    for (int i = 0; i < atMost; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;

    // The loop above runs a callback only when its descriptor has bytes to
    // read. Xlib, though, reads the X connection during any round trip (a
    // repaint's, a window query's) and keeps what it read in a queue of its
    // own, where polling the connection cannot see it: a click read that way
    // would wait, unhandled, for the next event to arrive. Each callback
    // drains what is queued, and asks for nothing when nothing is.
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}
} // namespace

// The panel's window inside the host's: as large as the panel, which sets
// its own size from the scale; the host is asked to follow each change.
class HostedPanel::Window final : public juce::Component
{
public:
    Window (std::unique_ptr<juce::Component> panelToShow, void* parentWindow, const LV2UI_Resize* resizeFeature)
        : panel (std::move (panelToShow)), resize (resizeFeature)
    {
        setOpaque (true);
        addAndMakeVisible (*panel);
        followPanel();
        addToDesktop (0, parentWindow);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void childBoundsChanged (juce::Component*) override { followPanel(); }

private:
    void followPanel()
    {
        panel->setTopLeftPosition (0, 0);
        if (panel->getWidth() == getWidth() && panel->getHeight() == getHeight())
            return;

        setSize (panel->getWidth(), panel->getHeight());
        if (resize != nullptr && resize->ui_resize != nullptr)
            resize->ui_resize (resize->handle, getWidth(), getHeight());
    }

    std::unique_ptr<juce::Component> panel;
    const LV2UI_Resize* resize;
};

HostedPanel::HostedPanel (const PortLayout& layout, LV2UI_Write_Function write, LV2UI_Controller controller,
                          void* parentWindow, const LV2UI_Resize* resize, const LV2UI_Touch* touch,
                          const LV2_URID_Map* map)
    : portControls (layout, write, controller, touch, map)
{
    // The host's thread is this UI's message thread, for as long as it is open.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    window = std::make_unique<Window> (makePanel (portControls), parentWindow, resize);
}

// The host may close the UI with a menu or a dialog open. They go first, with
// nothing chosen; their callbacks and the deletions they leave behind run
// before the framework shuts down, so nothing is left over or called late.
HostedPanel::~HostedPanel()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juce::PopupMenu::dismissAllActiveMenus();
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
        modal->cancelAllModalComponents();

    runPendingEvents (kMaxEventsPerIdle);
    window.reset();
    runPendingEvents (kMaxEventsPerIdle);
}

LV2UI_Widget HostedPanel::widget() const
{
    return reinterpret_cast<LV2UI_Widget> (window->getWindowHandle());
}

void HostedPanel::portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer)
{
    portControls.portEvent (port, bufferSize, format, buffer);
}

void HostedPanel::idle()
{
    runPendingEvents (kMaxEventsPerIdle);
}
} // namespace quorin::lv2ui
