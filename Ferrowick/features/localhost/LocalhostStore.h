#pragma once

#include "Ferrowick/features/localhost/PortRow.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

class AppModel;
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
    // The rows of the model's current snapshot, projects and containers,
    // built once when one of them changes; the palette, the tray menu, the
    // overview and the widget all read these.
    const QList<PortRow> &currentRows() const { return currentRows_; }
    // Keeps `currentRows` in step with the model. The model calls it once,
    // before any view listens, so views always read the new rows.
    void follow(AppModel &model);

    // Opens http://localhost:<port> in the default browser.
    void open(quint16 port) const;
    // Stops the container publishing the port, else ends the listening
    // process (SIGTERM, then SIGKILL to a survivor after the grace period).
    void stop(const PortRow &row) const;
    // Puts http://localhost:<port> on the clipboard as plain text.
    void copyURL(const PortRow &row) const;

signals:
    void showSystemChanged();
    // `currentRows` holds other rows.
    void rowsChanged();

private:
    void rebuildRows();

    AppModel *model_ = nullptr;
    bool showSystem_ = false;
    QList<PortRow> currentRows_;
};
