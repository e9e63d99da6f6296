/*
 * Mirrors the store's leading server rows on a card of the overview. Each rowsChanged runs
 * refresh, which cuts the rows to the limit, reduces them to the fields a row displays and
 * rebuilds the widgets only when that reduced list differs from the one last built. The two
 * readers at the end look at the finished widgets, which they find by the object names refresh
 * gives them.
 */
#include "Ferrowick/features/localhost/ui/LocalServersCard.h"

#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/ui/Buttons.h"
#include "Ferrowick/ui/ElidedLabel.h"
#include "Ferrowick/ui/HealthDot.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

LocalServersCard::LocalServersCard(LocalhostStore &store, std::function<void()> showAll, QWidget *parent)
    : SectionCard(QStringLiteral("Local servers"), QStringLiteral("Show all local servers"), std::move(showAll),
                  parent),
      store_(store)
{
    // The store emits once per change of its rows, after the pass is in.
    connect(&store_, &LocalhostStore::rowsChanged, this, &LocalServersCard::refresh);
    // The signal tells only of later changes, so the rows already in the store are drawn here.
    refresh();
}

QList<PortRow> LocalServersCard::shownServers(const QList<PortRow> &rows)
{
    // first() must not be asked for more rows than there are, so the limit gives way to a shorter
    // list: 3 rows give 3, 9 rows give 5. The order is that of the list passed in.
    return rows.first(std::min(listLimit, rows.size()));
}

QString LocalServersCard::serverName(const PortRow &row) { return row.container.value_or(row.ownerName); }

QString LocalServersCard::portText(quint16 port) { return u':' + QString::number(port); }

QString LocalServersCard::openServerAccessibleName(quint16 port)
{
    return QStringLiteral("Open localhost:%1 in browser").arg(port);
}

QList<LocalServersCard::Shown> LocalServersCard::shownOf(const QList<PortRow> &rows)
{
    QList<Shown> shown;
    shown.reserve(rows.size());
    for (const PortRow &row : rows)
        shown.append(Shown{row.port.port, serverName(row), row.health});
    return shown;
}

void LocalServersCard::refresh()
{
    const QList<Shown> next = shownOf(shownServers(store_.currentRows()));
    // built_ lets the first call through. With no servers the new list equals the initial empty
    // shown_, and the empty state's line would otherwise not be added.
    if (built_ && next == shown_)
        return;
    built_ = true;
    shown_ = next;
    clearBody();
    if (shown_.isEmpty()) {
        addLine(QStringLiteral("Nothing listening."));
        return;
    }
    for (const Shown &server : shown_) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new HealthDot(server.health));
        auto *port = new QLabel(portText(server.port));
        port->setFont(SystemStyle::body());
        port->setObjectName(QStringLiteral("port"));
        port->setFixedWidth(60);
        line->addWidget(port);
        auto *name = new ElidedLabel(server.name, SystemStyle::body());
        name->setObjectName(QStringLiteral("name"));
        line->addWidget(name, 1);
        const auto link = [](const QPalette &p) { return p.color(QPalette::Link); };
        // Made without a parent; adding it to the row's layout below gives it to the row.
        auto *open =
            Buttons::symbol(QStringLiteral("arrow.up.right.square"), QStringLiteral("Open in Browser"), nullptr, link);
        open->setObjectName(QStringLiteral("open"));
        open->setAccessibleName(openServerAccessibleName(server.port));
        // Copied for the click handler, which runs long after this loop and must not refer to an
        // element of shown_, replaced by a later refresh.
        const quint16 number = server.port;
        connect(open, &QToolButton::clicked, this, [this, number] { store_.open(number); });
        line->addWidget(open);
        body()->addWidget(row);
    }
}

QStringList LocalServersCard::lines() const { return lineTexts({QStringLiteral("port"), QStringLiteral("name")}); }

QList<QAbstractButton *> LocalServersCard::openButtons() const
{
    QList<QAbstractButton *> buttons;
    // Goes through the body in display order. An item without a child named "open" adds nothing,
    // so the list may be empty.
    for (int i = 0; i < body()->count(); ++i) {
        if (QWidget *row = body()->itemAt(i)->widget())
            if (auto *open = row->findChild<QAbstractButton *>(QStringLiteral("open")))
                buttons << open;
    }
    return buttons;
}
