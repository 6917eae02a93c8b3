#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorin
{
// The app's problems while it has a window (a device that cannot be opened or
// went away, settings that cannot be read or saved), gathered in one small
// window beside the main one. It does not take the focus or block the panel:
// the app keeps working while the user reads it.
class MessageWindow : public juce::DocumentWindow,
                      private juce::ComponentListener
{
public:
    // Keeps itself beside the main window, below it where the screen has room.
    explicit MessageWindow (juce::Component& mainWindow);
    ~MessageWindow() override;

    void add (const juce::String& line);

    juce::String getText() const { return text.getText(); }

    static constexpr int kWidth = 560;
    static constexpr int kHeight = 170;

    void closeButtonPressed() override;

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override { placeBesideMainWindow(); }
    void placeBesideMainWindow();

    juce::Component& mainWindow;
    juce::TextEditor text;
};
} // namespace quorin
