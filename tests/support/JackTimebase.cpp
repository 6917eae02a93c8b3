// quorin_jack_timebase BPM: a JACK client that becomes timebase master and
// publishes BPM with the transport rolling, until it gets SIGTERM or SIGINT.
// The end-to-end tests use it to give the app a tempo to follow.

#include <jack/jack.h>
#include <jack/transport.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
volatile std::sig_atomic_t running = 1;

void stop (int) { running = 0; }

void publishTempo (jack_transport_state_t, jack_nframes_t, jack_position_t* position, int, void* bpm)
{
    position->valid = static_cast<jack_position_bits_t> (position->valid | JackPositionBBT);
    position->bar = 1;
    position->beat = 1;
    position->tick = 0;
    position->bar_start_tick = 0.0;
    position->beats_per_bar = 4.0f;
    position->beat_type = 4.0f;
    position->ticks_per_beat = 1920.0;
    position->beats_per_minute = *static_cast<double*> (bpm);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: quorin_jack_timebase BPM\n");
        return 2;
    }
    static double bpm = std::atof (argv[1]);

    jack_status_t status {};
    auto* client = jack_client_open ("quorin_timebase", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "quorin_jack_timebase: no JACK server\n");
        return 1;
    }

    std::signal (SIGTERM, stop);
    std::signal (SIGINT, stop);

    if (jack_set_timebase_callback (client, 0, publishTempo, &bpm) != 0 || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "quorin_jack_timebase: cannot become timebase master\n");
        return 1;
    }
    jack_transport_start (client);
    std::printf ("timebase master at %.2f BPM\n", bpm);
    std::fflush (stdout);

    while (running)
        ::usleep (50000);

    jack_release_timebase (client);
    jack_client_close (client);
    return 0;
}
