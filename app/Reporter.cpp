/*
 * Writes every line to standard error with the app's prefix: status lines only when statusLines is
 * set, notices always. Problems also go to the window sink when there is one. Without a sink and
 * without status lines, they are held and handed over in order once a sink is set.
 */
#include "Reporter.h"

#include <iostream>

namespace quorin
{
namespace
{
void writeLine (const juce::String& line)
{
    std::cerr << "QUORIN: " << line.toStdString() << std::endl;
}
} // namespace

void Reporter::status (const juce::String& line) const
{
    if (statusLines)
        writeLine (line);
}

void Reporter::notice (const juce::String& line) const
{
    writeLine (line);
}

void Reporter::problem (const juce::String& line) const
{
    writeLine (line);

    if (windowSink)
        windowSink (line);
    else if (! statusLines)
        heldForWindow.add (line);
}

juce::String Reporter::howToQuit() const
{
    return statusLines ? "Ctrl+C or SIGTERM quits" : "closing the QUORIN window quits";
}

void Reporter::setWindowSink (std::function<void (const juce::String&)> sink)
{
    windowSink = std::move (sink);

    if (windowSink)
        for (const auto& line : heldForWindow)
            windowSink (line);
    heldForWindow.clear();
}
} // namespace quorin
