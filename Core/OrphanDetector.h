#pragma once

#include "Core/Orphan.h"
#include "Core/ProcessSample.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Finds developer processes that outlived the terminal or editor that
// started them.
namespace Core::OrphanDetector {

// `reaperPIDs` are the processes that adopt orphans: pid 1 and the user's
// service manager, which adopts them on systemd desktops. `launchdPIDs` are
// the service manager's own jobs, which are never orphans. The result is
// sorted by footprint, largest first; equal footprints keep the input order.
QList<Orphan> detect(const QList<ProcessSample> &samples, quint32 uid, const QSet<qint32> &launchdPIDs,
                     const QStringList &projectRoots, const QString &home, const QSet<qint32> &reaperPIDs);

} // namespace Core::OrphanDetector
