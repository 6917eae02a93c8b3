/*
 * Wraps one JACK client for the app, using libjack functions looked up with dlopen and dlsym on
 * first use. A missing or incomplete library leaves the table unloaded, so open reports failure.
 * open creates the client, registers a shutdown notice and, when a MIDI queue was set beforehand,
 * registers an input port whose process callback pushes timed events to that queue. close releases
 * the client. The handle sits in an atomic that the query methods, the process callback and close
 * all read, and most queries return empty, false or nothing while it is null.
 */
#include "JackLink.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>


#include <dlfcn.h>
#include <cerrno>
#include <cstdlib>

namespace quorin
{
namespace
{
// The few libjack functions the link uses, looked up once.
struct JackApi
{
    // Stays null unless the library opened and every symbol below was found, so loaded() vouches
    // for the whole table.
    void* handle = nullptr;
    jack_client_t* (*clientOpen) (const char*, jack_options_t, jack_status_t*, ...) = nullptr;
    int (*clientClose) (jack_client_t*) = nullptr;
    int (*activate) (jack_client_t*) = nullptr;
    void (*onInfoShutdown) (jack_client_t*, JackInfoShutdownCallback, void*) = nullptr;
    const char** (*getPorts) (jack_client_t*, const char*, const char*, unsigned long) = nullptr;
    jack_port_t* (*portByName) (jack_client_t*, const char*) = nullptr;
    const char** (*portGetAllConnections) (const jack_client_t*, const jack_port_t*) = nullptr;
    int (*connect) (jack_client_t*, const char*, const char*) = nullptr;
    int (*disconnect) (jack_client_t*, const char*, const char*) = nullptr;
    jack_transport_state_t (*transportQuery) (const jack_client_t*, jack_position_t*) = nullptr;
    void (*setErrorFunction) (void (*) (const char*)) = nullptr;
    void (*setInfoFunction) (void (*) (const char*)) = nullptr;
    char* (*uuidForClientName) (jack_client_t*, const char*) = nullptr;
    void (*freeMemory) (void*) = nullptr;
    // For the MIDI input port.
    jack_port_t* (*portRegister) (jack_client_t*, const char*, const char*, unsigned long, unsigned long) = nullptr;
    const char* (*portName) (const jack_port_t*) = nullptr;
    int (*setProcessCallback) (jack_client_t*, JackProcessCallback, void*) = nullptr;
    void* (*portGetBuffer) (jack_port_t*, jack_nframes_t) = nullptr;
    uint32_t (*midiEventCount) (void*) = nullptr;
    int (*midiEventGet) (jack_midi_event_t*, void*, uint32_t) = nullptr;
    jack_nframes_t (*lastFrameTime) (const jack_client_t*) = nullptr;
    jack_nframes_t (*sampleRate) (jack_client_t*) = nullptr;

    // Casts dlsym's untyped result to the member's own function pointer type; the return says
    // whether the symbol exists.
    template <typename Function>
    bool find (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (::dlsym (handle, name));
        return function != nullptr;
    }

    JackApi()
    {
        // Tries the versioned library name first, then the unversioned one, and stops at the first
        // that opens.
        for (auto* library : { "libjack.so.0", "libjack.so" })
            if ((handle = ::dlopen (library, RTLD_LAZY)) != nullptr)
                break;

        if (handle == nullptr)
            return;

        // The && chain stops at the first missing symbol. Any gap leaves the table marked unloaded
        // rather than partly usable.
        const bool complete = find (clientOpen, "jack_client_open") && find (clientClose, "jack_client_close")
                           && find (activate, "jack_activate") && find (onInfoShutdown, "jack_on_info_shutdown")
                           && find (getPorts, "jack_get_ports") && find (portByName, "jack_port_by_name")
                           && find (portGetAllConnections, "jack_port_get_all_connections")
                           && find (connect, "jack_connect") && find (disconnect, "jack_disconnect") && find (transportQuery, "jack_transport_query")
                           && find (setErrorFunction, "jack_set_error_function")
                           && find (setInfoFunction, "jack_set_info_function")
                           && find (uuidForClientName, "jack_get_uuid_for_client_name")
                           && find (freeMemory, "jack_free")
                           && find (portRegister, "jack_port_register") && find (portName, "jack_port_name")
                           && find (setProcessCallback, "jack_set_process_callback")
                           && find (portGetBuffer, "jack_port_get_buffer")
                           && find (midiEventCount, "jack_midi_get_event_count")
                           && find (midiEventGet, "jack_midi_event_get")
                           && find (lastFrameTime, "jack_last_frame_time")
                           && find (sampleRate, "jack_get_sample_rate");
        if (! complete)
            handle = nullptr;
    }

    bool loaded() const noexcept { return handle != nullptr; }
};

// One table per process, built on the first call; C++ makes the initialisation of a function-local
// static thread-safe.
JackApi& api()
{
    static JackApi instance;
    return instance;
}

void ignoreMessage (const char*) {}

// Copies a null-terminated array of C strings from libjack and then frees it with jack_free, so
// callers never hold JACK's memory. A null array gives an empty list.
juce::StringArray takeNames (const char** names)
{
    juce::StringArray result;
    if (names == nullptr)
        return result;

    for (auto** name = names; *name != nullptr; ++name)
        result.add (juce::String::fromUTF8 (*name));
    api().freeMemory (names);
    return result;
}

jack_client_t* handleOf (const std::atomic<void*>& client)
{
    return static_cast<jack_client_t*> (client.load());
}
} // namespace

JackLink::~JackLink()
{
    close();
}

bool JackLink::libraryAvailable()
{
    return api().loaded();
}

void JackLink::quietLibraryMessages()
{
    if (api().loaded())
    {
        api().setErrorFunction (ignoreMessage);
        api().setInfoFunction (ignoreMessage);
    }
}

// A nonzero last argument overwrites any value already in the environment.
void JackLink::setDeviceClientName (const juce::String& name)
{
    ::setenv (kClientNameVariable, name.toRawUTF8(), 1);
}

juce::String JackLink::deviceClientName()
{
    // Falls back to the plugin name macro when the variable is unset.
    return juce::SystemStats::getEnvironmentVariable (kClientNameVariable, JucePlugin_Name);
}

bool JackLink::open (const juce::String& clientName)
{
    // Closing first means a second open replaces the existing client rather than leaving it open.
    close();
    if (! api().loaded())
        return false;

    jack_status_t status {};
    // JackNoStartServer stops this call from launching a server; with none running it returns null
    // and open reports false.
    auto* opened = api().clientOpen (clientName.toRawUTF8(), JackNoStartServer, &status);
    if (opened == nullptr)
        return false;

    // Cleared before the new notice is registered, so a flag left over from an earlier client does
    // not mark this one as gone.
    shutDown = false;
    // The notice receives this object as its argument, so the link must outlive the client; the
    // destructor closes the client first.
    api().onInfoShutdown (opened, [] (jack_status_t, const char*, void* link)
    {
        static_cast<JackLink*> (link)->shutDown = true;
    }, this);

    // A port exists only when setMidiQueue ran before open, and the process callback is installed
    // only if registration succeeded.
    if (midiQueue != nullptr)
    {
        midiPort = api().portRegister (opened, kMidiPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput | JackPortIsTerminal, 0);
        if (midiPort.load() != nullptr)
            api().setProcessCallback (opened, process, this);
    }

    // The handle is stored before activation, so once JACK starts calling process, handleOf finds
    // it.
    client = opened;
    api().activate (opened);
    return true;
}

juce::String JackLink::midiPortName() const
{
    auto* port = static_cast<jack_port_t*> (midiPort.load());
    // The client must still be open before portName is asked; a port pointer alone is not enough.
    return port != nullptr && isOpen() ? juce::String::fromUTF8 (api().portName (port)) : juce::String();
}

// JACK's process thread: each MIDI event goes to the queue, timed by the
// audio clock (its frame over the sample rate), the clock the sound keeps
// time by, so MIDI clock from a JACK client reads as the tempo it plays at
// even when the server runs late. Nothing here allocates, locks or waits.
int JackLink::process (unsigned int frames, void* instance)
{
    auto& link = *static_cast<JackLink*> (instance);
    auto* handle = handleOf (link.client);
    auto* port = static_cast<jack_port_t*> (link.midiPort.load());
    if (handle == nullptr || port == nullptr || link.midiQueue == nullptr)
        return 0;

    auto* buffer = api().portGetBuffer (port, frames);
    const auto count = api().midiEventCount (buffer);
    if (count == 0)
        return 0;

    // Event times are frame offsets within this cycle. Adding the cycle's first frame and
    // multiplying by the seconds per frame gives time on JACK's frame clock. For example,
    // cycleStart 96000, event.time 64 and a rate of 48000 give 96064 / 48000 = 2.00133 s.
    const auto cycleStart = api().lastFrameTime (handle);
    const double secondsPerFrame = 1.0 / (double) api().sampleRate (handle);

    for (uint32_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event {};
        // An event that cannot be read, signalled by a nonzero result, is skipped.
        if (api().midiEventGet (&event, buffer, i) == 0)
            link.midiQueue->push (midi::makeEvent ((double) (cycleStart + event.time) * secondsPerFrame,
                                                   event.buffer, event.size));
    }
    return 0;
}

void JackLink::close()
{
    // exchange takes the handle and clears it in one step, so only one caller closes it and later
    // reads see null.
    auto* old = static_cast<jack_client_t*> (client.exchange (nullptr));
    if (old != nullptr)
        api().clientClose (old);
    // The port belonged to the closed client, so its pointer is cleared too.
    midiPort = nullptr;
}

bool JackLink::clientExists (const juce::String& name) const
{
    auto* handle = handleOf (client);
    if (handle == nullptr)
        return false;

    // The server returns a UUID only for a client it knows by that name. The string is freed at
    // once because only its presence matters.
    auto* uuid = api().uuidForClientName (handle, name.toRawUTF8());
    if (uuid == nullptr)
        return false;
    api().freeMemory (uuid);
    return true;
}

juce::StringArray JackLink::audioPorts (Direction direction, const juce::String& wildcard, bool physicalOnly) const
{
    return ports (JACK_DEFAULT_AUDIO_TYPE, direction, wildcard, physicalOnly);
}

juce::StringArray JackLink::midiPorts (Direction direction, const juce::String& wildcard, bool physicalOnly) const
{
    return ports (JACK_DEFAULT_MIDI_TYPE, direction, wildcard, physicalOnly);
}

juce::StringArray JackLink::ports (const char* type, Direction direction, const juce::String& wildcard, bool physicalOnly) const
{
    auto* handle = handleOf (client);
    if (handle == nullptr)
        return {};

    // An output direction lists ports that send data, which are the sources that connect takes as
    // its first argument.
    unsigned long flags = direction == Direction::output ? JackPortIsOutput : JackPortIsInput;
    if (physicalOnly)
        flags |= JackPortIsPhysical;

    auto names = takeNames (api().getPorts (handle, nullptr, type, flags));
    // Filtering runs backwards so that removing an entry does not shift the ones still to check.
    // Matching is case-sensitive, and an empty wildcard keeps every port.
    if (wildcard.isNotEmpty())
        for (int i = names.size(); --i >= 0;)
            if (! names[i].matchesWildcard (wildcard, false))
                names.remove (i);
    return names;
}

bool JackLink::portExists (const juce::String& port) const
{
    auto* handle = handleOf (client);
    return handle != nullptr && api().portByName (handle, port.toRawUTF8()) != nullptr;
}

juce::StringArray JackLink::connectionsOf (const juce::String& port) const
{
    auto* handle = handleOf (client);
    if (handle == nullptr)
        return {};

    auto* found = api().portByName (handle, port.toRawUTF8());
    return found != nullptr ? takeNames (api().portGetAllConnections (handle, found)) : juce::StringArray();
}

juce::String JackLink::connect (const juce::String& source, const juce::String& destination) const
{
    auto* handle = handleOf (client);
    if (handle == nullptr)
        return "no JACK server";

    const auto result = api().connect (handle, source.toRawUTF8(), destination.toRawUTF8());
    // jack_connect's EEXIST counts as success, so asking for an existing connection again reports
    // no error.
    if (result == 0 || result == EEXIST)
        return {};

    // On failure the reason is worked out afterwards. A missing source is named first, then a
    // missing destination, and JACK's error number is reported only when both ports exist.
    for (const auto& port : { source, destination })
        if (! portExists (port))
            return "no port " + port;
    return "JACK refused (error " + juce::String (result) + ")";
}

void JackLink::disconnect (const juce::String& source, const juce::String& destination) const
{
    if (auto* handle = handleOf (client))
        api().disconnect (handle, source.toRawUTF8(), destination.toRawUTF8());
}

std::optional<double> JackLink::transportBpm() const noexcept
{
    auto* handle = handleOf (client);
    // Once the shutdown notice has arrived, the transport is not queried through the old handle.
    if (handle == nullptr || shutDown.load())
        return std::nullopt;

    jack_position_t position {};
    api().transportQuery (handle, &position);

    const double bpm = position.beats_per_minute;   // a packed field: copied, not referred to
    // Only a position carrying bar-beat-tick data has a tempo. Writing !(bpm > 0.0) also refuses
    // NaN, which fails every comparison, along with zero and negative values.
    if ((position.valid & JackPositionBBT) == 0 || ! (bpm > 0.0))
        return std::nullopt;
    return bpm;
}
} // namespace quorin
