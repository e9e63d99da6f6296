#include "Ferrowick/features/clean/ui/ReclaimableCard.h"

#include "Ferrowick/features/clean/CachesStore.h"
#include "Format/Format.h"

#include <QLabel>

ReclaimableCard::ReclaimableCard(CachesStore &caches, std::function<void()> show, QWidget *parent)
    : SectionCard(QStringLiteral("Reclaimable"), QStringLiteral("Show all dev caches"), std::move(show), parent),
      caches_(caches)
{
    line_ = addLine();
    connect(&caches_, &CachesStore::measurementsChanged, this, &ReclaimableCard::refresh);
    connect(&caches_, &CachesStore::measuringChanged, this, &ReclaimableCard::refresh);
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
    line_->setText(
        reclaimableText(!caches_.measuring().isEmpty(), !caches_.measurements().isEmpty(), caches_.totalMeasured()));
}

QString ReclaimableCard::line() const { return line_->text(); }
