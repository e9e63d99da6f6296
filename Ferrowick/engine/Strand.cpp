#include "Ferrowick/engine/Strand.h"

#include <QCoreApplication>

namespace Pools {

namespace {
// Detached work (a file write, a probe) must finish before the application
// object and the library's globals go away, or it runs into freed state.
void drainUtility() { utility()->waitForDone(); }
void drainUser() { user()->waitForDone(); }
} // namespace

QThreadPool *utility()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("utility"));
        p->setThreadPriority(QThread::LowPriority);
        p->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        qAddPostRoutine(drainUtility);
        return p;
    }();
    return pool;
}

QThreadPool *user()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("user"));
        qAddPostRoutine(drainUser);
        return p;
    }();
    return pool;
}

} // namespace Pools
