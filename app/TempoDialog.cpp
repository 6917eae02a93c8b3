/*
 * Builds the tempo dialog and the tap-tempo counter behind it. Typed text, the Set button and each
 * tap result all go through applyBpmText, so one parser checks each of them. A value it accepts is
 * written to AppTempo, and the field is then rewritten from AppTempo. The two follow toggles share
 * followSource, which sets the tempo source and keeps at most one of them ticked. Every accepted
 * change calls onChanged. show hands the dialog to an asynchronous window and then moves keyboard
 * focus to the BPM field.
 */
#include "TempoDialog.h"

#include <numeric>

namespace quorin
{
namespace
{
constexpr int kWidth = 440;
constexpr int kHeight = 186;
constexpr int kRow = 28;
constexpr int kGap = 8;
constexpr int kBpmDecimals = 2;
} // namespace

std::optional<double> TapTempo::tap (double timeMs)
{
    // A gap longer than kResetMs, or a time not after the last tap, starts afresh. Because of
    // this, no interval of zero or less ever enters the mean.
    if (! taps.empty() && (timeMs - taps.back() > kResetMs || timeMs <= taps.back()))
        taps.clear();

    taps.push_back (timeMs);
    // At most kMaxIntervals + 1 = 5 taps are kept, so 4 intervals.
    if (taps.size() > kMaxIntervals + 1)
        taps.erase (taps.begin());

    if (taps.size() < 2)
        return std::nullopt;

    // Taps at 0, 500, 1000 and 1500 ms give 1500 / 3 = 500 ms, so 60000 / 500 = 120 BPM.
    const double meanInterval = (taps.back() - taps.front()) / (double) (taps.size() - 1);
    return 60000.0 / meanInterval;
}

TempoDialog::TempoDialog (AppTempo& tempoToUse, bool jackIsTheDevice, std::function<void()> onChanged)
    : tempo (tempoToUse), changed (std::move (onChanged))
{
    // At most 10 characters of digits and points can be typed; TempoLimits::parse still decides
    // whether the value is accepted.
    bpmField.setInputRestrictions (10, "0123456789.");
    bpmField.onReturnKey = [this] { applyBpmText (bpmField.getText()); };
    setButton.onClick = [this] { applyBpmText (bpmField.getText()); };
    tapButton.onClick = [this] { tapAt (juce::Time::getMillisecondCounterHiRes()); };

    // dontSendNotification keeps the initial state from running the onClick handlers.
    followJack.setToggleState (tempo.getSource() == TempoSourceKind::jackTransport, juce::dontSendNotification);
    // The JACK toggle stays enabled while it is already ticked, so it can be unticked even when
    // the device is not JACK.
    followJack.setEnabled (jackIsTheDevice || followJack.getToggleState());
    followJack.onClick = [this] { setFollowJack (followJack.getToggleState()); };
    followMidi.setToggleState (tempo.getSource() == TempoSourceKind::midiClock, juce::dontSendNotification);
    followMidi.onClick = [this] { setFollowMidiClock (followMidi.getToggleState()); };
    if (! jackIsTheDevice)
        followJack.setTooltip ("Choose JACK in Audio/MIDI Settings first");

    for (auto* child : std::initializer_list<juce::Component*> { &bpmLabel, &bpmField, &setButton, &tapButton, &followJack, &followMidi, &message })
        addAndMakeVisible (child);

    showBpm();
    setSize (kWidth, kHeight);
}

void TempoDialog::showBpm()
{
    bpmField.setText (juce::String (tempo.getFixedBpm(), kBpmDecimals), juce::dontSendNotification);
}

bool TempoDialog::applyBpmText (const juce::String& text)
{
    const auto bpm = TempoLimits::parse (text);
    if (! bpm)
    {
        // On a refusal the field is restored to the stored BPM and the tempo is left unchanged.
        message.setText ("'" + text.trim() + "' refused: " + TempoLimits::refusal(), juce::dontSendNotification);
        showBpm();
        return false;
    }

    tempo.setFixedBpm (*bpm);
    message.setText ("SYNC follows " + juce::String (*bpm, kBpmDecimals) + " BPM", juce::dontSendNotification);
    showBpm();
    if (changed)
        changed();
    return true;
}

void TempoDialog::tapAt (double timeMs)
{
    if (const auto bpm = tapTempo.tap (timeMs))
        applyBpmText (juce::String (*bpm, kBpmDecimals));
    else
        message.setText ("Tap again to set the tempo", juce::dontSendNotification);
}

void TempoDialog::setFollowJack (bool follow)
{
    followSource (TempoSourceKind::jackTransport, follow);
}

void TempoDialog::setFollowMidiClock (bool follow)
{
    followSource (TempoSourceKind::midiClock, follow);
}

// One source followed at a time: ticking one unticks the other; unticked,
// the fixed BPM.
void TempoDialog::followSource (TempoSourceKind source, bool on)
{
    // Unticking either toggle returns to the fixed BPM. Ticking MIDI while JACK is ticked selects
    // MIDI clock and unticks JACK.
    tempo.setSource (on ? source : TempoSourceKind::fixed);
    followJack.setToggleState (on && source == TempoSourceKind::jackTransport, juce::dontSendNotification);
    followMidi.setToggleState (on && source == TempoSourceKind::midiClock, juce::dontSendNotification);
    if (changed)
        changed();
}

void TempoDialog::resized()
{
    // The first row totals 8 + 40 + 100 + 8 + 60 + 8 + 60 = 284 px of the 440 available. The
    // column totals 8 + 28 + 8 + 28 + 28 + 8 + 56 + 8 = 172 px of 186.
    auto area = getLocalBounds().reduced (kGap);
    auto row = area.removeFromTop (kRow);
    bpmLabel.setBounds (row.removeFromLeft (40));
    bpmField.setBounds (row.removeFromLeft (100));
    row.removeFromLeft (kGap);
    setButton.setBounds (row.removeFromLeft (60));
    row.removeFromLeft (kGap);
    tapButton.setBounds (row.removeFromLeft (60));
    area.removeFromTop (kGap);
    followJack.setBounds (area.removeFromTop (kRow));
    followMidi.setBounds (area.removeFromTop (kRow));
    area.removeFromTop (kGap);
    message.setBounds (area.removeFromTop (kRow * 2));
}

void TempoDialog::show (AppTempo& tempo, bool jackIsTheDevice, std::function<void()> onChanged)
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (new TempoDialog (tempo, jackIsTheDevice, std::move (onChanged)));
    options.dialogTitle = "Tempo";
    options.dialogBackgroundColour = options.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    // The pointer is taken before launchAsync, which passes the content to the window.
    auto* content = static_cast<TempoDialog*> (options.content.get());
    options.launchAsync();

    // Typing a tempo should need no click into the field first.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<TempoDialog> (content)]
    {
        // SafePointer becomes null if the dialog is gone before the queued call runs.
        if (safe != nullptr)
            safe->bpmField.grabKeyboardFocus();
    });
}
} // namespace quorin
