#include "Editor.h"

#include "PluginProcessor.h"

#include <cmath>

using namespace quorin;

namespace
{
constexpr int kMinRepeats = 1;
constexpr int kMaxRepeats = 10;

constexpr float kPollThreshold = 0.0005f;
constexpr int kPollHz = 30;

constexpr int kMaxScale = 4;
constexpr int kMenuScales = 3;

// Drags cover the whole knob range in this many panel pixels.
constexpr float kDragPixels = 180.0f * 0.5f;

float snapToSemitone (float normalised) noexcept
{
    return std::round (24.0f * normalised) / 24.0f;
}

int panelKnobAt (int px, int py) noexcept
{
    for (int i = 0; i < kNumKnobs; ++i)
        if (knobBox (i).contains (px, py))
            return i;

    return -1;
}
} // namespace

const std::array<const char*, kNumKnobs> QuorinEditor::ids { QuorinProcessor::kMixId, QuorinProcessor::kClockId,
                                                             QuorinProcessor::kSpeedId, QuorinProcessor::kVolumeId };
const std::array<float, kNumKnobs> QuorinEditor::defs { 0.5f, 0.5f, 0.5f, 0.87f };

//==============================================================================
QuorinEditor::QuorinEditor (QuorinProcessor& p)
    : AudioProcessorEditor (p), proc (p)
{
    for (size_t i = 0; i < ids.size(); ++i)
        knobRaw[i] = proc.parameterState.getRawParameterValue (ids[i]);
    bypassRaw  = proc.parameterState.getRawParameterValue (QuorinProcessor::kBypassId);
    syncRaw    = proc.parameterState.getRawParameterValue (QuorinProcessor::kSyncId);
    repeatsRaw = proc.parameterState.getRawParameterValue (QuorinProcessor::kRepeatsId);

    setSize (kPanelWidth * scale(), kPanelHeight * scale());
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
    // A restored state can carry another scale while the panel is open; the
    // mouse handlers already divide by it, so the panel must take that size.
    if (getWidth() != kPanelWidth * scale() || getHeight() != kPanelHeight * scale())
        applyScale (scale());

    bool changed = false;
    auto take = [&changed] (auto& last, auto now)
    {
        if (last != now)
        {
            last = now;
            changed = true;
        }
    };

    take (lastBypass, QuorinProcessor::switchIsOn (raw (bypassRaw)));
    take (lastSync, QuorinProcessor::switchIsOn (raw (syncRaw)));
    take (lastRepeats, (int) raw (repeatsRaw));
    take (lastDiv, proc.syncDivisionIndex.load());

    for (int i = 0; i < kNumKnobs; ++i)
    {
        const float v = knobValue (i);

        if (std::abs (v - lastVal[(size_t) i]) > kPollThreshold)
        {
            lastVal[(size_t) i] = v;
            changed = true;
        }
    }

    if (changed)
    {
        rebuild();
        repaint();
    }
}

void QuorinEditor::rebuild()
{
    // The switches are read live, and may be newer than what the poll took over.
    PanelState state;
    state.knobs = lastVal;
    state.bypass = QuorinProcessor::switchIsOn (raw (bypassRaw));
    state.sync = QuorinProcessor::switchIsOn (raw (syncRaw));
    state.repeats = (int) raw (repeatsRaw);
    state.division = proc.syncDivisionIndex.load();
    canvas.compose (state);
}

//==============================================================================
void QuorinEditor::paint (juce::Graphics& g)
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
int QuorinEditor::scale() const noexcept
{
    // Restored states are limited to 1..4 already; a stray value must not
    // divide by zero or size the window absurdly.
    return juce::jlimit (1, kMaxScale, proc.getUiScale());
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

    juce::PopupMenu menu;

    for (int id = 1; id <= kMenuScales; ++id)
        menu.addItem (id, juce::String (id) + "x size", true, id == proc.getUiScale());

    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [safeThis = juce::Component::SafePointer<QuorinEditor> (this)] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->scaleMenuChosen (result);
                        });
}

void QuorinEditor::scaleMenuChosen (int result)
{
    if (result <= 0)
        return;

    proc.setUiScale (result);
    applyScale (scale());
}

//==============================================================================
juce::RangedAudioParameter* QuorinEditor::parameter (const char* id) const
{
    return proc.parameterState.getParameter (id);
}

void QuorinEditor::toggle (const char* id)
{
    if (auto* p = parameter (id))
        p->setValueNotifyingHost (p->getValue() > 0.5f ? 0.0f : 1.0f);
}

void QuorinEditor::setRepeats (int count)
{
    auto* p = parameter (QuorinProcessor::kRepeatsId);
    if (p == nullptr)
        return;

    p->beginChangeGesture();
    p->setValueNotifyingHost (p->convertTo0to1 ((float) juce::jlimit (kMinRepeats, kMaxRepeats, count)));
    p->endChangeGesture();
}

int QuorinEditor::knobAt (juce::Point<int> p) const
{
    return panelKnobAt (p.x / scale(), p.y / scale());
}

float QuorinEditor::knobValue (int knob) const
{
    const float value = raw (knobRaw[(size_t) knob]);
    return knob == kSpeedKnob ? (value + 12.0f) / 24.0f : value;
}

void QuorinEditor::setKnobValue (int knob, float value)
{
    auto* p = parameter (ids[(size_t) knob]);
    if (p == nullptr)
        return;

    value = juce::jlimit (0.0f, 1.0f, value);
    p->setValueNotifyingHost (knob == kSpeedKnob ? snapToSemitone (value) : value);
}

//==============================================================================
void QuorinEditor::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        showScaleMenu();
        return;
    }

    const auto pos = e.getPosition();
    const int px = pos.x / scale(), py = pos.y / scale();

    if (kBypassRect.contains (px, py)) { toggle (QuorinProcessor::kBypassId); return; }
    if (kSyncRect.contains (px, py))   { toggle (QuorinProcessor::kSyncId); return; }

    const int repeats = (int) raw (repeatsRaw);

    if (kMinusRect.contains (px, py))   { setRepeats (repeats - 1); return; }
    if (kPlusRect.contains (px, py))    { setRepeats (repeats + 1); return; }
    if (kRepeatsBand.contains (px, py)) { setRepeats ((px - kRepeatsBand.x) / kSegmentPitch + 1); return; }

    dragKnob = panelKnobAt (px, py);

    if (dragKnob < 0)
        return;

    if (auto* p = parameter (ids[(size_t) dragKnob]))
        p->beginChangeGesture();

    dragStartVal = knobValue (dragKnob);
    dragStartY = pos.y;
}

void QuorinEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (dragKnob < 0)
        return;

    const float moved = (float) (dragStartY - e.getPosition().y) / ((float) scale() * kDragPixels);
    setKnobValue (dragKnob, moved + dragStartVal);
}

void QuorinEditor::mouseUp (const juce::MouseEvent&)
{
    if (dragKnob < 0)
        return;

    if (auto* p = parameter (ids[(size_t) dragKnob]))
        p->endChangeGesture();

    dragKnob = -1;
}

void QuorinEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int knob = knobAt (e.getPosition());

    if (knob >= 0)
        setKnobValue (knob, defs[(size_t) knob]);
}
