#include "MidiControl.h"

#include "PanelRig.h"

#include <gtest/gtest.h>

using namespace quorin;

namespace
{
const juce::Point<int> kBypassAt { 470, 260 };

// The app's MIDI control behind a panel, as the app wires them: the panel
// asks through the controls' learn hook, MIDI arrives through the JACK queue.
struct LearnRig
{
    PanelRig rig;
    JackLink jack;
    AppTempo tempo { jack };
    Reporter reporter { false };
    MidiControl midi { tempo, [this] { return &rig.proc; }, reporter };

    LearnRig() { rig.proc.controllerLearn = &midi; }
    ~LearnRig() { rig.proc.controllerLearn = nullptr; }

    void receive (std::uint8_t status, std::uint8_t number, std::uint8_t value)
    {
        midi.jackQueue().push (midi::makeEvent (0.0, status, number, value));
        midi.poll();
    }

    juce::String tooltipOver (juce::Point<int> at)
    {
        rig.move (at);
        for (int i = 0; i < QuorinPanel::kTooltipDelayTicks; ++i)
            rig.tick();
        return rig.panel->getTooltipText();
    }
};
} // namespace

TEST (MidiLearn, ThePanelLearnsShowsAndForgetsABindingThatThenWorksTheControl)
{
    LearnRig r;
    EXPECT_EQ (r.tooltipOver (kBypassAt), "BYPASS off");

    r.rig.proc.controllerLearn->learn (kBypassIndex);
    EXPECT_EQ (r.tooltipOver (kBypassAt), juce::String::fromUTF8 ("BYPASS off \xc2\xb7 MIDI LEARN"));

    // The learning press binds and does nothing else, nor does its release.
    r.receive (0xb0, 80, 127);
    r.receive (0xb0, 80, 0);
    EXPECT_EQ (r.rig.raw ("bypass"), 0.0f);
    EXPECT_EQ (r.tooltipOver (kBypassAt), juce::String::fromUTF8 ("BYPASS off \xc2\xb7 MIDI CC 80"));
    EXPECT_EQ (r.midi.bindingText (kBypassIndex), "cc 80 channel 1 toggle");
    EXPECT_EQ (r.midi.bindingsAsMap(), "bypass cc 80 channel 1 toggle\n");

    // Then a press toggles BYPASS as a gesture would.
    r.receive (0xb0, 80, 127);
    EXPECT_EQ (r.rig.raw ("bypass"), 1.0f);
    EXPECT_EQ (r.tooltipOver (kBypassAt), juce::String::fromUTF8 ("BYPASS on \xc2\xb7 MIDI CC 80"));

    r.rig.proc.controllerLearn->forget (kBypassIndex);
    EXPECT_EQ (r.tooltipOver (kBypassAt), "BYPASS on");
    r.receive (0xb0, 80, 0);
    r.receive (0xb0, 80, 127);
    EXPECT_EQ (r.rig.raw ("bypass"), 1.0f);
    EXPECT_EQ (r.midi.bindingCount(), 0);
}

TEST (MidiLearn, APluginsControlsOfferNoLearn)
{
    PanelRig rig;
    EXPECT_EQ (rig.controls.controllerLearn(), nullptr);
}
