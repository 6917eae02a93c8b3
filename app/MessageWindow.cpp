/*
 * Keeps a list of lines in a read-only text box inside a small window that follows the main
 * window. It listens for the main window moving or being resized, and each move, resize or added
 * line places it beside the main window again. Closing it hides it and empties the text, so the
 * next line starts a new list.
 */
#include "MessageWindow.h"

namespace quorin
{
namespace
{
constexpr int kGap = 8;
constexpr const char* kTitle = "QUORIN messages";
} // namespace

MessageWindow::MessageWindow (juce::Component& mainWindowToFollow)
    : juce::DocumentWindow (kTitle,
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::closeButton),
      mainWindow (mainWindowToFollow)
{
    mainWindow.addComponentListener (this);
    text.setMultiLine (true, true);
    text.setReadOnly (true);
    text.setCaretVisible (false);
    text.setSize (kWidth, kHeight);
    setContentNonOwned (&text, true);
    setUsingNativeTitleBar (true);
    setResizable (true, false);
}

MessageWindow::~MessageWindow()
{
    mainWindow.removeComponentListener (this);
}

void MessageWindow::add (const juce::String& line)
{
    text.moveCaretToEnd();
    // A newline goes before every line but the first, so the text never starts with an empty line.
    text.insertTextAtCaret ((text.isEmpty() ? juce::String() : juce::String ("\n")) + line);

    placeBesideMainWindow();
    setVisible (true);
    toFront (false);
}

void MessageWindow::placeBesideMainWindow()
{
    const auto main = mainWindow.getScreenBounds();
    const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForRect (main)->userArea;
    auto bounds = getBounds().withX (main.getX());

    // The window goes below the main window if its whole height fits above the bottom of the work
    // area, otherwise above it, and if neither fits, against the bottom of the work area. For
    // example, a main bottom of 900, a gap of 8 and a height of 170 need the area's bottom at 1078
    // or lower.
    if (main.getBottom() + kGap + getHeight() <= area.getBottom())
        bounds.setY (main.getBottom() + kGap);
    else if (main.getY() - kGap - getHeight() >= area.getY())
        bounds.setY (main.getY() - kGap - getHeight());
    else
        bounds.setY (area.getBottom() - getHeight());

    // The left edge follows the main window's left edge, and the constraint pulls the window back
    // inside the display that holds the main window.
    setBounds (bounds.constrainedWithin (area));
}

void MessageWindow::closeButtonPressed()
{
    setVisible (false);
    text.clear();
}
} // namespace quorin
