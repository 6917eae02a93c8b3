/*
 * Opens the audio device through juce::AudioDeviceManager, reports what it opened, and keeps
 * watching it on a timer so it can reopen the device after a loss. start() chooses the JACK client
 * name, tries tryOpen() once and starts the timer. On each tick, timerCallback() checks a running
 * device for loss; while the device is lost or waiting, it retries every kRetryIntervalMs.
 * becameRunning() applies the requested JACK wiring on a first open, restores the remembered
 * connections after a loss, and then keeps the MIDI sources connected on each tick. noticeLoss()
 * replaces the request with the setup in use, so a retry reopens the user's latest choice.
 */
#include "AudioDeviceKeeper.h"

namespace quorin
{
namespace
{
constexpr const char* kJackType = "JACK";
// Bounds the suffixed names tried: wanted-2 up to wanted-15.
constexpr int kMaxClientNameTries = 16;

juce::String channelsText (const juce::BigInteger& channels)
{
    // The count of active channels, not which ones.
    return juce::String (channels.countNumberOfSetBits());
}

juce::String describeSetup (const juce::XmlElement* setup)
{
    if (setup == nullptr)
        return "the default audio device";

    const auto type = setup->getStringAttribute ("deviceType");
    // An input-and-output device keeps its name in audioDeviceName, used when no output name is
    // set.
    const auto name = setup->getStringAttribute ("audioOutputDeviceName",
                                                 setup->getStringAttribute ("audioDeviceName"));
    if (name.isEmpty())
        return type.isEmpty() ? juce::String ("the default audio device") : "the default " + type + " device";
    return type + " device '" + name + "'";
}

// A setup naming only a type (--audio-type JACK) means that type's default devices.
void useDefaultDevicesIfUnnamed (juce::XmlElement& setup, juce::AudioIODeviceType& type)
{
    // Any device name already set leaves the setup untouched.
    for (auto* name : { "audioDeviceName", "audioInputDeviceName", "audioOutputDeviceName" })
        if (setup.getStringAttribute (name).isNotEmpty())
            return;

    for (const bool input : { true, false })
    {
        const auto names = type.getDeviceNames (input);
        setup.setAttribute (input ? "audioInputDeviceName" : "audioOutputDeviceName",
                            names[juce::jmax (0, type.getDefaultDeviceIndex (input))]);
    }
}

juce::String shortPortName (const juce::String& port)
{
    // Drops the client part, e.g. "quorin:out_1" gives "out_1".
    return port.fromFirstOccurrenceOf (":", false, false);
}
} // namespace

AudioDeviceKeeper::AudioDeviceKeeper (juce::AudioDeviceManager& deviceManager, JackLink& jackLink,
                                      const Reporter& reporterToUse, int inputs, int outputs)
    : manager (deviceManager), jack (jackLink), reporter (reporterToUse), numInputs (inputs), numOutputs (outputs)
{
}

AudioDeviceKeeper::~AudioDeviceKeeper()
{
    // Stopped first, so no tick runs while members are being destroyed.
    stopTimer();
}

bool AudioDeviceKeeper::wantsJack() const
{
    // A requested setup decides; without one, the manager's current type does.
    if (request.setup != nullptr)
        return request.setup->getStringAttribute ("deviceType") == kJackType;
    return manager.getCurrentAudioDeviceType() == kJackType;
}

void AudioDeviceKeeper::start (Request newRequest)
{
    request = std::move (newRequest);
    // Starts from a closed device so tryOpen's result is the request's alone.
    manager.closeAudioDevice();

    // The default devices may well be JACK's: the name is chosen before the
    // device opens in that case too, or the app would not know its own ports.
    if (wantsJack() || request.setup == nullptr)
        chooseJackClientName();

    juce::String error;
    if (tryOpen (error))
    {
        becameRunning (false);
    }
    else
    {
        const auto tried = describeSetup (request.setup.get());
        reporter.problem ("no audio device could be opened: tried " + tried + ": " + error
                          + ". QUORIN keeps running, keeps its settings and tries again every "
                          + juce::String (kRetryIntervalMs / 1000) + " s (" + reporter.howToQuit() + ")");
        // Waiting, not lost: the timer's retry path treats both alike and calls
        // becameRunning(true) on success.
        state = State::waiting;
    }

    startTimer (kWatchIntervalMs);
}

void AudioDeviceKeeper::chooseJackClientName()
{
    const auto wanted = JackLink::deviceClientName();
    // The loop below tries wanted-2, wanted-3 and so on while the server has a client of that
    // name, e.g. "quorin" taken gives "quorin-2", with wanted-15 the last tried.
    jackClientName = wanted;

    // The control client asks the server about names; with no server the wanted name stands.
    if (! jack.open (wanted + "-control"))
        return;

    // JACK would rename a second client silently; pick the name ourselves so
    // the ports the app reports and reconnects are its own.
    for (int n = 2; jack.clientExists (jackClientName) && n < kMaxClientNameTries; ++n)
        jackClientName = wanted + "-" + juce::String (n);

    if (jackClientName != wanted)
        reporter.problem ("the JACK client name '" + wanted + "' is taken; using '" + jackClientName + "'");
    // Set before the device opens, so the device registers under the chosen name.
    JackLink::setDeviceClientName (jackClientName);
}

bool AudioDeviceKeeper::tryOpen (juce::String& error)
{
    const auto jackWanted = wantsJack();
    // The control client opens on demand; when it cannot, JACK is treated as having no server and
    // the device is not tried.
    if (jackWanted && ! jack.isOpen() && ! jack.open (jackClientName + "-control"))
    {
        error = "no JACK server is running";
        return false;
    }

    // A copy, so the names filled in below never change the request that later retries reuse.
    auto setup = request.setup != nullptr ? std::make_unique<juce::XmlElement> (*request.setup) : nullptr;

    if (setup != nullptr)
        for (auto* type : manager.getAvailableDeviceTypes())
            if (type->getTypeName() == setup->getStringAttribute ("deviceType"))
            {
                // A device that came or went since the last look.
                type->scanForDevices();
                // Only the matching type fills in default device names.
                useDefaultDevicesIfUnnamed (*setup, *type);
            }
    // Without a setup, the default devices, and the holder's placeholder setup forgotten.
    error = setup != nullptr ? manager.initialise (numInputs, numOutputs, setup.get(), false)
                             : manager.initialiseWithDefaultDevices (numInputs, numOutputs);

    // Falls back only for a requested setup with fallBackToDefault set; noticeLoss clears it, so a
    // reopen after a loss never settles on another device.
    if (error.isNotEmpty() && request.fallBackToDefault && request.setup != nullptr)
    {
        const auto savedError = error;
        error = manager.initialise (numInputs, numOutputs, nullptr, false);
        if (error.isEmpty() && manager.getCurrentAudioDevice() != nullptr)
            reporter.problem ("the saved audio device could not be opened (" + savedError
                              + "); using " + describeDevice() + " instead");
    }

    auto* device = manager.getCurrentAudioDevice();
    // initialise can report no error yet leave no open device, and that case counts as a failure
    // too.
    if (error.isEmpty() && (device == nullptr || ! device->isOpen()))
        error = "no audio device found";

    if (error.isNotEmpty())
    {
        // Both are closed so the next attempt starts clean.
        manager.closeAudioDevice();
        if (jackWanted)
            jack.close();
        return false;
    }

    // Kept to detect a setup the user chose later in userChangedSetup.
    appliedSetup = manager.createStateXml();
    return true;
}

juce::String AudioDeviceKeeper::describeDevice() const
{
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr)
        return "no device";

    // On JACK the device counts only the ports connected at this moment; the
    // app's ports are what a user wires.
    const bool onJack = device->getTypeName() == kJackType && jack.isOpen();
    // On JACK the counts are the app's registered ports, from ourPorts.
    const auto ins = onJack ? juce::String (ourPorts (true).size()) : channelsText (device->getActiveInputChannels());
    const auto outs = onJack ? juce::String (ourPorts (false).size()) : channelsText (device->getActiveOutputChannels());

    return device->getTypeName() + " device '" + device->getName() + "', "
         + juce::String (device->getCurrentSampleRate(), 0) + " Hz, "
         + juce::String (device->getCurrentBufferSizeSamples()) + " samples, "
         + ins + " in / " + outs + " out";
}

void AudioDeviceKeeper::becameRunning (bool afterLoss)
{
    state = State::running;

    // The control client was opened only in case the device turned out to be JACK's.
    if (auto* device = manager.getCurrentAudioDevice(); device != nullptr && device->getTypeName() != kJackType)
        jack.close();   // opened in case the default device was JACK's; it is not

    if (auto* device = manager.getCurrentAudioDevice(); device != nullptr && device->getTypeName() == kJackType)
    {
        if (! jack.isOpen())
            jack.open (jackClientName + "-control");

        if (afterLoss)
        {
            // After a loss, connections made at open that were not known are removed, then the
            // known ones are retried as pending; restorePending keeps retrying them on later ticks
            // for up to kPendingConnectionSeconds.
            dropConnectionsNotKnown();
            pendingConnections = knownConnections;
            pendingSince = juce::Time::getCurrentTime();
            restorePending();
        }
        else
        {
            // On a first open, the wiring from the command line is applied instead.
            applyWiring();
        }
        // The baseline that later ticks keep up to date and a future loss restores.
        knownConnections = currentConnections();
        // Cleared, so keepMidiWired does not report ports from before as gone.
        midiConnected.clear();
        keepMidiWired();
    }

    const auto line = "audio " + describeDevice();
    if (afterLoss)
        reporter.notice ("the audio device is back: " + line.fromFirstOccurrenceOf ("audio ", false, false));
    else
        reporter.status (line);

    // Rate and block size mismatches are reported only on a first open, not again after each
    // reconnect.
    if (auto* device = manager.getCurrentAudioDevice(); device != nullptr && ! afterLoss)
    {
        if (request.sampleRate && device->getCurrentSampleRate() != *request.sampleRate)
            reporter.problem ("the device runs at " + juce::String (device->getCurrentSampleRate(), 0)
                              + " Hz, not the " + juce::String (*request.sampleRate, 0) + " Hz asked for");
        if (request.bufferSize && device->getCurrentBufferSizeSamples() != *request.bufferSize)
            reporter.problem ("the device runs with blocks of " + juce::String (device->getCurrentBufferSizeSamples())
                              + " samples, not the " + juce::String (*request.bufferSize) + " asked for");
    }

    if (jack.isOpen())
    {
        const auto connections = "JACK client '" + jackClientName + "': " + describeConnections();
        if (afterLoss)
            reporter.notice (connections);
        else
            reporter.status (connections);
    }
}

void AudioDeviceKeeper::noticeLoss()
{
    auto* device = manager.getCurrentAudioDevice();
    // Counted as a JACK loss if the control client is open or the device itself is JACK.
    const bool wasJack = jack.isOpen() || (device != nullptr && device->getTypeName() == kJackType);
    const auto what = device != nullptr ? device->getTypeName() + " device '" + device->getName() + "'"
                                        : juce::String ("the audio device");

    reporter.problem (what + " went away" + (wasJack ? juce::String (" (the JACK server stopped)") : juce::String())
                      + "; QUORIN keeps running with its settings and reconnects when it is back");

    // The setup to open again is the one in use now, the user's latest choice.
    request.setup = manager.createStateXml();
    request.fallBackToDefault = false;

    manager.closeAudioDevice();
    jack.close();
    state = State::lost;
    // The first retry waits a full kRetryIntervalMs from the loss.
    lastAttemptMs = juce::Time::currentTimeMillis();
}

void AudioDeviceKeeper::timerCallback()
{
    if (state == State::running)
    {
        auto* device = manager.getCurrentAudioDevice();
        // A null device is not counted as stopped here.
        const bool deviceStopped = device != nullptr && (! device->isOpen() || ! device->isPlaying());

        if (deviceStopped || jack.serverWentAway())
        {
            noticeLoss();
            return;
        }

        // Called for its latch; the result is not needed on this path.
        userChangedSetup();

        if (jack.isOpen() && device != nullptr && device->getTypeName() == kJackType)
        {
            // Pending restores and MIDI wiring are retried on every tick while JACK runs.
            restorePending();
            keepMidiWired();
            auto connections = currentConnections();
            // Keep what was there before a server that is dying right now answered.
            if (! jack.serverWentAway() && device->isOpen())
                knownConnections = std::move (connections);
        }
        return;
    }

    const auto now = juce::Time::currentTimeMillis();
    // With 500 ms ticks and a 2000 ms interval, an attempt happens on about every fourth tick.
    if (now - lastAttemptMs < kRetryIntervalMs)
        return;
    lastAttemptMs = now;

    juce::String error;
    if (tryOpen (error))
        becameRunning (true);
}

bool AudioDeviceKeeper::userChangedSetup()
{
    // Latches: once the user's change is seen it stays true, even if the setup is later changed
    // back.
    if (! userChoseSetup && appliedSetup != nullptr && state == State::running)
        if (auto now = manager.createStateXml(); now != nullptr && ! now->isEquivalentTo (appliedSetup.get(), false))
            userChoseSetup = true;

    return userChoseSetup;
}

juce::StringArray AudioDeviceKeeper::ourPorts (bool inputs) const
{
    // Every port of the app's own client, matched by "name:*".
    return jack.audioPorts (inputs ? JackLink::Direction::input : JackLink::Direction::output,
                            jackClientName + ":*");
}

void AudioDeviceKeeper::applyWiring()
{
    if (request.wiring.inputs)
        wire (true, *request.wiring.inputs);
    if (request.wiring.outputs)
        wire (false, *request.wiring.outputs);
}

// The ports asked for replace those the device connected itself to.
void AudioDeviceKeeper::wire (bool inputs, const juce::String& pattern)
{
    // All existing connections of the app's ports are removed first, including those the device
    // made as it opened.
    const auto ours = ourPorts (inputs);
    for (const auto& port : ours)
        for (const auto& other : jack.connectionsOf (port))
        {
            if (inputs)
                jack.disconnect (other, port);
            else
                jack.disconnect (port, other);
        }

    // Our inputs take from output ports, our outputs feed input ports.
    auto others = jack.audioPorts (inputs ? JackLink::Direction::output : JackLink::Direction::input,
                                   pattern, pattern.isEmpty());
    // The app's own ports are removed so none is connected to itself.
    for (int i = others.size(); --i >= 0;)
        if (others[i].startsWith (jackClientName + ":"))
            others.remove (i);

    const auto what = pattern.isEmpty() ? juce::String (inputs ? "physical capture ports" : "physical playback ports")
                                        : "ports matching '" + pattern + "'";
    if (others.isEmpty())
    {
        reporter.problem ("no JACK " + what + " to connect the " + (inputs ? "inputs" : "outputs") + " to");
        return;
    }

    // In order; a single port feeds (or takes) every channel.
    for (int k = 0; k < ours.size(); ++k)
    {
        // Pairs by position and reuses the last port, e.g. two outputs and one playback port both
        // go to that port; with three playback ports the third is left unconnected.
        const auto& other = others[juce::jmin (k, others.size() - 1)];
        const auto error = inputs ? jack.connect (other, ours[k]) : jack.connect (ours[k], other);
        if (error.isNotEmpty())
            reporter.problem ("could not connect " + ours[k] + (inputs ? " <- " : " -> ") + other + ": " + error);
    }
}

std::vector<AudioDeviceKeeper::Connection> AudioDeviceKeeper::currentConnections() const
{
    std::vector<Connection> result;
    for (const bool inputs : { true, false })
        for (const auto& port : ourPorts (inputs))
            for (const auto& other : jack.connectionsOf (port))
                result.push_back ({ port, other, inputs });
    return result;
}

// The device connects itself to its device's ports as it opens; the user may
// have taken some of those away before the server went.
void AudioDeviceKeeper::dropConnectionsNotKnown()
{
    // Compared with operator==, which needs port, other and direction all equal.
    for (const auto& c : currentConnections())
        if (std::find (knownConnections.begin(), knownConnections.end(), c) == knownConnections.end())
        {
            if (c.ourInput)
                jack.disconnect (c.other, c.ours);
            else
                jack.disconnect (c.ours, c.other);
        }
}

void AudioDeviceKeeper::restorePending()
{
    if (pendingConnections.empty())
        return;

    std::vector<Connection> stillMissing;
    for (const auto& c : pendingConnections)
    {
        // A connection that fails stays pending for the next tick; one that succeeds is dropped
        // from the list.
        const auto error = c.ourInput ? jack.connect (c.other, c.ours) : jack.connect (c.ours, c.other);
        if (error.isNotEmpty())
            stillMissing.push_back (c);
    }
    pendingConnections = std::move (stillMissing);

    const auto waited = juce::Time::getCurrentTime() - pendingSince;
    // After more than kPendingConnectionSeconds, e.g. 61 s, the missing ones are reported once and
    // given up.
    if (! pendingConnections.empty() && waited.inSeconds() > kPendingConnectionSeconds)
    {
        juce::StringArray lost;
        for (const auto& c : pendingConnections)
            lost.add (c.ours + (c.ourInput ? " <- " : " -> ") + c.other);
        reporter.problem ("could not restore these JACK connections, their ports did not come back: "
                          + lost.joinIntoString (", "));
        pendingConnections.clear();
    }
}

// The MIDI ports asked for are connected as they appear, so a controller
// that is unplugged and plugged in again (or a bridge restarted) works again
// by itself; both are said.
void AudioDeviceKeeper::keepMidiWired()
{
    const auto ours = jack.midiPortName();
    // Nothing happens without a MIDI request or without the app's MIDI port.
    if (! request.wiring.midi || ours.isEmpty())
        return;

    const auto& pattern = *request.wiring.midi;
    auto sources = jack.midiPorts (JackLink::Direction::output, pattern, pattern.isEmpty());
    const auto connected = jack.connectionsOf (ours);

    // midiConnected holds the previous tick's sources, so each port that vanished is reported
    // once.
    for (const auto& gone : midiConnected)
        if (! sources.contains (gone))
            reporter.problem ("the MIDI port " + gone + " went away; QUORIN connects it again when it is back");

    juce::StringArray nowConnected;
    for (const auto& source : sources)
    {
        // A source that is already connected only needs to be counted.
        if (! connected.contains (source))
        {
            if (const auto error = jack.connect (source, ours); error.isNotEmpty())
            {
                // A failure is reported only for a source never connected; a known one is retried
                // silently on the next tick.
                if (! midiEverConnected.contains (source))
                    reporter.problem ("could not connect " + source + " -> " + ours + ": " + error);
                continue;
            }
            // A known source connected again is reported as back.
            if (midiEverConnected.contains (source))
                reporter.notice ("the MIDI port " + source + " is back, connected to " + ours);
        }
        nowConnected.add (source);
        midiEverConnected.addIfNotAlreadyThere (source);
    }

    // The "none yet" problem is said at most once, and only before any source was ever seen.
    if (sources.isEmpty() && midiConnected.isEmpty() && midiEverConnected.isEmpty() && ! midiNoneSaid)
    {
        reporter.problem ("no JACK MIDI " + (pattern.isEmpty() ? juce::String ("physical ports") : "ports matching '" + pattern + "'")
                          + " to connect the MIDI input to yet; QUORIN connects them when they appear");
        midiNoneSaid = true;
    }
    midiConnected = nowConnected;
}

juce::String AudioDeviceKeeper::describeConnections() const
{
    juce::StringArray parts;
    for (const bool inputs : { true, false })
        for (const auto& port : ourPorts (inputs))
        {
            const auto others = jack.connectionsOf (port);
            parts.add (shortPortName (port) + (inputs ? " <- " : " -> ")
                       + (others.isEmpty() ? juce::String ("(none)") : others.joinIntoString (", ")));
        }
    // "no ports" covers the case where the client has no ports.
    return parts.isEmpty() ? juce::String ("no ports") : parts.joinIntoString ("; ");
}
} // namespace quorin
