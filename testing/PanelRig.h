#pragma once

// A processor with its panel (over the processor's controls, as in the app
// and the VST3), driven the way the message thread drives it:
// parameter changes, explicit poll ticks, synthesised mouse events, and a
// record of what a host hears about parameters.

#include "Panel.h"
#include "PluginProcessor.h"
#include "ProcessorControls.h"
#include "ProcessorFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace quorin
{
struct PanelRig
{
    QuorinProcessor proc;
    ProcessorControls controls { proc };
    std::unique_ptr<QuorinPanel> panel;

    // A screen large enough for every scale, unless a test picks a smaller one.
    static inline const juce::Rectangle<int> kLargeScreen { 0, 0, 3840, 2160 };

    explicit PanelRig (int scale = 1, juce::Rectangle<int> screen = kLargeScreen)
    {
        proc.setUiScale (scale);
        usableArea = screen;
        panel = std::make_unique<QuorinPanel> (controls, [this] { return usableArea; });
    }

    // What the panel is told the usable screen area is; tests may change it.
    juce::Rectangle<int> usableArea = kLargeScreen;

    ~PanelRig() { panel.reset(); }

    // Sets a parameter by its value in its own units, as a host would.
    void set (const char* id, float value) { quorin::setParam (proc, id, value); }

    float raw (const char* id) const { return quorin::rawParam (proc, id); }

    // Writes the raw value directly, finer than the parameter's step allows.
    void storeRaw (const char* id, float value) { proc.parameterState.getRawParameterValue (id)->store (value); }

    void tick() { panel->timerCallback(); }

    // True when this tick recomposed the canvas.
    bool tickRebuilds()
    {
        const juce::Image before = panel->getCanvas();
        tick();
        return panel->getCanvas() != before;
    }

    juce::Colour at (int x, int y) const { return panel->getCanvas().getPixelAt (x, y); }

    // The component as paint draws it, at its current size.
    juce::Image render() const
    {
        juce::Image out (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
        juce::Graphics g (out);
        panel->paint (g);
        return out;
    }

    //==========================================================================
    // Mouse events at component pixels.
    juce::MouseEvent mouseEvent (juce::Point<int> at, juce::ModifierKeys mods, int clicks = 1) const
    {
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto pos = at.toFloat();
        return juce::MouseEvent (source, pos, mods, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                 panel.get(), panel.get(), juce::Time(), pos, juce::Time(), clicks, false);
    }

    static juce::ModifierKeys leftButton() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
    static juce::ModifierKeys rightButton() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

    static juce::ModifierKeys withShift (juce::ModifierKeys mods = {}) { return mods.withFlags (juce::ModifierKeys::shiftModifier); }
    static juce::ModifierKeys withCtrl (juce::ModifierKeys mods = {}) { return mods.withFlags (juce::ModifierKeys::ctrlModifier); }

    void press (juce::Point<int> at, juce::ModifierKeys mods = leftButton()) { panel->mouseDown (mouseEvent (at, mods)); }
    void dragTo (juce::Point<int> at, juce::ModifierKeys mods = leftButton()) { panel->mouseDrag (mouseEvent (at, mods)); }
    void release (juce::Point<int> at) { panel->mouseUp (mouseEvent (at, {})); }
    void move (juce::Point<int> at) { panel->mouseMove (mouseEvent (at, {})); }
    void leave (juce::Point<int> at) { panel->mouseExit (mouseEvent (at, {})); }

    // Wheel events as X11 sends them: a fixed delta per notch, up positive.
    static constexpr float kNotch = 50.0f / 256.0f;

    void wheel (juce::Point<int> at, float deltaY, juce::ModifierKeys mods = {}, bool smooth = false, bool reversed = false)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        details.isSmooth = smooth;
        details.isReversed = reversed;
        panel->mouseWheelMove (mouseEvent (at, mods), details);
    }

    bool key (int code, juce::ModifierKeys mods = {}) { return panel->keyPressed (juce::KeyPress (code, mods, 0)); }

    // Ticks until a hovered control's tooltip is due.
    void waitForTooltip()
    {
        for (int i = 0; i < QuorinPanel::kTooltipDelayTicks; ++i)
            tick();
    }

    void click (juce::Point<int> at)
    {
        press (at);
        release (at);
    }

    // Two clicks, then the double-click the framework sends after the second release.
    void doubleClick (juce::Point<int> at)
    {
        click (at);
        click (at);
        panel->mouseDoubleClick (mouseEvent (at, leftButton(), 2));
    }

    // Click in panel pixels at the scale the panel is shown at.
    void clickPanel (int px, int py)
    {
        const int shown = panel->getWidth() / 528;
        click ({ px * shown, py * shown });
    }
};

//==============================================================================
// What a host is told, as one line per call: "begin mix", "set mix 0.5",
// "end mix". Values are normalised, rounded to 4 decimals.
struct HostLog : juce::AudioProcessorListener
{
    explicit HostLog (juce::AudioProcessor& p) : proc (p) { proc.addListener (this); }
    ~HostLog() override { proc.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ("set " + idOf (index) + " " + juce::String (value, 4).trimCharactersAtEnd ("0").trimCharactersAtEnd (".").toStdString());
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ("begin " + idOf (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ("end " + idOf (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<std::string> take()
    {
        auto out = std::move (events);
        events.clear();
        return out;
    }

    juce::AudioProcessor& proc;
    std::vector<std::string> events;

private:
    std::string idOf (int index) const
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (proc.getParameters()[index]))
            return p->paramID.toStdString();
        return "?";
    }
};
} // namespace quorin
