#pragma once

#include "Core/Date.h"

#include <optional>
#include <QWidget>

class AppModel;

// The page of the history section.
// It is handed the model it shows.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryView(AppModel &model, QWidget *parent = nullptr);

    // The span shown, in hours.
    qint64 hours = 24;
    // The moment under the pointer in the chart.
    std::optional<Core::Date> hoverDate;

private:
    AppModel &model_;
};
