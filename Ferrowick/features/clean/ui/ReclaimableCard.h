#pragma once

#include "Ferrowick/ui/SectionCard.h"

#include <functional>

class CachesStore;
class QLabel;

// "Reclaimable" on the overview: what the developer caches take, once
// measured. "Show" opens the clean page.
class ReclaimableCard : public SectionCard {
    Q_OBJECT
public:
    // `show` opens the clean page.
    ReclaimableCard(CachesStore &caches, std::function<void()> show, QWidget *parent = nullptr);

    static QString reclaimableText(bool measuring, bool measured, quint64 totalMeasured);

    void refresh();
    QString line() const;

private:
    CachesStore &caches_;
    QLabel *line_ = nullptr;
};
