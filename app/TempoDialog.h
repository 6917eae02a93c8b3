#pragma once

#include "AppTempo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace quorin
{
// Tap tempo: the mean of the last few intervals between taps; a pause of
// more than kResetMs starts afresh.
class TapTempo
{
public:
    std::optional<double> tap (double timeMs);

    static constexpr double kResetMs = 2000.0;
    static constexpr std::size_t kMaxIntervals = 4;

private:
    std::vector<double> taps;
};

// "Tempo..." in the Options menu: the BPM for SYNC, a tap button, and the
// choice to follow JACK's transport while the device is JACK, or MIDI clock.
class TempoDialog : public juce::Component
{
public:
    TempoDialog (AppTempo&, bool jackIsTheDevice, std::function<void()> onChanged);

    // Sets the BPM from text; a refusal shows in the dialog and changes nothing.
    bool applyBpmText (const juce::String&);
    void tapAt (double timeMs);
    void setFollowJack (bool);
    void setFollowMidiClock (bool);

    juce::String getMessage() const { return message.getText(); }
    juce::String getBpmText() const { return bpmField.getText(); }

    static void show (AppTempo&, bool jackIsTheDevice, std::function<void()> onChanged);

    void resized() override;

private:
    void showBpm();
    void followSource (TempoSourceKind, bool on);

    AppTempo& tempo;
    std::function<void()> changed;
    TapTempo tapTempo;

    juce::Label bpmLabel { {}, "BPM" };
    juce::TextEditor bpmField;
    juce::TextButton setButton { "Set" };
    juce::TextButton tapButton { "Tap" };
    juce::ToggleButton followJack { "Follow JACK transport (the BPM while no timebase master runs)" };
    juce::ToggleButton followMidi { "Follow MIDI clock (the BPM while no clock comes)" };
    juce::Label message;
};
} // namespace quorin
