#pragma once

#include "Ferrowick/ui/SectionCard.h"

#include <functional>

class AppModel;
class QLabel;

// "Reclaimable" on the overview: what the developer caches take, once
// measured. "Show" calls `show`, which opens the clean page.
class ReclaimableCard : public SectionCard {
    Q_OBJECT
public:
    ReclaimableCard(AppModel &model, std::function<void()> show, QWidget *parent = nullptr);

    static QString reclaimableText(bool measuring, bool measured, quint64 totalMeasured);

    void refresh();
    QString line() const;

private:
    AppModel &model_;
    QLabel *line_ = nullptr;
};
