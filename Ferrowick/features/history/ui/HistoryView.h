#pragma once

#include "Core/Date.h"

#include <optional>
#include <QWidget>

// The page of the history section.
// It reaches the model through AppModel::shared().
class HistoryView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryView(QWidget *parent = nullptr);

    // The span shown, in hours.
    qint64 hours = 24;
    // The moment under the pointer in the chart.
    std::optional<Core::Date> hoverDate;
};
