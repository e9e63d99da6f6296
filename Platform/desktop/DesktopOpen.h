#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// Opens links and folders with the program the desktop chose for them. The
// desktop's opener, xdg-open, starts the handler and exits with an error
// when there is none or when it failed, so the answer is known only when it
// exits: it comes later, once, on the thread that asked.
namespace Platform::DesktopOpen {

// Whether the URL was opened: false when no opener could be started or the
// one started exited with an error.
using Done = std::function<void(bool opened)>;
// What the pages open through; tests hand in one that answers as they say.
using Opener = std::function<void(const QUrl &url, Done done)>;

// The desktop's own: xdg-open, looked up on PATH at each call; where there
// is none, Qt's desktop services answer at once.
Opener system();

// Runs `program` with the URL as its one argument, in a session of its own
// so that it outlives us and is never signalled by us: exit status 0 is
// opened, anything else (or no program to run) is not. `done` is called on
// this thread's event loop when the program ends; a program that is still
// running when this thread's loop ends is left to run, and is reaped by
// whoever adopts it.
void through(const QString &program, const QUrl &url, Done done);

} // namespace Platform::DesktopOpen
