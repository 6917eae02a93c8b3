// quorin_jack_midi_send PORT STEP...: a JACK client with one MIDI output that
// plays a short script into PORT (e.g. QUORIN-control:midi_in), each event at
// its exact frame, then exits. The end-to-end tests use it to work the app
// the way a controller or a drum machine would. Steps, one after another:
//   cc CHANNEL NUMBER VALUE       a control change
//   note CHANNEL NUMBER           a note on, and its note off 50 ms later
//   program CHANNEL NUMBER        a program change (NUMBER as sent, from 0)
//   clock BPM SECONDS             MIDI clock, 24 per quarter note
//   flood COUNT SECONDS           COUNT control changes (CC 1, channel 1)
//                                 spread evenly over SECONDS
//   wait SECONDS                  nothing for a while
// Exit status 0 once everything was sent, 1 when JACK refused, 2 for a bad
// script.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Event
{
    double seconds;
    unsigned char bytes[3];
    int size;
};

std::vector<Event> events;
std::atomic<std::size_t> nextEvent { 0 };
std::atomic<unsigned long> dropped { 0 };
jack_port_t* port = nullptr;
jack_nframes_t framesDone = 0;
double sampleRate = 48000.0;

int process (jack_nframes_t frames, void*)
{
    auto* buffer = jack_port_get_buffer (port, frames);
    jack_midi_clear_buffer (buffer);

    auto next = nextEvent.load (std::memory_order_relaxed);
    while (next < events.size())
    {
        const auto at = (jack_nframes_t) (events[next].seconds * sampleRate);
        if (at >= framesDone + frames)
            break;
        const auto offset = at > framesDone ? at - framesDone : 0;
        if (jack_midi_event_write (buffer, offset, events[next].bytes, (size_t) events[next].size) != 0)
            dropped.fetch_add (1, std::memory_order_relaxed);
        ++next;
    }
    nextEvent.store (next, std::memory_order_release);
    framesDone += frames;
    return 0;
}

bool number (const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod (text, &end);
    return end != text && *end == '\0';
}

int usage (const char* why)
{
    std::fprintf (stderr, "quorin_jack_midi_send: %s\n"
                          "usage: quorin_jack_midi_send PORT STEP... (cc CH N V | note CH N | program CH N"
                          " | clock BPM S | flood COUNT S | wait S)\n", why);
    return 2;
}

void add (double at, int a, int b = -1, int c = -1)
{
    Event e { at, { (unsigned char) a, (unsigned char) (b < 0 ? 0 : b), (unsigned char) (c < 0 ? 0 : c) }, b < 0 ? 1 : (c < 0 ? 2 : 3) };
    events.push_back (e);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return usage ("nothing to send");

    // A little lead-in so the first event does not fall before the connection.
    double t = 0.2;
    for (int i = 2; i < argc;)
    {
        const std::string step = argv[i++];
        const int arguments = step == "cc" ? 3 : (step == "wait" ? 1 : 2);
        if (i + arguments > argc)
            return usage (("too few values after " + step).c_str());
        double v[3] {};
        for (int k = 0; k < arguments; ++k)
            if (! number (argv[i + k], v[k]))
                return usage (("not a number: " + std::string (argv[i + k])).c_str());
        i += arguments;

        const int channel = (int) v[0] - 1;
        if (step == "cc")
            add (t, 0xb0 | channel, (int) v[1], (int) v[2]);
        else if (step == "note")
        {
            add (t, 0x90 | channel, (int) v[1], 100);
            add (t + 0.05, 0x80 | channel, (int) v[1], 0);
            t += 0.05;
        }
        else if (step == "program")
            add (t, 0xc0 | channel, (int) v[1]);
        else if (step == "clock")
        {
            const double tick = 60.0 / (v[0] * 24.0);
            for (double at = 0.0; at < v[1]; at += tick)
                add (t + at, 0xf8);
            t += v[1];
        }
        else if (step == "flood")
        {
            const int count = (int) v[0];
            for (int k = 0; k < count; ++k)
                add (t + v[1] * k / count, 0xb0, 1, k % 128);
            t += v[1];
        }
        else if (step == "wait")
            t += v[0];
        else
            return usage (("unknown step " + step).c_str());
        t += 0.01;
    }

    jack_status_t status {};
    auto* client = jack_client_open ("quorin_midi_send", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "quorin_jack_midi_send: no JACK server\n");
        return 1;
    }
    sampleRate = jack_get_sample_rate (client);
    port = jack_port_register (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (port == nullptr || jack_set_process_callback (client, process, nullptr) != 0)
    {
        std::fprintf (stderr, "quorin_jack_midi_send: cannot make a MIDI port\n");
        return 1;
    }
    // Connected before the clock starts: the first cycle after activation plays from time 0.
    if (jack_activate (client) != 0 || jack_connect (client, jack_port_name (port), argv[1]) != 0)
    {
        std::fprintf (stderr, "quorin_jack_midi_send: cannot connect to %s\n", argv[1]);
        jack_client_close (client);
        return 1;
    }

    while (nextEvent.load (std::memory_order_acquire) < events.size())
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    jack_client_close (client);

    std::printf ("sent %zu events", events.size() - dropped.load());
    if (dropped.load() > 0)
        std::printf (" (%lu did not fit their cycle)", dropped.load());
    std::printf ("\n");
    return 0;
}
