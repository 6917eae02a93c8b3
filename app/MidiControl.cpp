/*
 * Empties two fixed queues of MIDI events, JACK's and ALSA's, on a timer on the message thread.
 * Each decoded event goes either to the clock tempo or to the router, which gathers parameter
 * values, taps, a program number and a learned binding into one Changes set; applyChanges then
 * carries that set out. The processor is fetched through a function at each use, so a replaced
 * processor is never kept, and with none a poll does nothing. ALSA inputs are opened by name or
 * all, and looked for again every kLookForInputsMs, so inputs that vanish and return are opened
 * again.
 */
#include "MidiControl.h"

#include "PluginProcessor.h"
#include "Presets.h"
#include "ProcessorControls.h"

#include "midi/MapFile.h"
#include "midi/Programs.h"

#include <chrono>

namespace quorin
{
namespace
{
// Dropped messages are reported at most once a second, summed over that time.
constexpr juce::int64 kDropReportMs = 1000;
constexpr const char* kAllInputs = "all";

// Steady-clock seconds, used to stamp ALSA events and to time the clock's silence; changes to the
// wall clock do not move it.
double steadySeconds() noexcept
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

MidiControl::MidiControl (AppTempo& tempoToSet, std::function<QuorinProcessor*()> currentProcessor, const Reporter& reporterToUse)
    : tempo (tempoToSet), processor (std::move (currentProcessor)), reporter (reporterToUse)
{
    startTimer (kPollMs);
}

MidiControl::~MidiControl()
{
    // The timer stops first so no poll runs while the inputs stop, and the MIDI clock tempo is
    // withdrawn so the app tempo stops following it.
    stopTimer();
    for (auto& input : alsaInputs)
        input->stop();
    tempo.setMidiClockBpm (std::nullopt);
}

juce::StringArray MidiControl::setBindingsFromMap (const juce::String& mapText, const juce::String& origin)
{
    const auto parsed = midi::parseMap (mapText.toStdString());
    router.setBindings (parsed.bindings);

    // Each line the parser could not read is left out of the bindings and comes back as one
    // problem line that starts with origin.
    juce::StringArray problems;
    for (const auto& problem : parsed.problems)
        problems.add (origin + " " + juce::String (problem) + "; that line is left out");
    if (onBindingsChanged)
        onBindingsChanged();
    return problems;
}

juce::String MidiControl::bindingsAsMap() const
{
    return midi::formatMap (router.bindings());
}

void MidiControl::learnControl (int control)
{
    router.arm (control);
    reporter.status ("MIDI learn: move a control or press a key or switch for "
                     + juce::String (midi::controlName (control)).toUpperCase());
}

void MidiControl::forgetControl (int control)
{
    auto bindings = router.bindings();
    // When nothing was bound to the control, there is no change, no status line and no callback.
    if (bindings.forget (control) == 0)
        return;
    router.setBindings (bindings);
    // A control that was waiting to learn and is forgotten is disarmed as well.
    if (router.armedControl() == control)
        router.disarm();
    reporter.status ("MIDI: " + juce::String (midi::controlName (control)).toUpperCase() + " forgets its MIDI binding");
    if (onBindingsChanged)
        onBindingsChanged();
}

std::string MidiControl::bindingText (ParameterIndex control) const
{
    std::string text;
    // Each binding for the control adds its source text, separated by commas; the result is empty
    // when there are none.
    for (const auto& binding : router.bindings())
        if (binding.control == control)
            text += (text.empty() ? "" : ", ") + midi::sourceText (binding);
    return text;
}

// "CC 80", "NOTE 36": the source alone, in the panel's capitals.
std::string MidiControl::shortBindingText (ParameterIndex control) const
{
    std::string text;
    for (const auto& binding : router.bindings())
        if (binding.control == control)
            text += (text.empty() ? "" : " / ") + std::string (binding.type == midi::SourceType::cc ? "CC " : "NOTE ")
                  + std::to_string (binding.number);
    return text;
}

void MidiControl::timerCallback()
{
    poll();
}

void MidiControl::poll()
{
    auto* p = processor();
    if (p == nullptr)
        return;

    // Changes is built from the processor's current raw values before either queue is drained, and
    // both queues add to the same set, so a parameter moved from both inputs is applied once.
    midi::Changes changes (p->rawValues());
    int clockTicks = 0;
    drain (*jackEvents, changes, clockTicks);
    drain (*alsaEvents, changes, clockTicks);
    if (changes.any())
        applyChanges (changes);

    // The ticks are timed by the clock of their input (JACK's frames, or the
    // steady clock for ALSA); their stopping is timed here, on the steady clock.
    const double steadyNow = steadySeconds();
    // Once no tick has come for longer than ClockTempo's timeout, the clock is reset;
    // bpmAtLastTick is handed to the tempo on every poll, with or without ticks.
    if (clockTicks > 0)
        lastClockArrival = steadyNow;
    else if (steadyNow - lastClockArrival > midi::ClockTempo::kTimeoutSeconds)
        clock.reset();
    tempo.setMidiClockBpm (clock.bpmAtLastTick());

    const auto now = juce::Time::currentTimeMillis();
    // Drops from both queues add up between reports. With drops on every 5 ms poll there is about
    // one line a second, for example 40 drops in each of 200 polls give one line naming 8000.
    droppedSinceReport += jackEvents->takeDropped() + alsaEvents->takeDropped();
    if (droppedSinceReport > 0 && now - lastDropReportMs >= kDropReportMs)
    {
        reporter.status ("MIDI: " + juce::String ((juce::int64) droppedSinceReport)
                         + " messages of a flood were dropped, the rest are applied");
        droppedSinceReport = 0;
        lastDropReportMs = now;
    }

    // The search runs only when an ALSA input was asked for, and at most once every
    // kLookForInputsMs, counted from the last search, including one that openAlsaInputs started.
    if (alsaWanted.isNotEmpty() && now - lastLookMs >= kLookForInputsMs)
        lookForAlsaInputs();
}

void MidiControl::drain (Queue& queue, midi::Changes& changes, int& clockTicks)
{
    // At most one queue's worth at a time, so a flood cannot keep the message
    // thread here.
    midi::Event event;
    // n caps the loop at the queue's capacity even if a producer keeps refilling it; whatever is
    // left waits for the next poll.
    for (std::size_t n = 0; n < Queue::capacity() && queue.pop (event); ++n)
    {
        const auto message = midi::decode (event);
        if (message.kind == midi::Kind::clock)
        {
            // A clock tick carries its own time stamp into the clock tempo and is counted for the
            // silence check in poll.
            clock.tick (event.seconds);
            ++clockTicks;
        }
        else
        {
            router.handle (message, changes);
        }
    }
}

void MidiControl::applyChanges (const midi::Changes& changes)
{
    // One gesture per parameter changed, as a host's automation moves it.
    if (auto* p = processor())
    {
        ProcessorControls controls (*p);
        for (int i = 0; i < kParameterCount; ++i)
            if (changes.changed[(std::size_t) i])
            {
                const auto index = (ParameterIndex) i;
                controls.beginGesture (index);
                controls.setValue (index, changes.values[(std::size_t) i]);
                controls.endGesture (index);
            }
    }

    // Each routed tap is a tap on the tap tempo, timed when it is applied rather than when it
    // arrived. A tempo it yields is rounded to hundredths and kept within TempoLimits, so 120.456
    // becomes 120.46.
    for (int t = 0; t < changes.taps; ++t)
        if (const auto bpm = tapTempo.tap (juce::Time::getMillisecondCounterHiRes()))
            tempo.setFixedBpm (juce::jlimit (TempoLimits::kMinBpm, TempoLimits::kMaxBpm, std::round (*bpm * 100.0) / 100.0));

    // A negative program means no program change was routed in this poll.
    if (changes.program >= 0)
        selectProgram (changes.program);

    if (changes.learned)
    {
        reporter.status ("MIDI learn: " + juce::String (midi::lineText (*changes.learned)));
        if (onBindingsChanged)
            onBindingsChanged();
    }
}

void MidiControl::selectProgram (int program)
{
    auto* p = processor();
    if (p == nullptr)
        return;

    const auto factory = PresetLibrary::factoryPresets();
    const auto user = PresetLibrary().userPresets();
    // Program numbers count the factory presets from 0 and then the user's presets; a number
    // outside both chooses none and leaves the state as it was.
    const auto choice = midi::presetForProgram (program, (int) factory.size(), (int) user.size());
    if (choice.source == midi::PresetChoice::Source::none)
    {
        reporter.problem ("MIDI program change " + juce::String (program) + ": no preset has that number ("
                          + juce::String (factory.size()) + " factory presets from 0, then "
                          + juce::String (user.size()) + " of yours); nothing changed");
        return;
    }

    const bool isFactory = choice.source == midi::PresetChoice::Source::factory;
    const auto& preset = isFactory ? factory[(size_t) choice.index] : user[(size_t) choice.index];
    ProcessorControls controls (*p);
    // A failed load is reported as a problem carrying the loader's message; a successful one only
    // as a status line.
    if (auto loaded = PresetLibrary::load (preset, controls); loaded.failed())
        reporter.problem ("MIDI program change " + juce::String (program) + ": " + loaded.getErrorMessage());
    else
        reporter.status ("MIDI program change " + juce::String (program) + ": preset '" + preset.name + "' ("
                         + (isFactory ? "factory" : "yours") + ")");
}

void MidiControl::openAlsaInputs (const juce::String& nameOrAll)
{
    // A new request clears the missing flag so its own absence is reported once, and the search
    // runs at once.
    alsaWanted = nameOrAll;
    alsaMissingSaid = false;
    lookForAlsaInputs();
}

juce::StringArray MidiControl::openAlsaInputNames() const
{
    juce::StringArray names;
    for (auto& input : alsaInputs)
        names.add (input->getName());
    return names;
}

void MidiControl::lookForAlsaInputs()
{
    lastLookMs = juce::Time::currentTimeMillis();
    const auto available = juce::MidiInput::getAvailableDevices();

    // The loop walks backwards so that erasing an input does not shift the ones still to be
    // checked.
    for (int i = (int) alsaInputs.size(); --i >= 0;)
    {
        const auto identifier = alsaInputs[(size_t) i]->getIdentifier();
        const bool stillThere = std::any_of (available.begin(), available.end(),
                                             [&] (const juce::MidiDeviceInfo& info) { return info.identifier == identifier; });
        if (! stillThere)
        {
            reporter.problem ("the MIDI input '" + alsaInputs[(size_t) i]->getName()
                              + "' went away; QUORIN opens it again when it is back");
            alsaInputs[(size_t) i]->stop();
            alsaInputs.erase (alsaInputs.begin() + i);
        }
    }

    bool anyWanted = false;
    for (const auto& info : available)
    {
        // With "all", every listed input is wanted; otherwise only one whose name or identifier
        // equals the request.
        if (alsaWanted != kAllInputs && info.name != alsaWanted && info.identifier != alsaWanted)
            continue;
        anyWanted = true;

        const bool open = std::any_of (alsaInputs.begin(), alsaInputs.end(),
                                       [&] (const auto& input) { return input->getIdentifier() == info.identifier; });
        if (open)
            continue;

        // This object becomes the input's callback, so its messages reach
        // handleIncomingMidiMessage on the input's own thread.
        if (auto input = juce::MidiInput::openDevice (info.identifier, this))
        {
            input->start();
            // alsaSeen remembers every input once opened, so reopening one is a notice that it is
            // back rather than a status line.
            const bool seenBefore = alsaSeen.contains (info);
            if (seenBefore)
                reporter.notice ("the MIDI input '" + info.name + "' is back");
            else
                reporter.status ("MIDI input '" + info.name + "' (ALSA) opened");
            alsaSeen.addIfNotAlreadyThere (info);
            alsaInputs.push_back (std::move (input));
        }
        else
        {
            reporter.problem ("the MIDI input '" + info.name + "' could not be opened");
        }
    }

    // The missing report is given once, until a wanted input is listed again and clears the flag.
    if (! anyWanted && ! alsaMissingSaid)
    {
        juce::StringArray names;
        for (const auto& info : available)
            names.add (info.name);
        reporter.problem ("no ALSA MIDI input " + (alsaWanted == kAllInputs ? juce::String ("at all") : "'" + alsaWanted + "'")
                          + " (ALSA lists " + (names.isEmpty() ? juce::String ("none; without the ALSA sequencer, /dev/snd/seq, there are none")
                                                               : names.joinIntoString (", "))
                          + "); QUORIN looks again every " + juce::String (kLookForInputsMs / 1000) + " s");
        alsaMissingSaid = true;
    }
    if (anyWanted)
        alsaMissingSaid = false;
}

void MidiControl::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // This runs on the ALSA input thread: it only stamps the message with steady-clock seconds and
    // pushes it into the ALSA queue, and poll reports what that queue counts as dropped.
    alsaEvents->push (midi::makeEvent (steadySeconds(), message.getRawData(), (std::size_t) message.getRawDataSize()));
}
} // namespace quorin
