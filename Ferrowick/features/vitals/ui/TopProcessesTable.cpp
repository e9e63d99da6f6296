/*
 * Lists the groups with the highest CPU shares in a card. setGroups cuts its input down with rows
 * and rebuilds the lines only if the result differs from what is shown. The gauge helpers work on
 * that shortened list, so a group that did not make the table has no influence on the gauges. One
 * measure, energy or CPU, is chosen for the whole table, which keeps its gauges comparable with
 * each other.
 */
#include "Ferrowick/features/vitals/ui/TopProcessesTable.h"

#include "Ferrowick/features/vitals/ui/EnergyGauge.h"
#include "Ferrowick/features/vitals/ui/VitalsWidgets.h"
#include "Ferrowick/ui/AppIcon.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Format/Format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

TopProcessesTable::TopProcessesTable(QWidget *parent) : GlassCard(16, parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Top apps by CPU"));
    title->setFont(SystemStyle::headline());
    column->addWidget(title);
    list_ = new QVBoxLayout;
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(8);
    column->addLayout(list_);
    // Marks the table as built with no rows; unlike a filled table it then shows just its title.
    setGroups({});
}

QList<Core::AppGroup> TopProcessesTable::rows(const QList<Core::AppGroup> &groups)
{
    // Idle groups are not filtered out, so with few groups the table also lists those at 0%.
    QList<Core::AppGroup> kept = groups;
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Core::AppGroup &a, const Core::AppGroup &b) { return a.cpuPercent > b.cpuPercent; });
    // Cutting has to follow the sort, or the first ten of the input would be kept instead of the
    // busiest ten.
    if (kept.size() > maxRows)
        kept.resize(maxRows);
    return kept;
}

double TopProcessesTable::energyScale(const QList<Core::AppGroup> &rows)
{
    // The rows are ordered by CPU, so the largest energy figure can be in any of them and the
    // whole list is searched.
    double top = 1.0;
    for (const auto &g : rows)
        top = std::max(top, g.energyPerSecond);
    return top;
}

bool TopProcessesTable::gaugesShowEnergy(const QList<Core::AppGroup> &rows)
{
    // One row above 0 is enough to switch the table to energy. Rows without an energy figure then
    // get an empty gauge, however busy their CPU.
    return std::any_of(rows.cbegin(), rows.cend(), [](const Core::AppGroup &g) { return g.energyPerSecond > 0; });
}

QList<double> TopProcessesTable::gaugeShares(const QList<Core::AppGroup> &rows)
{
    const bool energy = gaugesShowEnergy(rows);
    // Like energy, shares under one percent are not magnified.
    double scale = energy ? energyScale(rows) : 1.0;
    // Without energy, CPU figures of 40, 10 and 0.5 are divided by 40 and give 1, 0.25 and 0.0125.
    // If 0.5 is the highest, the scale stays 1 and its gauge is half full.
    if (!energy)
        for (const auto &g : rows)
            scale = std::max(scale, g.cpuPercent);
    QList<double> out;
    out.reserve(rows.size());
    for (const auto &g : rows)
        out << (energy ? g.energyPerSecond : g.cpuPercent) / scale;
    return out;
}

QString TopProcessesTable::cpuText(double cpuPercent) { return cpuPercentString(cpuPercent, 1); }

void TopProcessesTable::setGroups(const QList<Core::AppGroup> &groups)
{
    const QList<Core::AppGroup> next = rows(groups);
    // Equal rows keep their widgets; built_ lets the very first call through, when both lists are
    // empty.
    if (built_ && next == shown_)
        return;
    built_ = true;
    shown_ = next;
    // Taking an item out of the layout leaves its widget alive, so the row is deleted explicitly,
    // and its labels and gauge go with it as children.
    while (QLayoutItem *item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Computed from shown_ in its order, so that shares[i] belongs to shown_[i] in the loop below.
    const QList<double> shares = gaugeShares(shown_);
    // Asks the same question of the same rows as gaugeShares does, so the tooltip names the
    // measure that the gauges show.
    const QString gaugeHelp =
        gaugesShowEnergy(shown_) ? QStringLiteral("Relative energy impact") : QStringLiteral("Relative CPU use");
    for (qsizetype i = 0; i < shown_.size(); ++i) {
        const Core::AppGroup &g = shown_[i];
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto *icon = new AppIcon(g.bundlePath.value_or(g.key), g.isApp);
        icon->setFixedSize(20, 20);
        line->addWidget(icon);
        auto *name = new ElidedLabel(g.shownName());
        name->setFont(SystemStyle::callout());
        line->addWidget(name, 1);
        auto *cpu = new QLabel(cpuText(g.cpuPercent));
        cpu->setFont(SystemStyle::callout());
        // Fixed widths here and for the footprint keep the figures and gauges aligned across rows,
        // while the name absorbs the rest.
        cpu->setFixedWidth(64);
        cpu->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(cpu);
        auto *gauge = new EnergyGauge(shares[i]);
        gauge->setToolTip(gaugeHelp);
        line->addWidget(gauge);
        auto *footprint = new QLabel(byteString(g.footprint));
        footprint->setFont(SystemStyle::callout());
        footprint->setFixedWidth(80);
        footprint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        SystemStyle::setSecondaryText(footprint);
        line->addWidget(footprint);
        list_->addWidget(row);
    }
}
