/*
 * Creates each shared thread pool on first use and returns that same pool from then on.
 */
#include "Ferrowick/Strand.h"

namespace Pools {

QThreadPool *utility()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("utility"));
        p->setThreadPriority(QThread::LowPriority);
        // Never below four threads: two cores give 4, twelve give 12.
        p->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return p;
    }();
    return pool;
}

QThreadPool *user()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("user"));
        return p;
    }();
    return pool;
}

} // namespace Pools
