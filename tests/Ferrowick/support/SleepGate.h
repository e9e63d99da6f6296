#pragma once

#include <QObject>

#include <coroutine>
#include <utility>
#include <vector>

// Where a fake's sleep waits until the test lets it go. Opening the gate
// resumes the coroutines waiting at that moment on the next turn of the event
// loop, as a queued signal would. Unlike a wait on a signal, a waiting frame
// is never lost: closing the gate (and so destroying it) resumes whatever
// still waits there and then, and lets every later wait pass, so the loop
// that slept runs out (its owner is gone by then) instead of staying
// suspended for good with its frame and captures leaked.
class SleepGate : public QObject {
public:
    struct Wait {
        SleepGate *gate;
        bool await_ready() const noexcept { return gate->closed_; }
        void await_suspend(std::coroutine_handle<> h) { gate->waiting_.push_back(h); }
        void await_resume() const noexcept {}
    };

    ~SleepGate() override { close(); }

    Wait wait() { return Wait{this}; }
    bool hasWaiting() const { return !waiting_.empty() || !opened_.empty(); }

    void open()
    {
        for (std::coroutine_handle<> h : std::exchange(waiting_, {}))
            opened_.push_back(h);
        QMetaObject::invokeMethod(
            this, [this] { resume(std::exchange(opened_, {})); }, Qt::QueuedConnection);
    }
    // For the end of a test, once whatever sleeps here has lost its owner:
    // every wait ends now, and every later one at once.
    void close()
    {
        closed_ = true;
        while (hasWaiting()) {
            resume(std::exchange(opened_, {}));
            resume(std::exchange(waiting_, {}));
        }
    }

private:
    static void resume(const std::vector<std::coroutine_handle<>> &handles)
    {
        for (std::coroutine_handle<> h : handles)
            h.resume();
    }

    std::vector<std::coroutine_handle<>> waiting_;
    std::vector<std::coroutine_handle<>> opened_;
    bool closed_ = false;
};
