#include "Ferrowick/features/memory/ui/HeaviestAppsCard.h"

#include "Core/SessionParts.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/model/DesktopSession.h"
#include "Ferrowick/ui/AppIcon.h"
#include "Ferrowick/ui/CoalescedCall.h"
#include "Ferrowick/ui/ElidedLabel.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

HeaviestAppsCard::HeaviestAppsCard(Workspace &workspace, std::function<void()> showAll, QWidget *parent)
    : SectionCard(QStringLiteral("Heaviest apps"), QStringLiteral("Show all memory"), std::move(showAll), parent),
      workspace_(workspace)
{
    redraw_ = new CoalescedCall([this] { refresh(); }, this);
}

void HeaviestAppsCard::setGroups(const QList<Core::AppGroup> &groups)
{
    groups_ = groups;
    if (built_)
        redraw_->request();
    else
        refresh();
}

namespace {

// The weight a figure is coloured for, kept on its label.
constexpr const char *weightProperty = "weight";

Core::AppGroup::Weight weightOf(const QWidget *figure)
{
    return Core::AppGroup::Weight(figure->property(weightProperty).toInt());
}

} // namespace

QList<Core::AppGroup> HeaviestAppsCard::heaviest(const QList<Core::AppGroup> &groups)
{
    return groups.first(std::min(listLimit, groups.size()));
}

void HeaviestAppsCard::refresh()
{
    QList<Row> next;
    const QSet<qint32> session = workspace_.session().parts();
    for (const auto &g : heaviest(groups_))
        next.append(Row{g.bundlePath.value_or(g.key), g.isApp, g.shownName(), byteString(g.footprint), g.weight(),
                        Core::SessionParts::touches(g, session)});
    // Footprints move by a few kilobytes from pass to pass: rows change only
    // when what they show changes, and keep the pointer meanwhile. A row
    // shows its new app, name, figure, colour or lock in place. Rows are
    // made again only when their number changes: a row made anew is laid
    // out as missing until it is shown on a later turn, so the card would
    // shrink and grow back and the cards below it move and repaint.
    if (built_ && next == shown_)
        return;
    if (!built_ || next.size() != shown_.size()) {
        built_ = true;
        clearBody();
        for (const Row &r : std::as_const(next))
            body()->addWidget(makeRow(r));
    } else {
        for (qsizetype i = 0; i < next.size(); ++i) {
            const Row &was = shown_[i], &now = next[i];
            if (was != now)
                showIn(body()->itemAt(int(i))->widget(), now);
        }
    }
    shown_ = next;
}

// The lock on a group of the desktop session's own processes.
QLabel *HeaviestAppsCard::makeMark()
{
    auto *mark = new QLabel;
    mark->setObjectName(QStringLiteral("session"));
    SystemStyle::setSymbol(mark, QStringLiteral("lock.shield"), 13,
                           [](const QPalette &p) { return Theme::secondary(p); });
    mark->setToolTip(DesktopSession::mark());
    mark->setAccessibleName(DesktopSession::mark());
    return mark;
}

QWidget *HeaviestAppsCard::makeRow(const Row &r)
{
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
    // Every row has its lock, hidden but where it stands for a session's
    // group, so that a row can show another group without a widget made.
    QLabel *mark = makeMark();
    line->addWidget(mark);
    mark->setVisible(r.sessionPart);
    auto *figure = new QLabel(r.figure);
    figure->setFont(SystemStyle::body());
    figure->setObjectName(QStringLiteral("figure"));
    figure->setProperty(weightProperty, int(r.weight));
    SystemStyle::setTextTone(figure, [figure](const QPalette &p) { return weightColor(weightOf(figure), p); });
    line->addWidget(figure);
    return row;
}

// Shows `r` on a row made for another: no widget is made, so nothing is
// laid out as missing or shown a turn later. A hidden lock takes no room
// in the line.
void HeaviestAppsCard::showIn(QWidget *row, const Row &r)
{
    row->findChild<QLabel *>(QStringLiteral("session"))->setVisible(r.sessionPart);
    row->findChild<AppIcon *>()->setApp(r.iconKey, r.isApp);
    row->findChild<QLabel *>(QStringLiteral("name"))->setText(r.name);
    auto *figure = row->findChild<QLabel *>(QStringLiteral("figure"));
    figure->setText(r.figure);
    if (weightOf(figure) != r.weight) {
        figure->setProperty(weightProperty, int(r.weight));
        SystemStyle::followPaletteAgain(figure); // its tone reads the weight
    }
}

QStringList HeaviestAppsCard::lines() const { return lineTexts({QStringLiteral("name"), QStringLiteral("figure")}); }
