#pragma once

#include "Ferrowick/model/PortRow.h"

#include <QList>
#include <QObject>

struct Snapshot;

// The server rows of a snapshot, from the one builder of them: what the
// palette, the widgets' file and the overview list. The localhost feature
// answers it.
class ServerRows : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The rows of `snapshot` with the current process trees and containers.
    virtual QList<PortRow> rowsOf(const Snapshot &snapshot) const = 0;
    // The rows of the model's current snapshot.
    virtual const QList<PortRow> &currentRows() const = 0;

signals:
    void rowsChanged();
};
