#include "Ferrowick/features/memory/ui/HeaviestAppsCard.h"

#include "Core/SessionParts.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/model/DesktopSession.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/Snapshot.h"
#include "Ferrowick/ui/AppIcon.h"
#include "Ferrowick/ui/CoalescedCall.h"
#include "Ferrowick/ui/ElidedLabel.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

HeaviestAppsCard::HeaviestAppsCard(PassFeed &passes, Workspace &workspace, std::function<void()> showAll,
                                   QWidget *parent)
    : SectionCard(QStringLiteral("Heaviest apps"), QStringLiteral("Show all memory"), std::move(showAll), parent),
      passes_(passes), workspace_(workspace)
{
    redraw_ = new CoalescedCall([this] { refresh(); }, this);
    connect(&passes_, &PassFeed::snapshotChanged, redraw_, &CoalescedCall::request);
    refresh();
}

QList<Core::AppGroup> HeaviestAppsCard::heaviest(const QList<Core::AppGroup> &groups)
{
    return groups.first(std::min(listLimit, groups.size()));
}

void HeaviestAppsCard::refresh()
{
    QList<Row> next;
    const QSet<qint32> session = workspace_.session().parts();
    for (const auto &g : heaviest(passes_.snapshot().groups))
        next.append(Row{g.bundlePath.value_or(g.key), g.isApp, g.shownName(), byteString(g.footprint), g.weight(),
                        Core::SessionParts::touches(g, session)});
    // Footprints move by a few kilobytes from pass to pass: rows are made
    // again only when what they show changes, and keep the pointer meanwhile.
    if (built_ && next == shown_)
        return;
    built_ = true;
    shown_ = next;
    clearBody();
    for (const Row &r : std::as_const(shown_)) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *icon = new AppIcon(r.iconKey, r.isApp);
        icon->setFixedSize(20, 20);
        line->addWidget(icon);
        auto *name = new ElidedLabel(r.name, SystemStyle::body());
        name->setObjectName(QStringLiteral("name"));
        line->addWidget(name, 1);
        if (r.sessionPart) {
            auto *mark = new QLabel;
            mark->setObjectName(QStringLiteral("session"));
            SystemStyle::setSymbol(mark, QStringLiteral("lock.shield"), 13,
                                   [](const QPalette &p) { return Theme::secondary(p); });
            mark->setToolTip(DesktopSession::mark());
            mark->setAccessibleName(DesktopSession::mark());
            line->addWidget(mark);
        }
        auto *figure = new QLabel(r.figure);
        figure->setFont(SystemStyle::body());
        figure->setObjectName(QStringLiteral("figure"));
        SystemStyle::setTextTone(figure, [weight = r.weight](const QPalette &p) { return weightColor(weight, p); });
        line->addWidget(figure);
        body()->addWidget(row);
    }
}

QStringList HeaviestAppsCard::lines() const { return lineTexts({QStringLiteral("name"), QStringLiteral("figure")}); }
