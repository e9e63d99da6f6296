#pragma once

#include "Ferrowick/model/PortRow.h"

#include <QList>
#include <QObject>

struct Pass;

// The server rows of a pass, from the one builder of them: what the
// palette, the widgets' file and the overview list. The localhost feature
// answers it.
class ServerRows : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The rows of `pass` with the current process trees and containers.
    virtual QList<PortRow> rowsOf(const Pass &pass) const = 0;
    // The rows of the latest pass.
    virtual const QList<PortRow> &currentRows() const = 0;

signals:
    void rowsChanged();
};
