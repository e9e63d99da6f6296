#include "Ferrowick/features/memory/ui/HeaviestAppsCard.h"

#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/ui/AppIcon.h"
#include "Ferrowick/ui/CoalescedCall.h"
#include "Ferrowick/ui/ElidedLabel.h"
#include "Ferrowick/ui/Format.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

HeaviestAppsCard::HeaviestAppsCard(AppModel &model, QWidget *parent)
    : SectionCard(QStringLiteral("Heaviest apps"), [&model] { model.setSelection(Section::memory); }, parent),
      model_(model)
{
    redraw_ = new CoalescedCall([this] { refresh(); }, this);
    connect(&model_, &AppModel::snapshotChanged, redraw_, &CoalescedCall::request);
    refresh();
}

QList<Core::AppGroup> HeaviestAppsCard::heaviest(const QList<Core::AppGroup> &groups)
{
    return groups.first(std::min(listLimit, groups.size()));
}

void HeaviestAppsCard::refresh()
{
    const QList<Core::AppGroup> next = heaviest(model_.snapshot().groups);
    if (built_ && next == shown_)
        return; // nothing changed: keep the rows the pointer may be on
    built_ = true;
    shown_ = next;
    clearBody();
    for (const auto &g : shown_) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *icon = new AppIcon(g.bundlePath.value_or(g.key), g.isApp);
        icon->setFixedSize(20, 20);
        line->addWidget(icon);
        auto *name = new ElidedLabel(g.name, SystemStyle::body());
        name->setObjectName(QStringLiteral("name"));
        line->addWidget(name, 1);
        auto *figure = new QLabel(byteString(g.footprint));
        figure->setFont(SystemStyle::body());
        figure->setObjectName(QStringLiteral("figure"));
        SystemStyle::setTextTone(figure, [weight = g.weight()](const QPalette &p) { return weightColor(weight, p); });
        line->addWidget(figure);
        body()->addWidget(row);
    }
}

QStringList HeaviestAppsCard::lines() const
{
    return lineTexts({QStringLiteral("name"), QStringLiteral("figure")});
}
