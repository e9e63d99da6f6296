#pragma once

#include "Ferrowick/ui/SectionCard.h"

class AppModel;
class QLabel;

// "Reclaimable" on the overview: what the developer caches take, once
// measured. "Show" opens the clean page.
class ReclaimableCard : public SectionCard {
    Q_OBJECT
public:
    explicit ReclaimableCard(AppModel &model, QWidget *parent = nullptr);

    static QString reclaimableText(bool measuring, bool measured, quint64 totalMeasured);

    void refresh();
    QString line() const;

private:
    AppModel &model_;
    QLabel *line_ = nullptr;
};
