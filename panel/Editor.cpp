/*
 * Draws the panel and turns mouse, wheel and key input into parameter changes on the processor. A
 * 30 Hz timer polls the processor's raw parameter values and its sync division. Only when
 * something visible has changed does it compose the canvas again and repaint; paint scales the
 * composed image up to the component's size. Input maps component pixels back to panel pixels
 * through the shown scale, finds the control under them, and writes through the parameter objects.
 * Single changes are each wrapped in a gesture, and a drag is one gesture from mouseDown to
 * mouseUp. The window size follows the saved scale, lowered to what fits the screen.
 */
#include "Editor.h"

#include "PluginProcessor.h"
#include "PresetMenu.h"
#include "Readouts.h"
#include "rules/Controls.h"
#include "rules/Parameters.h"

#include <cmath>

using namespace quorin;

namespace
{
// The four knobs are the first four parameters, in the same order.
static_assert ((int) kMixKnob == (int) kMixIndex && (int) kClockKnob == (int) kClockIndex
               && (int) kSpeedKnob == (int) kSpeedIndex && (int) kVolumeKnob == (int) kVolumeIndex);

// A knob's index doubles as its parameter index, which the static_assert above holds in place.
const ParameterSpec& knobSpec (int knob) noexcept { return kParameters[(size_t) knob]; }
const ParameterSpec& repeatsSpec() noexcept { return kParameters[kRepeatsIndex]; }

// A knob's value in its parameter's range, mapped onto 0..1.
float normalised (const ParameterSpec& spec, float value) noexcept
{
    // A range of -60..6 with a value of -27 gives (−27 + 60) / 66 = 0.5.
    return (value - spec.minimum) / (spec.maximum - spec.minimum);
}

// Knob moves smaller than this, in normalised terms, cause no redraw, so tiny changes do not
// recompose the panel on every tick.
constexpr float kPollThreshold = 0.0005f;
constexpr int kPollHz = 30;

// The scale menu offers 1x to 3x.
constexpr int kMenuScales = 3;

// Drags cover the whole knob range in this many panel pixels; with Shift or
// Ctrl held they move at a tenth of the speed.
constexpr float kDragPixels = 180.0f * 0.5f;
// At scale 2 the full range takes 2 × 90 = 180 screen pixels, and a fine drag takes 1800.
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

// Built once on first call. dbSpan is VOLUME's range in decibels, so 1 / dbSpan is one decibel in
// normalised terms; SPEED's coarse and fine steps are the same.
const std::array<KnobStep, kNumKnobs>& knobSteps()
{
    static const float dbSpan = (float) (quorin::volumeToDecibels (1.0f) - quorin::volumeToDecibels (0.0f));
    static const std::array<KnobStep, kNumKnobs> steps { KnobStep { 0.01f, 0.001f }, KnobStep { 0.01f, 0.001f },
                                                         KnobStep { 1.0f / kSemitoneSpan, 1.0f / kSemitoneSpan },
                                                         KnobStep { 1.0f / dbSpan, 0.1f / dbSpan } };
    return steps;
}

// SPEED moves in whole semitones.
float snapToSemitone (float value) noexcept
{
    // Goes to a semitone count and back, so the stored position is always that of the count
    // semitonesAtKnobPosition gives.
    return speedKnobPosition ((float) semitonesAtKnobPosition (value));
}

bool isFine (const juce::ModifierKeys& mods) noexcept
{
    return mods.isShiftDown() || mods.isCtrlDown();
}

int panelKnobAt (int px, int py) noexcept
{
    // Takes panel pixels, not component pixels; the first knob whose box holds the point wins, and
    // -1 means none.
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

    // The minus and plus buttons and the segment band all count as the one repeats control, for
    // hover, wheel and tooltips.
    if (kMinusRect.contains (px, py) || kPlusRect.contains (px, py) || kRepeatsBand.contains (px, py))
        return kRepeatsControl;

    return panelKnobAt (px, py);
}

juce::Rectangle<int> displayUsableArea (const juce::Component& c)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // While the panel is not on screen the primary display stands in; with no display at all the
    // area is empty, which scaleFits takes as room for any scale.
    const auto* display = c.isShowing() ? displays.getDisplayForRect (c.getScreenBounds()) : displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}
} // namespace

const std::array<const char*, kNumKnobs> QuorinEditor::ids { knobSpec (kMixKnob).id, knobSpec (kClockKnob).id,
                                                             knobSpec (kSpeedKnob).id, knobSpec (kVolumeKnob).id };

// Each knob's default in 0..1, which a double-click restores.
const std::array<float, kNumKnobs> QuorinEditor::defs {
    normalised (knobSpec (kMixKnob), knobSpec (kMixKnob).defaultValue),
    normalised (knobSpec (kClockKnob), knobSpec (kClockKnob).defaultValue),
    normalised (knobSpec (kSpeedKnob), knobSpec (kSpeedKnob).defaultValue),
    normalised (knobSpec (kVolumeKnob), knobSpec (kVolumeKnob).defaultValue),
};

//==============================================================================
QuorinEditor::QuorinEditor (QuorinProcessor& p, std::function<juce::Rectangle<int>()> usableArea)
    : AudioProcessorEditor (p), proc (p), usableScreenArea (std::move (usableArea))
{
    // Fetched once. raw() reads a null pointer as 0, so an id that is not found shows as the
    // bottom of its range.
    for (size_t i = 0; i < ids.size(); ++i)
        knobRaw[i] = proc.parameterState.getRawParameterValue (ids[i]);
    bypassRaw  = proc.parameterState.getRawParameterValue (quorin::parameterId (quorin::kBypassIndex));
    syncRaw    = proc.parameterState.getRawParameterValue (quorin::parameterId (quorin::kSyncIndex));
    repeatsRaw = proc.parameterState.getRawParameterValue (quorin::parameterId (quorin::kRepeatsIndex));

    if (! usableScreenArea)
        usableScreenArea = [this] { return displayUsableArea (*this); };

    setWantsKeyboardFocus (true);
    // Sized before the timer starts, so the first size already fits the screen.
    applyScale (scale());
    startTimerHz (kPollHz);
}

QuorinEditor::~QuorinEditor() = default;

//==============================================================================
float QuorinEditor::raw (const std::atomic<float>* value) const noexcept
{
    return value != nullptr ? value->load() : 0.0f;
}

void QuorinEditor::timerCallback()
{
    // A restored state can carry another scale while the panel is open.
    fitToScreen();
    takeFocusInTheApp();

    // hoverTicks counts timer ticks and stops at kTooltipDelayTicks, which tooltipControl reads as
    // the delay having passed.
    if (hoverControl >= 0 && hoverTicks < kTooltipDelayTicks)
        ++hoverTicks;

    bool changed = false;
    // Generic, so the same check serves bools, ints and Strings: it copies a new value and marks
    // the panel as changed.
    auto take = [&changed] (auto& last, auto now)
    {
        if (last != now)
        {
            last = now;
            changed = true;
        }
    };

    take (lastBypass, quorin::switchIsOn (raw (bypassRaw)));
    take (lastSync, quorin::switchIsOn (raw (syncRaw)));
    take (lastRepeats, (int) raw (repeatsRaw));
    // The division comes from the processor, so a change of host tempo redraws the panel even when
    // no parameter moves.
    take (lastDiv, proc.syncDivisionIndex.load());

    for (int i = 0; i < kNumKnobs; ++i)
    {
        const float v = knobValue (i);

        // Compared with the last value shown, not the last one polled, so slow drifts still add
        // up: steps of 0.0003 redraw on the second tick.
        if (std::abs (v - lastVal[(size_t) i]) > kPollThreshold)
        {
            lastVal[(size_t) i] = v;
            changed = true;
        }
    }

    const int tipControl = tooltipControl();
    take (shownFocus, focusControl);
    take (shownTooltipControl, tipControl);
    // The text is built again on every tick, so a tempo change shows in an open tooltip.
    take (shownTooltip, tipControl >= 0 ? tooltipText (tipControl, liveState(), proc.syncTempo.load()) : juce::String());

    if (changed)
    {
        rebuild();
        repaint();
    }
}

PanelState QuorinEditor::liveState() const
{
    // Each value is loaded on its own, so the fields may come from slightly different moments.
    PanelState state;
    for (int i = 0; i < kNumKnobs; ++i)
        state.knobs[(size_t) i] = knobValue (i);
    state.bypass = quorin::switchIsOn (raw (bypassRaw));
    state.sync = quorin::switchIsOn (raw (syncRaw));
    state.repeats = (int) raw (repeatsRaw);
    state.division = proc.syncDivisionIndex.load();
    return state;
}

void QuorinEditor::rebuild()
{
    // The switches are read live, and may be newer than what the poll took over.
    auto state = liveState();
    // The knobs are replaced by the polled values, so what is drawn matches what passed the
    // threshold.
    state.knobs = lastVal;
    state.focus = shownFocus;
    state.tooltipControl = shownTooltipControl;
    state.tooltip = shownTooltip;
    canvas.compose (state);
}

//==============================================================================
void QuorinEditor::paint (juce::Graphics& g)
{
    const auto& image = canvas.image();
    // Whole-number ratios of component to image size; only when both are equal and exactly fill
    // the bounds is the image enlarged by pixels. Otherwise it is stretched to fit.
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
bool QuorinEditor::scaleFits (int scale, juce::Rectangle<int> usable, juce::Point<int> chrome)
{
    // An empty usable area means no display is known, and then every scale counts as fitting.
    return usable.isEmpty()
           || (kPanelWidth * scale + chrome.x <= usable.getWidth() && kPanelHeight * scale + chrome.y <= usable.getHeight());
}

int QuorinEditor::fittingScale (int wanted, juce::Rectangle<int> usable, juce::Point<int> chrome)
{
    // Counts down from the wanted scale: wanting 3 on a screen that holds 2 gives 2. Scale 1 comes
    // back even when it does not fit, and so does a wanted scale of 0 or less.
    for (int s = wanted; s > 1; --s)
        if (scaleFits (s, usable, chrome))
            return s;

    return 1;
}

int QuorinEditor::savedScale() const noexcept
{
    return proc.getUiScale();
}

// The saved scale, or the largest smaller one that fits the screen; the
// saved one stays for a larger screen.
int QuorinEditor::scale() const
{
    // The saved scale itself is never lowered, so a larger screen brings the saved size back.
    return fittingScale (savedScale(), usableScreenArea(), windowChrome());
}

int QuorinEditor::shownScale() const noexcept
{
    // Component width over panel width, at least 1: a panel three times as wide gives 3. Mouse
    // positions are mapped back through this.
    return juce::jmax (1, getWidth() / kPanelWidth);
}

// What the window around the panel adds: its title bar and borders.
juce::Point<int> QuorinEditor::windowChrome() const
{
    juce::Point<int> chrome;
    auto* top = getTopLevelComponent();

    // When the panel sits inside a window, the window's extra size counts; so does the native
    // frame, when the peer reports one. Negative values are raised to 0.
    if (top != this)
        chrome = { top->getWidth() - getWidth(), top->getHeight() - getHeight() };

    if (auto* peer = top->getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            chrome += { frame->getLeftAndRight(), frame->getTopAndBottom() };

    return { juce::jmax (0, chrome.x), juce::jmax (0, chrome.y) };
}

void QuorinEditor::fitToScreen()
{
    const int s = scale();
    // Resizes only when the size differs, so calling this on every tick does nothing once the
    // panel fits.
    if (getWidth() != kPanelWidth * s || getHeight() != kPanelHeight * s)
        applyScale (s);
}

void QuorinEditor::parentHierarchyChanged()
{
    // Being placed in a window changes both the chrome and the display, so the fit is checked
    // again.
    fitToScreen();
}

void QuorinEditor::applyScale (int newScale)
{
    setSize (kPanelWidth * newScale, kPanelHeight * newScale);
    repaint();
}

void QuorinEditor::showScaleMenu()
{
    // A menu window is placed on a screen; with none there is nowhere to show it.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    auto menu = scaleMenu();

    // Preset items act by themselves; they reach scaleMenuChosen as 0.
    menu.addSeparator();
    quorin::addPresetItems (menu, proc, this);

    // The callback holds a SafePointer, so an answer that arrives after the editor is gone does
    // nothing.
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [safeThis = juce::Component::SafePointer<QuorinEditor> (this)] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->scaleMenuChosen (result);
                        });
}

juce::PopupMenu QuorinEditor::scaleMenu() const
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

void QuorinEditor::scaleMenuChosen (int result)
{
    // 0 is a dismissed menu or a preset item; neither changes the scale.
    if (result <= 0)
        return;

    // The choice is saved before it is fitted, so it stays kept for a larger screen even if
    // scale() lowers it here.
    proc.setUiScale (result);
    applyScale (scale());
}

//==============================================================================
juce::RangedAudioParameter* QuorinEditor::parameter (const char* id) const
{
    return proc.parameterState.getParameter (id);
}

juce::RangedAudioParameter* QuorinEditor::controlParameter (int control) const
{
    // Knobs are controls 0 to kNumKnobs − 1; the other controls are named constants, and anything
    // else gives null.
    if (control >= 0 && control < kNumKnobs)
        return parameter (ids[(size_t) control]);

    switch (control)
    {
        case kRepeatsControl: return parameter (quorin::parameterId (quorin::kRepeatsIndex));
        case kSyncControl:    return parameter (quorin::parameterId (quorin::kSyncIndex));
        case kBypassControl:  return parameter (quorin::parameterId (quorin::kBypassIndex));
        default:              return nullptr;
    }
}

void QuorinEditor::toggle (const char* id)
{
    // Any normalised value above one half reads as on and becomes 0; anything else becomes 1.
    if (auto* p = parameter (id))
        p->setValueNotifyingHost (p->getValue() > 0.5f ? 0.0f : 1.0f);
}

void QuorinEditor::setRepeats (int count)
{
    // The count is limited to the repeats range first, so pressing minus at the minimum writes the
    // same value again.
    if (auto* p = parameter (quorin::parameterId (quorin::kRepeatsIndex)))
        setAsGesture (kRepeatsControl, p->convertTo0to1 (juce::jlimit (repeatsSpec().minimum, repeatsSpec().maximum, (float) count)));
}

// One change, told to the host as a gesture of its own, like a whole drag.
void QuorinEditor::setAsGesture (int control, float normalised)
{
    auto* p = controlParameter (control);
    if (p == nullptr)
        return;

    p->beginChangeGesture();

    // Knobs go through setKnobValue, so SPEED snaps to a semitone; the other controls are only
    // limited to 0..1.
    if (control < kNumKnobs)
        setKnobValue (control, normalised);
    else
        p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));

    p->endChangeGesture();
}

void QuorinEditor::stepControl (int control, int steps, bool fine)
{
    if (steps == 0)
        return;

    if (control < kNumKnobs)
    {
        const auto& knobStep = knobSteps()[(size_t) control];
        const float step = fine ? knobStep.fine : knobStep.coarse;
        // The current value is rounded to the step's grid before the steps are added: MIX at
        // 0.4237 with a step of 0.01 rounds to 42, then 43 steps gives 0.43.
        setAsGesture (control, (std::round (knobValue (control) / step) + (float) steps) * step);
    }
    else if (control == kRepeatsControl)
    {
        setRepeats ((int) raw (repeatsRaw) + steps);
    }
    else
    {
        // A switch is set, not flipped: any upward step turns it on, any downward step turns it
        // off.
        setAsGesture (control, steps > 0 ? 1.0f : 0.0f);
    }
}

void QuorinEditor::setControlToEnd (int control, bool top)
{
    setAsGesture (control, top ? 1.0f : 0.0f);
}

void QuorinEditor::resetControl (int control)
{
    // getDefaultValue is already normalised, which is what setAsGesture takes.
    if (auto* p = controlParameter (control))
        setAsGesture (control, p->getDefaultValue());
}

int QuorinEditor::knobAt (juce::Point<int> p) const
{
    const auto panel = panelPoint (p);
    return panelKnobAt (panel.x, panel.y);
}

float QuorinEditor::knobValue (int knob) const
{
    return normalised (knobSpec (knob), raw (knobRaw[(size_t) knob]));
}

void QuorinEditor::setKnobValue (int knob, float value)
{
    auto* p = parameter (ids[(size_t) knob]);
    if (p == nullptr)
        return;

    value = juce::jlimit (0.0f, 1.0f, value);
    // Only the written value snaps; the drag keeps its own unsnapped value, so SPEED moves
    // steadily from notch to notch.
    p->setValueNotifyingHost (knob == kSpeedKnob ? snapToSemitone (value) : value);
}

//==============================================================================
juce::Point<int> QuorinEditor::panelPoint (juce::Point<int> p) const noexcept
{
    // Integer division: at scale 2, component x 301 is panel x 150.
    return { p.x / shownScale(), p.y / shownScale() };
}

int QuorinEditor::controlAt (juce::Point<int> p) const noexcept
{
    const auto panel = panelPoint (p);
    return panelControlAt (panel.x, panel.y);
}

int QuorinEditor::tooltipControl() const noexcept
{
    // A dragged knob comes first, then a control hovered past the delay, then the focused control
    // when keys asked for its tip.
    if (dragKnob >= 0)
        return dragKnob;

    if (hoverControl >= 0 && hoverTicks >= kTooltipDelayTicks)
        return hoverControl;

    return keyboardTip ? focusControl : -1;
}

void QuorinEditor::mouseDown (const juce::MouseEvent& e)
{
    // A right-click opens the menu anywhere on the panel, even over a control.
    if (e.mods.isRightButtonDown())
    {
        showScaleMenu();
        return;
    }

    const auto pos = e.getPosition();
    const auto panel = panelPoint (pos);
    const int px = panel.x, py = panel.y;

    // Tested in the same order as panelControlAt, so BYPASS wins where it overlaps SYNC.
    if (kBypassRect.contains (px, py)) { toggle (quorin::parameterId (quorin::kBypassIndex)); return; }
    if (kSyncRect.contains (px, py))   { toggle (quorin::parameterId (quorin::kSyncIndex)); return; }

    const int repeats = (int) raw (repeatsRaw);

    if (kMinusRect.contains (px, py))   { setRepeats (repeats - 1); return; }
    if (kPlusRect.contains (px, py))    { setRepeats (repeats + 1); return; }
    // Segments count from 1: a click within the first kSegmentPitch pixels of the band sets 1,
    // within the next sets 2.
    if (kRepeatsBand.contains (px, py)) { setRepeats ((px - kRepeatsBand.x) / kSegmentPitch + 1); return; }

    // Stays -1 off any knob, which mouseDrag and mouseUp check before doing anything.
    dragKnob = panelKnobAt (px, py);

    if (dragKnob < 0)
        return;

    // The gesture opened here is closed in mouseUp, so a whole drag is one automation change.
    if (auto* p = parameter (ids[(size_t) dragKnob]))
        p->beginChangeGesture();

    dragStartVal = knobValue (dragKnob);
    dragStartY = pos.y;
    dragFine = isFine (e.mods);
    // dragValue starts at the start value, so a modifier change before any movement carries on
    // from here.
    dragValue = dragStartVal;
}

void QuorinEditor::mouseDrag (const juce::MouseEvent& e)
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

    // Upward movement is positive, since screen y grows downward. At scale 2, moving 36 pixels up
    // gives 36 / (2 × 90) = 0.2, or 0.02 when fine.
    const float moved = (float) (dragStartY - y) / ((float) shownScale() * kDragPixels);
    dragValue = juce::jlimit (0.0f, 1.0f, (fine ? moved * kFineDragFactor : moved) + dragStartVal);
    setKnobValue (dragKnob, dragValue);
}

void QuorinEditor::mouseUp (const juce::MouseEvent& e)
{
    if (dragKnob < 0)
        return;

    // The gesture from mouseDown is closed here, even if the pointer has left the knob.
    if (auto* p = parameter (ids[(size_t) dragKnob]))
        p->endChangeGesture();

    // Still over the knob it turned, its tooltip stays up.
    const int released = dragKnob;
    dragKnob = -1;
    hoverControl = controlAt (e.getPosition());
    // Released over another control, the tooltip delay starts again from zero.
    hoverTicks = hoverControl == released ? kTooltipDelayTicks : 0;
}

void QuorinEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int knob = knobAt (e.getPosition());

    // Only knobs reset on a double-click, and the default goes through setKnobValue, so SPEED's
    // default snaps too.
    if (knob >= 0)
        setKnobValue (knob, defs[(size_t) knob]);
}

void QuorinEditor::mouseMove (const juce::MouseEvent& e)
{
    // Moving the mouse hides a tip that keys asked for; reaching another control restarts the
    // delay.
    keyboardTip = false;
    const int control = controlAt (e.getPosition());

    if (control != hoverControl)
    {
        hoverControl = control;
        hoverTicks = 0;
    }
}

void QuorinEditor::mouseExit (const juce::MouseEvent&)
{
    hoverControl = -1;
    hoverTicks = 0;
}

int QuorinEditor::wheelNotches (const juce::MouseWheelDetails& wheel)
{
    // The larger axis wins, and horizontal scrolling counts with its sign flipped.
    const float along = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    const float delta = wheel.isReversed ? -along : along;

    // A notched wheel gives one step per event, whatever its delta.
    if (! wheel.isSmooth)
        return delta > 0.0f ? 1 : (delta < 0.0f ? -1 : 0);

    // Smooth deltas add up and whole notches are taken, with the rest carried: deltas of 0.1 give
    // 0 and then 1, carrying about 0.005. Truncation toward zero keeps this the same in both
    // directions.
    wheelCarry += delta;
    const auto notches = (int) (wheelCarry / kWheelNotch);
    wheelCarry -= (float) notches * kWheelNotch;
    return notches;
}

void QuorinEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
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
    // Setting the ticks to the delay shows the turned control's tooltip at once.
    hoverTicks = kTooltipDelayTicks;
}

//==============================================================================
void QuorinEditor::moveFocus (int direction)
{
    // With no focus, Tab goes to the first control and Shift-Tab to the last; otherwise focus
    // wraps, and adding kNumControls keeps the modulo from going negative on -1.
    if (focusControl < 0)
        focusControl = direction > 0 ? 0 : kNumControls - 1;
    else
        focusControl = (focusControl + direction + kNumControls) % kNumControls;
}

bool QuorinEditor::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const bool shift = key.getModifiers().isShiftDown();

    if (code == juce::KeyPress::tabKey)
    {
        moveFocus (shift ? -1 : 1);
        keyboardTip = true;
        // Tab is always taken, so it cycles through the panel's controls and never moves focus out
        // of the panel.
        return true;
    }

    const int control = focusControl;
    // With no control focused, every other key is left unhandled for the surrounding window or
    // host.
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
        setAsGesture (control, controlParameter (control)->getValue() > 0.5f ? 0.0f : 1.0f);
    else
        return false;

    // Escape clears the focus and so hides the tip; any other handled key shows the focused
    // control's tip.
    keyboardTip = focusControl >= 0;
    return true;
}

// The app's window holds nothing to type into but the panel, so when the
// window takes the keyboard focus for itself (as it does whenever it gains
// it), the panel takes it over. In a host the panel waits for a click: the
// host's own keys, such as Space for its transport, must keep working.
void QuorinEditor::takeFocusInTheApp()
{
    // Only the standalone app takes focus, and only while the panel is on screen.
    if (proc.wrapperType != juce::AudioProcessor::wrapperType_Standalone || ! isShowing())
        return;

    auto* window = getTopLevelComponent();
    // Focus is taken only while the window itself holds it, so any other component that has focus
    // keeps it.
    if (window != this && juce::Component::getCurrentlyFocusedComponent() == window)
        grabKeyboardFocus();
}

// Clicking elsewhere or leaving the window takes the ring away; Tab brings it back.
void QuorinEditor::focusLost (FocusChangeType)
{
    // With no focused control, tooltipControl has no keyboard tip to show.
    focusControl = -1;
    keyboardTip = false;
}
