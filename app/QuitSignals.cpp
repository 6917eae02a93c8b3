#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quorin::QuitSignals
{
namespace
{
constexpr int kQuitSignals[] = { SIGINT, SIGTERM, SIGHUP };

// Self-pipe: the handler only writes a byte; the message loop reads it.
int quitPipe[2] = { -1, -1 };
volatile std::sig_atomic_t quitSignalled = 0;

// The path of a temporary file being written, for the handler to unlink.
char temporaryPath[PATH_MAX] = {};
volatile std::sig_atomic_t temporaryPathSet = 0;

std::function<void()> quitRequest;

extern "C" void handleQuitSignal (int sig)
{
    if (quitSignalled != 0)
    {
        if (temporaryPathSet != 0)
            ::unlink (temporaryPath);

        std::signal (sig, SIG_DFL);
        std::raise (sig);
        return;
    }

    quitSignalled = 1;
    const char byte = static_cast<char> (sig);
    [[maybe_unused]] const auto written = ::write (quitPipe[1], &byte, 1);
}
} // namespace

void install (std::function<void()> onQuitRequest)
{
    // A write past `ulimit -f` must fail with EFBIG and be reported, not kill the app.
    std::signal (SIGXFSZ, SIG_IGN);

    if (::pipe (quitPipe) != 0)
        return;

    for (auto fd : quitPipe)
        ::fcntl (fd, F_SETFD, FD_CLOEXEC);
    ::fcntl (quitPipe[1], F_SETFL, O_NONBLOCK);

    quitRequest = std::move (onQuitRequest);
    juce::LinuxEventLoop::registerFdCallback (quitPipe[0], [] (int fd)
    {
        char drained[16];
        [[maybe_unused]] const auto got = ::read (fd, drained, sizeof (drained));

        if (quitRequest)
            quitRequest();
    });

    struct sigaction action {};
    action.sa_handler = handleQuitSignal;
    sigemptyset (&action.sa_mask);
    for (auto sig : kQuitSignals)
        sigaddset (&action.sa_mask, sig);
    action.sa_flags = SA_RESTART;

    for (auto sig : kQuitSignals)
        sigaction (sig, &action, nullptr);
}

ScopedTemporaryFile::ScopedTemporaryFile (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    if (path.size() >= sizeof (temporaryPath))
        return;

    std::memcpy (temporaryPath, path.c_str(), path.size() + 1);
    temporaryPathSet = 1;
}

ScopedTemporaryFile::~ScopedTemporaryFile()
{
    temporaryPathSet = 0;
}
} // namespace quorin::QuitSignals
