#pragma once

#include "rules/Parameters.h"

#include <array>
#include <string>

namespace quorin
{
// ParameterValues (rules/Parameters.h): the seven values in their own units,
// indexed by ParameterIndex.

// What binds the panel's controls to an outside controller, where there is
// one: the app's MIDI learn. A plug-in offers none; its host binds
// controllers to parameters itself. Calls come from the message thread.
class ControllerLearn
{
public:
    virtual ~ControllerLearn() = default;

    // The next control moved on the controller binds to this one.
    virtual void learn (ParameterIndex) = 0;
    virtual void forget (ParameterIndex) = 0;
    virtual bool isLearning (ParameterIndex) const = 0;

    // The control's bindings in words ("cc 80 channel 1 toggle"), and short,
    // in capitals the panel's lettering has ("CC 80"); empty when unbound.
    virtual std::string bindingText (ParameterIndex) const = 0;
    virtual std::string shortBindingText (ParameterIndex) const = 0;
};

// What the panel needs of whatever it works: the processor in the app or in a
// VST3 host, or an LV2 plug-in reached through its ports from its UI. The
// panel reads and writes raw values in each parameter's own units and wraps
// every change in a gesture, so a host records it as one step (one undo, one
// automation touch). All calls come from the message thread.
class PanelControls
{
public:
    virtual ~PanelControls() = default;

    // The value a parameter holds now, within its range.
    virtual float value (ParameterIndex) const = 0;

    // One change: begin, any number of sets (raw values, limited to the
    // range by the implementation), end.
    virtual void beginGesture (ParameterIndex) = 0;
    virtual void setValue (ParameterIndex, float rawValue) = 0;
    virtual void endGesture (ParameterIndex) = 0;

    // Every parameter at once as one step for the host (a preset): all seven
    // gestures open together, then closed.
    virtual void setAll (const ParameterValues&) = 0;

    // What CLOCK means now: the division the sound follows (-1: the free
    // window, SYNC off) and the tempo SYNC follows.
    virtual int syncDivision() const = 0;
    virtual double syncTempo() const = 0;

    // The panel's pixel scale, kept with the plug-in's state.
    virtual int uiScale() const = 0;
    virtual void setUiScale (int) = 0;

    // True in the standalone app, whose window holds nothing but the panel:
    // the panel takes the keyboard focus at once instead of waiting for a click.
    virtual bool ownsItsWindow() const = 0;

    // The controller learn behind these controls, if any.
    virtual ControllerLearn* controllerLearn() const { return nullptr; }
};

// The values a set of controls holds now.
inline ParameterValues currentValues (const PanelControls& controls)
{
    ParameterValues values {};
    for (int i = 0; i < kParameterCount; ++i)
        values[(std::size_t) i] = controls.value ((ParameterIndex) i);
    return values;
}
} // namespace quorin
