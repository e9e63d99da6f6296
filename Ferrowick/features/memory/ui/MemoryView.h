#pragma once

#include "Core/AppGroup.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <QWidget>

// The page of the memory section.
// It reaches the model through AppModel::shared().
class MemoryView : public QWidget {
    Q_OBJECT
public:
    explicit MemoryView(QWidget *parent = nullptr);

    enum class Filter { all, high, medium, low, orphans };

    Filter filter = Filter::all;
    QString search;
    // The app group awaiting a force-quit confirmation.
    std::optional<Core::AppGroup> confirmForce;
    // A row order held fixed, as group keys.
    std::optional<QStringList> frozenOrder;
};
