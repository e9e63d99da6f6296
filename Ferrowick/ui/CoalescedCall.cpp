#include "Ferrowick/ui/CoalescedCall.h"

CoalescedCall::CoalescedCall(std::function<void()> work, QObject *owner) : QObject(owner), work_(std::move(work)) {}

void CoalescedCall::request()
{
    if (pending_)
        return;
    pending_ = true;
    // Dropped with this object if its owner goes first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            pending_ = false;
            work_();
        },
        Qt::QueuedConnection);
}
