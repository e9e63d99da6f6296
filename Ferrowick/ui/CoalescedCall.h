#pragma once

#include <QObject>
#include <functional>

// Runs its work once on the next turn of the event loop, however often it is
// asked before then. Several stores change in one sampler pass; a view that
// reads several of them draws once, after all of them.
class CoalescedCall : public QObject {
    Q_OBJECT
public:
    CoalescedCall(std::function<void()> work, QObject *owner);

    void request();
    bool pending() const { return pending_; }

private:
    std::function<void()> work_;
    bool pending_ = false;
};
