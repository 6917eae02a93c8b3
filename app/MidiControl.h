#pragma once

#include "AppTempo.h"
#include "JackLink.h"
#include "Reporter.h"
#include "TempoDialog.h"

#include "PanelControls.h"

#include "midi/ClockTempo.h"
#include "midi/EventQueue.h"
#include "midi/Router.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

class QuorinProcessor;

namespace quorin
{
// MIDI working the app, in a window or headless: the bindings (from the
// settings, a map file or learn on the panel), program changes choosing
// presets, MIDI clock as a tempo source and a bound Tap.
//
// The inputs' real-time threads (JACK's process callback, the ALSA input
// thread) only put each event into a fixed queue of their own; the message
// thread empties the queues every few milliseconds, routes the events and
// moves each changed parameter once, in a gesture, as a host's automation
// would. A flood fills the queues and the rest is dropped and counted, so
// neither the audio nor the memory notice it.
class MidiControl : public ControllerLearn,
                    private juce::Timer,
                    private juce::MidiInputCallback
{
public:
    using Queue = JackLink::MidiQueue;

    MidiControl (AppTempo&, std::function<QuorinProcessor*()> currentProcessor, const Reporter&);
    ~MidiControl() override;

    // The queue JACK's process callback writes.
    Queue& jackQueue() noexcept { return *jackEvents; }

    // Bindings. Problems come back as lines for the user, naming `origin`
    // (the map file, or the settings file) and the line.
    juce::StringArray setBindingsFromMap (const juce::String& mapText, const juce::String& origin);
    juce::String bindingsAsMap() const;
    int bindingCount() const noexcept { return router.bindings().size(); }

    // Learn on the panel: the next CC or note received binds to the control
    // (a parameter, or midi::kTapControl).
    void learnControl (int control);
    void forgetControl (int control);
    std::function<void()> onBindingsChanged;

    // The panel's "Learn MIDI", "Forget MIDI" and tooltip.
    void learn (ParameterIndex index) override { learnControl (index); }
    void forget (ParameterIndex index) override { forgetControl (index); }
    bool isLearning (ParameterIndex index) const override { return router.armedControl() == index; }
    std::string bindingText (ParameterIndex) const override;
    std::string shortBindingText (ParameterIndex) const override;

    // ALSA MIDI inputs: a name (as --list-devices shows it) or "all". They
    // are looked for every few seconds; one that goes away and comes back is
    // opened again, and both are said.
    void openAlsaInputs (const juce::String& nameOrAll);
    juce::StringArray openAlsaInputNames() const;

    // Empties the queues and applies what they held: every kPollMs on the
    // message thread.
    void poll();

    static constexpr int kPollMs = 5;
    static constexpr int kLookForInputsMs = 2000;

private:
    void timerCallback() override;
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;

    void drain (Queue&, midi::Changes&, int& clockTicks);
    void applyChanges (const midi::Changes&);
    void selectProgram (int program);
    void lookForAlsaInputs();

    AppTempo& tempo;
    std::function<QuorinProcessor*()> processor;
    const Reporter& reporter;

    std::unique_ptr<Queue> jackEvents = std::make_unique<Queue>();
    std::unique_ptr<Queue> alsaEvents = std::make_unique<Queue>();
    midi::BindingSet storedBindings;
    midi::Router router;
    midi::ClockTempo clock;
    TapTempo tapTempo;

    juce::String alsaWanted;
    std::vector<std::unique_ptr<juce::MidiInput>> alsaInputs;
    juce::Array<juce::MidiDeviceInfo> alsaSeen;
    bool alsaMissingSaid = false;
    juce::int64 lastLookMs = 0;
    juce::int64 lastDropReportMs = 0;
    double lastClockArrival = 0.0;
    std::uint64_t droppedSinceReport = 0;
};
} // namespace quorin
