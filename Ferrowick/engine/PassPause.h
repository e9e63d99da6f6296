#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// The pause between two passes, spent on the sampler's worker: the pass
// after it starts there, so the GUI thread is not woken to end the pause and
// wakes only for the finished pass. The GUI thread may cut the pause short
// (a pass asked for now) or stop it for good (the sampler goes).
class PassPause {
public:
    // GUI thread: the next pass is handed to the worker, to pause first.
    void begin();
    // Worker: waits until `duration` has passed, or the pause is ended, cut
    // short or stopped, whichever comes first.
    void wait(std::chrono::milliseconds duration);
    // Worker: the pause is over and the pass begins to read; true when it
    // was cut short, so the pass is one asked for now.
    bool finish();
    // GUI thread: makes the pass in its pause begin now; false when no pass
    // is in its pause any more (it has begun to read, or none was handed over).
    bool cut();
    // Any thread: ends the wait in progress, or else the next one, as the
    // time passing would (a test's clock).
    void end();
    // Any thread: ends every wait from now on; the pass after it is not read.
    void stop();
    bool stopped() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool pausing_ = false;
    bool cut_ = false;
    bool ended_ = false;
    bool stopped_ = false;
};
