#pragma once

#include "Ferrowick/model/PortRow.h"
#include "Ferrowick/ui/SectionCard.h"

#include <functional>

class LocalhostStore;
class QAbstractButton;

// "Local servers" on the overview: the first five server rows by port, each
// with its health dot, port, name and a button that opens it in the browser;
// "Nothing listening." when there are none. "Show" opens the localhost page.
class LocalServersCard : public SectionCard {
    Q_OBJECT
public:
    // `showAll` opens the localhost page.
    LocalServersCard(LocalhostStore &store, std::function<void()> showAll, QWidget *parent = nullptr);

    static constexpr qsizetype listLimit = 5;
    static QList<PortRow> shownServers(const QList<PortRow> &rows);
    // The row's container when it has one, else the process that listens.
    static QString serverName(const PortRow &row);
    static QString portText(quint16 port);
    static QString openServerAccessibleName(quint16 port);

    void refresh();
    // Each row as ":port name", or the empty state's line.
    QStringList lines() const;
    QList<QAbstractButton *> openButtons() const;

private:
    // What a row shows of its server: a pass that changes only the rest (the
    // process's CPU and memory) leaves the rows as they are.
    struct Shown {
        quint16 port = 0;
        QString name;
        Core::PortHealth health;
        friend bool operator==(const Shown &, const Shown &) = default;
    };
    static QList<Shown> shownOf(const QList<PortRow> &rows);

    LocalhostStore &store_;
    QList<Shown> shown_;
    bool built_ = false;
};
