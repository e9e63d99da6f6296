#pragma once

#include "Ferrowick/PortRow.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

struct Snapshot;

// The localhost page's model: which servers listen and what they are.
class LocalhostStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showSystem READ showSystem WRITE setShowSystem NOTIFY showSystemChanged)
public:
    explicit LocalhostStore(QObject *parent = nullptr);

    bool showSystem() const { return showSystem_; }
    void setShowSystem(bool value);

    // One row per listening socket of the snapshot, sorted by port.
    QList<PortRow> rows(const Snapshot &snapshot, const QHash<QString, QSet<qint32>> &pidTrees,
                        const QHash<quint16, QString> &hostPortMap) const;

signals:
    void showSystemChanged();

private:
    bool showSystem_ = false;
};
