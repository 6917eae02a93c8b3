#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quorin
{
// Where the app tells the user what happens. Status lines (device, rate,
// connections) go to stderr only when there is no window; problems go to
// stderr always, and to the window when there is one.
class Reporter
{
public:
    explicit Reporter (bool showStatusLines) : statusLines (showStatusLines) {}

    void status (const juce::String& line) const;    // stderr when there is no window
    void notice (const juce::String& line) const;    // stderr always: a problem gone away
    void problem (const juce::String& line) const;   // stderr always, and the window

    // The window shows problems while it exists (and those reported before it
    // opened, once it does); pass nothing to stop.
    void setWindowSink (std::function<void (const juce::String&)> sink);

    bool showsStatusLines() const noexcept { return statusLines; }

    // How the user in front of this run quits: a terminal's or a service's
    // keys and signals, or the window's close button.
    juce::String howToQuit() const;

private:
    bool statusLines;
    std::function<void (const juce::String&)> windowSink;
    mutable juce::StringArray heldForWindow;
};
} // namespace quorin
