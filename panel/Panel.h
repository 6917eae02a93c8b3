#pragma once

#include "PanelCanvas.h"
#include "PanelControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The QUORIN panel as a component, over whatever stands behind the controls
// (PanelControls: the processor in the app and the VST3, the ports of an LV2
// plug-in in its UI): polls them 30 times a second, has the canvas recompose
// when anything shown changed, draws it at an integer scale, and turns the
// mouse, the wheel and the keyboard into parameter changes, each one a
// gesture the host hears. The panel sizes itself to its scale; whatever holds
// it follows its size.
class QuorinPanel : public juce::Component,
                    public juce::Timer
{
public:
    // usableArea gives the screen area the window must fit in; by default the
    // usable area of the display the panel is on (empty without a display,
    // which fits anything). The controls outlive the panel.
    explicit QuorinPanel (quorin::PanelControls&, std::function<juce::Rectangle<int>()> usableArea = {});
    ~QuorinPanel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;

    // The 30 Hz poll: rebuilds and repaints when anything shown has changed.
    void timerCallback() override;

    // Recomposes the canvas from the values the poll took over and the live switches.
    void rebuild();

    // Knob under a point in component pixels, or -1.
    int knobAt (juce::Point<int>) const;
    // A knob's value in 0..1 (SPEED maps -12..12 semitones onto it).
    float knobValue (int knob) const;
    // Limits, snaps SPEED to whole semitones and tells the host; no gesture.
    void setKnobValue (int knob, float value);

    quorin::PanelControls& getControls() const noexcept { return controls; }

    // What the scale menu does with its result (0 or less: dismissed).
    void scaleMenuChosen (int result);

    const juce::Image& getCanvas() const noexcept { return canvas.image(); }
    const juce::Array<quorin::LanePx>& getLane (int knob) const { return canvas.lane (knob); }

    // What the panel shows over the controls: the tooltip's text (empty for
    // none) and the control with the focus ring (-1 for none).
    const juce::String& getTooltipText() const noexcept { return shownTooltip; }
    int getFocusedControl() const noexcept { return focusControl; }

    // The largest scale up to wanted whose window (the panel plus chrome)
    // fits the usable area; 1 when none does. An empty area fits anything.
    static bool scaleFits (int scale, juce::Rectangle<int> usable, juce::Point<int> chrome);
    static int fittingScale (int wanted, juce::Rectangle<int> usable, juce::Point<int> chrome);

    // The right-button menu: 1x, 2x and 3x size, those too large for the
    // screen unavailable, the one shown ticked.
    juce::PopupMenu scaleMenu() const;

    // A hovered control shows its tooltip after this many poll ticks.
    static constexpr int kTooltipDelayTicks = 12;

private:
    int savedScale() const;
    int scale() const;
    int shownScale() const noexcept;
    juce::Point<int> windowChrome() const;
    void fitToScreen();
    void applyScale (int newScale);
    void showScaleMenu (int control);
    void addControllerItems (juce::PopupMenu&, int control);
    juce::String controllerTip (int control) const;

    juce::Point<int> panelPoint (juce::Point<int> componentPoint) const noexcept;
    int controlAt (juce::Point<int> componentPoint) const noexcept;
    int tooltipControl() const noexcept;
    quorin::PanelState liveState() const;

    float value (int control) const;
    bool switchOn (int control) const;
    void toggle (int control);
    void setRepeats (int count);
    void setAsGesture (int control, float rawValue);
    void stepControl (int control, int steps, bool fine);
    void setControlToEnd (int control, bool top);
    void resetControl (int control);
    void moveFocus (int direction);
    void takeFocusInTheApp();
    int wheelNotches (const juce::MouseWheelDetails&);

    quorin::PanelControls& controls;
    std::function<juce::Rectangle<int>()> usableScreenArea;
    quorin::PanelCanvas canvas;
    std::array<float, quorin::kNumKnobs> lastVal { -1.0f, -1.0f, -1.0f, -1.0f };
    bool lastBypass = false;
    bool lastSync = false;
    int lastRepeats = -1;
    int lastDiv = -2;
    int dragKnob = -1;
    float dragStartVal = 0.0f;
    int dragStartY = 0;

    // Fine dragging measures from where the modifier last changed.
    bool dragFine = false;
    float dragValue = 0.0f;

    // Hover, keyboard focus and what the poll last showed of them.
    int hoverControl = -1;
    int hoverTicks = 0;
    int focusControl = -1;
    bool keyboardTip = false;
    int shownFocus = -1;
    int shownTooltipControl = -1;
    juce::String shownTooltip;

    // Smooth wheels send fractions of a notch.
    float wheelCarry = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorinPanel)
};
