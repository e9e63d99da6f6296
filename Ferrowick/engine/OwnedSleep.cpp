#include "Ferrowick/engine/OwnedSleep.h"

#include <QTimer>

#include <coroutine>

namespace {

// Resumes the sleeper once, on the timer or on the owner's destruction. It
// lives in the sleeping frame; each path lets go of the other before the
// resume, which may free that frame.
class OwnedWait {
public:
    OwnedWait(const QObject &owner, std::chrono::milliseconds duration) : owner_(&owner), duration_(duration)
    {
        timer_.setSingleShot(true);
    }
    OwnedWait(const OwnedWait &) = delete;
    OwnedWait &operator=(const OwnedWait &) = delete;

    // What co_await takes: a handle on this wait, which stays in place.
    struct Awaiter {
        OwnedWait *wait;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> sleeper) { wait->start(sleeper); }
        bool await_resume() const noexcept { return !wait->ownerGone_; }
    };
    Awaiter operator co_await() { return Awaiter{this}; }

private:
    void start(std::coroutine_handle<> sleeper)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, sleeper] {
            QObject::disconnect(gone_);
            sleeper.resume();
        });
        gone_ = QObject::connect(owner_, &QObject::destroyed, [this, sleeper] {
            ownerGone_ = true;
            timer_.stop();
            sleeper.resume();
        });
        timer_.start(duration_);
    }

    const QObject *owner_;
    std::chrono::milliseconds duration_;
    QTimer timer_;
    QMetaObject::Connection gone_;
    bool ownerGone_ = false;
};

} // namespace

QCoro::Task<bool> sleepOwned(const QObject &owner, std::chrono::milliseconds duration)
{
    OwnedWait wait(owner, duration);
    co_return co_await wait;
}
