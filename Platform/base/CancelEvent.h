#pragma once

#include "Platform/base/UniqueFd.h"

#include <atomic>

namespace Platform {

// A switch that blocking waits can watch. Once set it stays set, and its
// descriptor stays readable, so every poll that includes it returns at once:
// work in flight is abandoned instead of waited for.
class CancelEvent {
public:
    CancelEvent();
    CancelEvent(const CancelEvent &) = delete;
    CancelEvent &operator=(const CancelEvent &) = delete;

    // Any thread; setting it twice changes nothing.
    void set();
    bool isSet() const { return set_.load(std::memory_order_acquire); }
    // For poll: readable once set; -1 when no descriptor could be made (then
    // only isSet() tells).
    int fd() const { return fd_.get(); }

private:
    UniqueFd fd_;
    std::atomic<bool> set_{false};
};

} // namespace Platform
