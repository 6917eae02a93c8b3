#include "Panel.h"

#include "PresetMenu.h"
#include "Readouts.h"
#include "rules/Controls.h"
#include "rules/Parameters.h"

#include <cmath>

using namespace quorin;

namespace
{
// The controls are the parameters, in the same order: the four knobs, then
// REPEATS, SYNC and BYPASS.
static_assert ((int) kMixKnob == (int) kMixIndex && (int) kClockKnob == (int) kClockIndex
               && (int) kSpeedKnob == (int) kSpeedIndex && (int) kVolumeKnob == (int) kVolumeIndex
               && (int) kRepeatsControl == (int) kRepeatsIndex && (int) kSyncControl == (int) kSyncIndex
               && (int) kBypassControl == (int) kBypassIndex && kNumControls == kParameterCount);

const ParameterSpec& controlSpec (int control) noexcept { return kParameters[(size_t) control]; }
const ParameterSpec& repeatsSpec() noexcept { return kParameters[kRepeatsIndex]; }

ParameterIndex parameterOf (int control) noexcept { return (ParameterIndex) control; }

// A knob's value in its parameter's range, mapped onto 0..1.
float normalised (const ParameterSpec& spec, float value) noexcept
{
    return (value - spec.minimum) / (spec.maximum - spec.minimum);
}

constexpr float kPollThreshold = 0.0005f;
constexpr int kPollHz = 30;

constexpr int kMenuScales = 3;

// Drags cover the whole knob range in this many panel pixels; with Shift or
// Ctrl held they move at a tenth of the speed.
constexpr float kDragPixels = 180.0f * 0.5f;
constexpr float kFineDragFactor = 0.1f;

// One wheel notch, as the X11 wheel buttons report it.
constexpr float kWheelNotch = 50.0f / 256.0f;

// One step of a knob (a wheel notch or an arrow key), normalised, and the
// finer step with Shift: 1 % of MIX or CLOCK, a semitone of SPEED (it has no
// finer step), a decibel of VOLUME. A step lands on the grid of its size, so
// repeated steps never drift: VOLUME's grid holds whole decibels because its
// range starts at a whole one.
struct KnobStep
{
    float coarse, fine;
};

const std::array<KnobStep, kNumKnobs>& knobSteps()
{
    static const float dbSpan = (float) (volumeToDecibels (1.0f) - volumeToDecibels (0.0f));
    static const std::array<KnobStep, kNumKnobs> steps { KnobStep { 0.01f, 0.001f }, KnobStep { 0.01f, 0.001f },
                                                         KnobStep { 1.0f / kSemitoneSpan, 1.0f / kSemitoneSpan },
                                                         KnobStep { 1.0f / dbSpan, 0.1f / dbSpan } };
    return steps;
}

// A knob's position, 0 to 1, as the raw value of its parameter; SPEED moves
// in whole semitones.
float knobRawValue (int knob, float position) noexcept
{
    if (knob == kSpeedKnob)
        return (float) semitonesAtKnobPosition (position);

    const auto& spec = controlSpec (knob);
    return spec.minimum + position * (spec.maximum - spec.minimum);
}

bool isFine (const juce::ModifierKeys& mods) noexcept
{
    return mods.isShiftDown() || mods.isCtrlDown();
}

int panelKnobAt (int px, int py) noexcept
{
    for (int i = 0; i < kNumKnobs; ++i)
        if (knobBox (i).contains (px, py))
            return i;

    return -1;
}

// BYPASS wins where it overlaps SYNC, as it does for presses.
int panelControlAt (int px, int py) noexcept
{
    if (kBypassRect.contains (px, py)) return kBypassControl;
    if (kSyncRect.contains (px, py))   return kSyncControl;

    if (kMinusRect.contains (px, py) || kPlusRect.contains (px, py) || kRepeatsBand.contains (px, py))
        return kRepeatsControl;

    return panelKnobAt (px, py);
}

juce::Rectangle<int> displayUsableArea (const juce::Component& c)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = c.isShowing() ? displays.getDisplayForRect (c.getScreenBounds()) : displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}
} // namespace

//==============================================================================
QuorinPanel::QuorinPanel (PanelControls& controlsToUse, std::function<juce::Rectangle<int>()> usableArea)
    : controls (controlsToUse), usableScreenArea (std::move (usableArea))
{
    if (! usableScreenArea)
        usableScreenArea = [this] { return displayUsableArea (*this); };

    setWantsKeyboardFocus (true);
    applyScale (scale());
    startTimerHz (kPollHz);
}

QuorinPanel::~QuorinPanel() = default;

//==============================================================================
float QuorinPanel::value (int control) const
{
    return controls.value (parameterOf (control));
}

bool QuorinPanel::switchOn (int control) const
{
    return switchIsOn (value (control));
}

void QuorinPanel::timerCallback()
{
    // A restored state can carry another scale while the panel is open.
    fitToScreen();
    takeFocusInTheApp();

    if (hoverControl >= 0 && hoverTicks < kTooltipDelayTicks)
        ++hoverTicks;

    bool changed = false;
    auto take = [&changed] (auto& last, auto now)
    {
        if (last != now)
        {
            last = now;
            changed = true;
        }
    };

    take (lastBypass, switchOn (kBypassControl));
    take (lastSync, switchOn (kSyncControl));
    take (lastRepeats, (int) value (kRepeatsControl));
    take (lastDiv, controls.syncDivision());

    for (int i = 0; i < kNumKnobs; ++i)
    {
        const float v = knobValue (i);

        if (std::abs (v - lastVal[(size_t) i]) > kPollThreshold)
        {
            lastVal[(size_t) i] = v;
            changed = true;
        }
    }

    const int tipControl = tooltipControl();
    take (shownFocus, focusControl);
    take (shownTooltipControl, tipControl);
    take (shownTooltip, tipControl >= 0 ? tooltipText (tipControl, liveState(), controls.syncTempo()) + controllerTip (tipControl)
                                        : juce::String());

    if (changed)
    {
        rebuild();
        repaint();
    }
}

PanelState QuorinPanel::liveState() const
{
    PanelState state;
    for (int i = 0; i < kNumKnobs; ++i)
        state.knobs[(size_t) i] = knobValue (i);
    state.bypass = switchOn (kBypassControl);
    state.sync = switchOn (kSyncControl);
    state.repeats = (int) value (kRepeatsControl);
    state.division = controls.syncDivision();
    return state;
}

void QuorinPanel::rebuild()
{
    // The switches are read live, and may be newer than what the poll took over.
    auto state = liveState();
    state.knobs = lastVal;
    state.focus = shownFocus;
    state.tooltipControl = shownTooltipControl;
    state.tooltip = shownTooltip;
    canvas.compose (state);
}

//==============================================================================
void QuorinPanel::paint (juce::Graphics& g)
{
    const auto& image = canvas.image();
    const int sx = getWidth() / juce::jmax (1, image.getWidth());
    const int sy = getHeight() / juce::jmax (1, image.getHeight());
    const bool wholeMultiple = sx == sy && sx >= 1 && image.getBounds() * sx == getLocalBounds();

    if (! wholeMultiple)
    {
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight(), false);
        return;
    }

    g.drawImageAt (canvas.enlarged (sx), 0, 0);
}

//==============================================================================
bool QuorinPanel::scaleFits (int scale, juce::Rectangle<int> usable, juce::Point<int> chrome)
{
    return usable.isEmpty()
           || (kPanelWidth * scale + chrome.x <= usable.getWidth() && kPanelHeight * scale + chrome.y <= usable.getHeight());
}

int QuorinPanel::fittingScale (int wanted, juce::Rectangle<int> usable, juce::Point<int> chrome)
{
    for (int s = wanted; s > 1; --s)
        if (scaleFits (s, usable, chrome))
            return s;

    return 1;
}

int QuorinPanel::savedScale() const
{
    return controls.uiScale();
}

// The saved scale, or the largest smaller one that fits the screen; the
// saved one stays for a larger screen.
int QuorinPanel::scale() const
{
    return fittingScale (savedScale(), usableScreenArea(), windowChrome());
}

int QuorinPanel::shownScale() const noexcept
{
    return juce::jmax (1, getWidth() / kPanelWidth);
}

// What the window around the panel adds: its title bar and borders.
juce::Point<int> QuorinPanel::windowChrome() const
{
    juce::Point<int> chrome;
    auto* top = getTopLevelComponent();

    if (top != this)
        chrome = { top->getWidth() - getWidth(), top->getHeight() - getHeight() };

    if (auto* peer = top->getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            chrome += { frame->getLeftAndRight(), frame->getTopAndBottom() };

    return { juce::jmax (0, chrome.x), juce::jmax (0, chrome.y) };
}

void QuorinPanel::fitToScreen()
{
    const int s = scale();
    if (getWidth() != kPanelWidth * s || getHeight() != kPanelHeight * s)
        applyScale (s);
}

void QuorinPanel::parentHierarchyChanged()
{
    fitToScreen();
}

void QuorinPanel::applyScale (int newScale)
{
    setSize (kPanelWidth * newScale, kPanelHeight * newScale);
    repaint();
}

void QuorinPanel::showScaleMenu (int control)
{
    // A menu window is placed on a screen; with none there is nowhere to show it.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    juce::PopupMenu menu;
    addControllerItems (menu, control);
    const auto sizes = scaleMenu();
    for (juce::PopupMenu::MenuItemIterator it (sizes); it.next();)
        menu.addItem (it.getItem());

    // Preset items act by themselves; they reach scaleMenuChosen as 0.
    menu.addSeparator();
    addPresetItems (menu, [safeThis = juce::Component::SafePointer<QuorinPanel> (this)]() -> PanelControls*
                    {
                        return safeThis != nullptr ? &safeThis->getControls() : nullptr;
                    }, this);

    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [safeThis = juce::Component::SafePointer<QuorinPanel> (this)] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->scaleMenuChosen (result);
                        });
}

// Over a control, where something can bind it to a controller: "Learn MIDI"
// and "Forget MIDI" for that control, first.
void QuorinPanel::addControllerItems (juce::PopupMenu& menu, int control)
{
    auto* learn = controls.controllerLearn();
    if (learn == nullptr || control < 0 || control >= quorin::kParameterCount)
        return;

    const auto index = (quorin::ParameterIndex) control;
    const auto bound = juce::String (learn->bindingText (index));
    menu.addItem ("Learn MIDI", [learn, index] { learn->learn (index); });
    menu.addItem (bound.isEmpty() ? juce::String ("Forget MIDI") : "Forget MIDI (" + bound + ")", bound.isNotEmpty(), false,
                  [learn, index] { learn->forget (index); });
    menu.addSeparator();
}

juce::PopupMenu QuorinPanel::scaleMenu() const
{
    const auto usable = usableScreenArea();
    const auto chrome = windowChrome();
    const int shown = shownScale();
    juce::PopupMenu menu;

    // 1x stays available on any screen: there is nothing smaller to offer.
    for (int id = 1; id <= kMenuScales; ++id)
        menu.addItem (id, juce::String (id) + "x size", id == 1 || scaleFits (id, usable, chrome), id == shown);

    return menu;
}

void QuorinPanel::scaleMenuChosen (int result)
{
    if (result <= 0)
        return;

    controls.setUiScale (result);
    applyScale (scale());
}

//==============================================================================
// A switch flips at once, as a gesture of its own: hosts record automation
// and undo steps only between a gesture's begin and end.
void QuorinPanel::toggle (int control)
{
    setAsGesture (control, switchOn (control) ? 0.0f : 1.0f);
}

void QuorinPanel::setRepeats (int count)
{
    setAsGesture (kRepeatsControl, juce::jlimit (repeatsSpec().minimum, repeatsSpec().maximum, (float) count));
}

// One change, told to the host as a gesture of its own, like a whole drag.
void QuorinPanel::setAsGesture (int control, float rawValue)
{
    const auto index = parameterOf (control);
    controls.beginGesture (index);
    controls.setValue (index, rawValue);
    controls.endGesture (index);
}

void QuorinPanel::stepControl (int control, int steps, bool fine)
{
    if (steps == 0)
        return;

    if (control < kNumKnobs)
    {
        const auto& knobStep = knobSteps()[(size_t) control];
        const float step = fine ? knobStep.fine : knobStep.coarse;
        const float position = juce::jlimit (0.0f, 1.0f, (std::round (knobValue (control) / step) + (float) steps) * step);
        setAsGesture (control, knobRawValue (control, position));
    }
    else if (control == kRepeatsControl)
    {
        setRepeats ((int) value (kRepeatsControl) + steps);
    }
    else
    {
        setControlToEnd (control, steps > 0);
    }
}

void QuorinPanel::setControlToEnd (int control, bool top)
{
    const auto& spec = controlSpec (control);
    setAsGesture (control, top ? spec.maximum : spec.minimum);
}

void QuorinPanel::resetControl (int control)
{
    setAsGesture (control, controlSpec (control).defaultValue);
}

int QuorinPanel::knobAt (juce::Point<int> p) const
{
    const auto panel = panelPoint (p);
    return panelKnobAt (panel.x, panel.y);
}

float QuorinPanel::knobValue (int knob) const
{
    return normalised (controlSpec (knob), value (knob));
}

void QuorinPanel::setKnobValue (int knob, float position)
{
    controls.setValue (parameterOf (knob), knobRawValue (knob, juce::jlimit (0.0f, 1.0f, position)));
}

//==============================================================================
juce::Point<int> QuorinPanel::panelPoint (juce::Point<int> p) const noexcept
{
    return { p.x / shownScale(), p.y / shownScale() };
}

int QuorinPanel::controlAt (juce::Point<int> p) const noexcept
{
    const auto panel = panelPoint (p);
    return panelControlAt (panel.x, panel.y);
}

// A bound control's tooltip names its binding, " · MIDI CC 80"; one being
// learnt says so.
juce::String QuorinPanel::controllerTip (int control) const
{
    auto* learn = controls.controllerLearn();
    if (learn == nullptr || control < 0 || control >= quorin::kParameterCount)
        return {};

    const auto index = (quorin::ParameterIndex) control;
    if (learn->isLearning (index))
        return juce::String::fromUTF8 (" \xc2\xb7 MIDI LEARN");
    const auto bound = learn->shortBindingText (index);
    return bound.empty() ? juce::String() : juce::String::fromUTF8 (" \xc2\xb7 MIDI ") + juce::String (bound);
}

int QuorinPanel::tooltipControl() const noexcept
{
    if (dragKnob >= 0)
        return dragKnob;

    if (hoverControl >= 0 && hoverTicks >= kTooltipDelayTicks)
        return hoverControl;

    return keyboardTip ? focusControl : -1;
}

void QuorinPanel::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        showScaleMenu (controlAt (e.getPosition()));
        return;
    }

    const auto pos = e.getPosition();
    const auto panel = panelPoint (pos);
    const int px = panel.x, py = panel.y;

    if (kBypassRect.contains (px, py)) { toggle (kBypassControl); return; }
    if (kSyncRect.contains (px, py))   { toggle (kSyncControl); return; }

    const int repeats = (int) value (kRepeatsControl);

    if (kMinusRect.contains (px, py))   { setRepeats (repeats - 1); return; }
    if (kPlusRect.contains (px, py))    { setRepeats (repeats + 1); return; }
    if (kRepeatsBand.contains (px, py)) { setRepeats ((px - kRepeatsBand.x) / kSegmentPitch + 1); return; }

    dragKnob = panelKnobAt (px, py);

    if (dragKnob < 0)
        return;

    controls.beginGesture (parameterOf (dragKnob));

    dragStartVal = knobValue (dragKnob);
    dragStartY = pos.y;
    dragFine = isFine (e.mods);
    dragValue = dragStartVal;
}

void QuorinPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (dragKnob < 0)
        return;

    const int y = e.getPosition().y;
    const bool fine = isFine (e.mods);

    // A modifier pressed or let go mid-drag carries on from the current value.
    if (fine != dragFine)
    {
        dragFine = fine;
        dragStartVal = dragValue;
        dragStartY = y;
    }

    const float moved = (float) (dragStartY - y) / ((float) shownScale() * kDragPixels);
    dragValue = juce::jlimit (0.0f, 1.0f, (fine ? moved * kFineDragFactor : moved) + dragStartVal);
    setKnobValue (dragKnob, dragValue);
}

void QuorinPanel::mouseUp (const juce::MouseEvent& e)
{
    if (dragKnob < 0)
        return;

    controls.endGesture (parameterOf (dragKnob));

    // Still over the knob it turned, its tooltip stays up.
    const int released = dragKnob;
    dragKnob = -1;
    hoverControl = controlAt (e.getPosition());
    hoverTicks = hoverControl == released ? kTooltipDelayTicks : 0;
}

void QuorinPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int knob = knobAt (e.getPosition());

    if (knob >= 0)
        resetControl (knob);
}

void QuorinPanel::mouseMove (const juce::MouseEvent& e)
{
    keyboardTip = false;
    const int control = controlAt (e.getPosition());

    if (control != hoverControl)
    {
        hoverControl = control;
        hoverTicks = 0;
    }
}

void QuorinPanel::mouseExit (const juce::MouseEvent&)
{
    hoverControl = -1;
    hoverTicks = 0;
}

int QuorinPanel::wheelNotches (const juce::MouseWheelDetails& wheel)
{
    const float along = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    const float delta = wheel.isReversed ? -along : along;

    if (! wheel.isSmooth)
        return delta > 0.0f ? 1 : (delta < 0.0f ? -1 : 0);

    wheelCarry += delta;
    const auto notches = (int) (wheelCarry / kWheelNotch);
    wheelCarry -= (float) notches * kWheelNotch;
    return notches;
}

void QuorinPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int control = controlAt (e.getPosition());

    // The switches and the background leave the wheel to whatever is around the panel.
    if (control < 0 || control == kSyncControl || control == kBypassControl || dragKnob >= 0)
    {
        Component::mouseWheelMove (e, wheel);
        return;
    }

    stepControl (control, wheelNotches (wheel), isFine (e.mods));

    // Turning a control shows its value at once.
    keyboardTip = false;
    hoverControl = control;
    hoverTicks = kTooltipDelayTicks;
}

//==============================================================================
void QuorinPanel::moveFocus (int direction)
{
    if (focusControl < 0)
        focusControl = direction > 0 ? 0 : kNumControls - 1;
    else
        focusControl = (focusControl + direction + kNumControls) % kNumControls;
}

bool QuorinPanel::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const bool shift = key.getModifiers().isShiftDown();

    if (code == juce::KeyPress::tabKey)
    {
        moveFocus (shift ? -1 : 1);
        keyboardTip = true;
        return true;
    }

    const int control = focusControl;
    if (control < 0)
        return false;

    const bool isSwitch = control == kSyncControl || control == kBypassControl;

    if (code == juce::KeyPress::escapeKey)
        focusControl = -1;
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        stepControl (control, 1, shift);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        stepControl (control, -1, shift);
    else if (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey)
        setControlToEnd (control, code == juce::KeyPress::endKey);
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        resetControl (control);
    else if (isSwitch && (code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey))
        toggle (control);
    else
        return false;

    keyboardTip = focusControl >= 0;
    return true;
}

// The app's window holds nothing to type into but the panel, so when the
// window takes the keyboard focus for itself (as it does whenever it gains
// it), the panel takes it over. In a host the panel waits for a click: the
// host's own keys, such as Space for its transport, must keep working.
void QuorinPanel::takeFocusInTheApp()
{
    if (! controls.ownsItsWindow() || ! isShowing())
        return;

    auto* window = getTopLevelComponent();
    if (window != this && juce::Component::getCurrentlyFocusedComponent() == window)
        grabKeyboardFocus();
}

// Clicking elsewhere or leaving the window takes the ring away; Tab brings it back.
void QuorinPanel::focusLost (FocusChangeType)
{
    focusControl = -1;
    keyboardTip = false;
}
