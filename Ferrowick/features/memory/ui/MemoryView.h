#pragma once

#include "Core/AppGroup.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <QWidget>

class AppModel;

// The page of the memory section.
// It is handed the model it shows.
class MemoryView : public QWidget {
    Q_OBJECT
public:
    explicit MemoryView(AppModel &model, QWidget *parent = nullptr);

    enum class Filter { all, high, medium, low, orphans };

    Filter filter = Filter::all;
    QString search;
    // The app group awaiting a force-quit confirmation.
    std::optional<Core::AppGroup> confirmForce;
    // A row order held fixed, as group keys.
    std::optional<QStringList> frozenOrder;

private:
    AppModel &model_;
};
