#include "Ferrowick/features/clean/ui/ReclaimableCard.h"

#include "Ferrowick/features/clean/CleanStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Format/Format.h"

#include <QLabel>

ReclaimableCard::ReclaimableCard(AppModel &model, std::function<void()> show, QWidget *parent)
    : SectionCard(QStringLiteral("Reclaimable"), QStringLiteral("Show all dev caches"), std::move(show), parent),
      model_(model)
{
    line_ = addLine();
    connect(&model_.get<CleanStore>(), &CleanStore::measurementsChanged, this, &ReclaimableCard::refresh);
    connect(&model_.get<CleanStore>(), &CleanStore::measuringChanged, this, &ReclaimableCard::refresh);
    refresh();
}

QString ReclaimableCard::reclaimableText(bool measuring, bool measured, quint64 totalMeasured)
{
    if (measuring)
        return QStringLiteral("Measuring dev caches…");
    if (measured)
        return byteString(totalMeasured) + QStringLiteral(" in dev caches");
    return QStringLiteral("Open Clean to measure caches.");
}

void ReclaimableCard::refresh()
{
    const CleanStore &clean = model_.get<CleanStore>();
    line_->setText(
        reclaimableText(!clean.measuring().isEmpty(), !clean.measurements().isEmpty(), clean.totalMeasured()));
}

QString ReclaimableCard::line() const { return line_->text(); }
