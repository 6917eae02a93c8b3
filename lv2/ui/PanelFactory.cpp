#include "PanelFactory.h"

#include "PanelCanvas.h"
#include "rules/Controls.h"

namespace quorin::lv2ui
{
namespace
{
// STAND-IN until the panel component works through PanelControls: the real
// picture, SYNC and BYPASS clicks, and the scale menu.
class StandInPanel final : public juce::Component, private juce::Timer
{
public:
    explicit StandInPanel (PanelControls& c) : controls (c)
    {
        setSize (kPanelWidth * controls.uiScale(), kPanelHeight * controls.uiScale());
        startTimerHz (30);
    }

    void paint (juce::Graphics& g) override
    {
        PanelState state;
        for (int i = 0; i < kNumKnobs; ++i)
        {
            const auto& spec = kParameters[(size_t) i];
            state.knobs[(size_t) i] = (controls.value ((ParameterIndex) i) - spec.minimum) / (spec.maximum - spec.minimum);
        }
        state.sync = switchIsOn (controls.value (kSyncIndex));
        state.bypass = switchIsOn (controls.value (kBypassIndex));
        state.repeats = repeatCount (controls.value (kRepeatsIndex));
        state.division = controls.syncDivision();
        canvas.compose (state);
        g.drawImageAt (canvas.enlarged (juce::jmax (1, getWidth() / kPanelWidth)), 0, 0);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        const int s = juce::jmax (1, getWidth() / kPanelWidth);
        const int x = e.x / s, y = e.y / s;
        if (e.mods.isRightButtonDown())
        {
            juce::PopupMenu menu;
            for (int i = 1; i <= 3; ++i)
                menu.addItem (i, juce::String (i) + "x size");
            menu.showMenuAsync ({}, [safe = SafePointer<StandInPanel> (this)] (int r)
            {
                if (safe != nullptr && r > 0)
                {
                    safe->controls.setUiScale (r);
                    safe->setSize (kPanelWidth * r, kPanelHeight * r);
                }
            });
            return;
        }
        for (auto [rect, index] : { std::pair { kSyncRect, kSyncIndex }, std::pair { kBypassRect, kBypassIndex } })
            if (rect.contains (x, y))
            {
                controls.beginGesture (index);
                controls.setValue (index, switchIsOn (controls.value (index)) ? 0.0f : 1.0f);
                controls.endGesture (index);
            }
    }

private:
    void timerCallback() override
    {
        const int s = controls.uiScale();
        if (getWidth() != kPanelWidth * s)
            setSize (kPanelWidth * s, kPanelHeight * s);
        repaint();
    }

    PanelControls& controls;
    PanelCanvas canvas;
};
} // namespace

std::unique_ptr<juce::Component> makePanel (PanelControls& controls)
{
    return std::make_unique<StandInPanel> (controls);
}
} // namespace quorin::lv2ui
