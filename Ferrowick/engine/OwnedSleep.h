#pragma once

#include <QCoroTask>
#include <QObject>

#include <chrono>

// The pause of a loop that belongs to an object: it ends when the time has
// passed or when `owner` is destroyed, whichever comes first. A loop asleep
// on a bare timer stays suspended for ever when its owner goes while no
// event loop runs any more (at quit, at the end of a test), and its frame is
// never freed; this one is always resumed, so the loop runs to its end.
// True when the whole time passed, false when the owner went first: the
// loop then returns at once and touches nothing of it. `owner` lives on the
// calling thread.
QCoro::Task<bool> sleepOwned(const QObject &owner, std::chrono::milliseconds duration);
