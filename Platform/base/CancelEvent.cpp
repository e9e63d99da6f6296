#include "Platform/base/CancelEvent.h"

#include <QtGlobal>

#include <sys/eventfd.h>
#include <unistd.h>

namespace Platform {

CancelEvent::CancelEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void CancelEvent::set()
{
    if (set_.exchange(true, std::memory_order_acq_rel))
        return;
    // Never read back: the counter stays above zero and the descriptor readable.
    const quint64 one = 1;
    if (fd_.valid())
        (void)::write(fd_.get(), &one, sizeof one);
}

} // namespace Platform
