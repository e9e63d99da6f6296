/*
 * Flags under one mutex decide when the timed wait returns early, so a call to end() or stop()
 * made before the wait begins still counts.
 */
#include "Ferrowick/engine/PassPause.h"

void PassPause::begin()
{
    std::lock_guard lock(mutex_);
    pausing_ = true;
    cut_ = false;
}

void PassPause::wait(std::chrono::milliseconds duration)
{
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, duration, [this] { return ended_ || cut_ || stopped_; });
    // Used up here, so one end() releases one wait; cut_ stays for finish() to report, and
    // stopped_ is never reset.
    ended_ = false;
}

bool PassPause::finish()
{
    std::lock_guard lock(mutex_);
    pausing_ = false;
    const bool wasCut = cut_;
    cut_ = false;
    return wasCut;
}

bool PassPause::cut()
{
    std::lock_guard lock(mutex_);
    if (!pausing_ || stopped_)
        return false;
    cut_ = true;
    changed_.notify_all();
    return true;
}

void PassPause::end()
{
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

void PassPause::stop()
{
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

bool PassPause::stopped() const
{
    std::lock_guard lock(mutex_);
    return stopped_;
}
