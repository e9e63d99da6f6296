/*
 * Brings termination signals from the signal handler into the event loop. The handler writes the
 * signal number as one byte to a pipe; a socket notifier on the other end wakes drain, which emits
 * received from normal code. The pipe and the saved actions are process-wide, because a handler
 * gets no object.
 */
#include "Platform/session/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {

namespace {
int gPipe[2] = {-1, -1};
struct sigaction gPrevious[3];

void onSignal(int number)
{
    // write may change errno under the code that was interrupted.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Async-signal-safe; a full pipe just drops the repeat.
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}
} // namespace

const QList<int> &TerminationSignals::handledSignals()
{
    static const QList<int> list{SIGTERM, SIGINT, SIGHUP};
    return list;
}

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    if (gPipe[0] >= 0) // one instance per process
        return;
    // Non-blocking on both ends: the handler cannot hang on a full pipe, and drain's loop ends
    // once the pipe is empty.
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gPipe[0] = gPipe[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // gPrevious is indexed like handledSignals(), so its size of 3 must follow the list.
    for (int i = 0; i < handledSignals().size(); ++i) {
        ::sigaction(handledSignals()[i], nullptr, &gPrevious[i]);
        // A signal ignored when we started stays ignored: that is how
        // `nohup` keeps a program running after its terminal closes.
        const bool ignored = !(gPrevious[i].sa_flags & SA_SIGINFO) && gPrevious[i].sa_handler == SIG_IGN;
        if (!ignored)
            ::sigaction(handledSignals()[i], &action, nullptr);
    }
    installed_ = true;
}

TerminationSignals::~TerminationSignals()
{
    if (!installed_)
        return;
    // The old actions come back before the pipe closes, so that a late signal does not write to a
    // closed descriptor.
    for (int i = 0; i < handledSignals().size(); ++i)
        ::sigaction(handledSignals()[i], &gPrevious[i], nullptr);
    delete notifier_;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void TerminationSignals::drain()
{
    unsigned char byte = 0;
    while (::read(gPipe[0], &byte, 1) == 1)
        emit received(int(byte));
}

} // namespace Platform
