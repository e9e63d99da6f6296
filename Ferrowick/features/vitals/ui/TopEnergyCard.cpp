/*
 * Lists the groups with the highest energy figures in a card. setGroups passes its input through
 * rows and, if the outcome differs from what is shown, discards the old lines and builds new ones,
 * with each gauge measured against scale. When no group qualifies, a single line of text takes
 * their place, worded by whether the platform measures energy per process.
 */
#include "Ferrowick/features/vitals/ui/TopEnergyCard.h"

#include "Ferrowick/features/vitals/ui/EnergyGauge.h"
#include "Ferrowick/features/vitals/ui/VitalsWidgets.h"
#include "Ferrowick/ui/AppIcon.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"
#include "Platform/proc/EnergyCounters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

TopEnergyCard::TopEnergyCard(qsizetype limit, QWidget *parent) : GlassCard(16, parent), limit_(limit)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Top energy"));
    title->setFont(SystemStyle::headline());
    column->addWidget(title);
    list_ = new QVBoxLayout;
    list_->setSpacing(8);
    column->addLayout(list_);
    // Gives the new card its empty text. list_ must exist by now, since setGroups fills it.
    setGroups({});
}

QList<Core::AppGroup> TopEnergyCard::rows(const QList<Core::AppGroup> &groups, qsizetype limit)
{
    QList<Core::AppGroup> kept;
    for (const auto &g : groups) {
        // The comparison is also false for NaN, which would otherwise upset the ordering that the
        // sort needs.
        if (g.energyPerSecond > 0)
            kept << g;
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Core::AppGroup &a, const Core::AppGroup &b) {
        return a.energyPerSecond > b.energyPerSecond;
    });
    // A negative limit counts as 0 and gives no rows.
    if (kept.size() > std::max<qsizetype>(0, limit))
        kept.resize(std::max<qsizetype>(0, limit));
    return kept;
}

double TopEnergyCard::scale(const QList<Core::AppGroup> &rows)
{
    // Relies on the order rows produces, where the first entry is the largest. Top figures of 8
    // and 2 give gauges of 1 and 0.25; a lone 0.2 is measured against 1, so it does not fill its
    // gauge.
    return rows.isEmpty() ? 1.0 : std::max(1.0, rows.first().energyPerSecond);
}

QString TopEnergyCard::emptyText(bool energyMeasured)
{
    return energyMeasured ? QStringLiteral("Nothing is using much power.")
                          : QStringLiteral("Energy use is not measured on Linux.");
}

QString TopEnergyCard::cpuText(double cpuPercent) { return cpuPercentString(cpuPercent, 0) + QStringLiteral(" CPU"); }

void TopEnergyCard::setGroups(const QList<Core::AppGroup> &groups)
{
    const QList<Core::AppGroup> next = rows(groups, limit_);
    // An empty result equals the initial shown_, so without built_ the constructor's call would
    // return here and the card would have no text.
    if (built_ && next == shown_)
        return;
    built_ = true;
    shown_ = next;
    // Clears whatever the last call left, rows or the empty text. The widget needs its own delete,
    // as the layout item does not own it.
    while (QLayoutItem *item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (shown_.isEmpty()) {
        auto *none = new QLabel(emptyText(Platform::perProcessEnergyMeasured));
        none->setFont(SystemStyle::callout());
        SystemStyle::setSecondaryText(none);
        list_->addWidget(none);
        return;
    }
    const double top = scale(shown_);
    for (const auto &g : shown_) {
        auto *row = new QWidget;
        row->setToolTip(QStringLiteral("Energy impact relative to the top app"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto *icon = new AppIcon(g.bundlePath.value_or(g.key), g.isApp);
        icon->setFixedSize(20, 20);
        line->addWidget(icon);
        auto *name = new ElidedLabel(g.shownName());
        name->setFont(SystemStyle::callout());
        line->addWidget(name, 1);
        // The scale is no smaller than the top figure, so the share stays within 0 and 1.
        line->addWidget(new EnergyGauge(g.energyPerSecond / top));
        auto *cpu = new QLabel(cpuText(g.cpuPercent));
        cpu->setFont(SystemStyle::callout());
        cpu->setFixedWidth(70);
        cpu->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        SystemStyle::setSecondaryText(cpu);
        line->addWidget(cpu);
        list_->addWidget(row);
    }
}
