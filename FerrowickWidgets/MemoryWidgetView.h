#pragma once

#include "FerrowickWidgets/Entry.h"
#include "Platform/desktop/WidgetKit.h"

#include <QWidget>

// The memory widget: used memory as a ring in the pressure colour; the small
// family adds used of total, the medium one the heaviest apps and free disk.
class MemoryWidgetView : public QWidget {
    Q_OBJECT
public:
    using Family = Platform::WidgetKit::WidgetFamily;

    MemoryWidgetView(Family family, const Entry &entry, QWidget *parent = nullptr);

    Family family() const { return family_; }
    const Entry &entry() const { return entry_; }

    static constexpr qsizetype maxApps = 3;

    QSize sizeHint() const override { return Platform::WidgetKit::displaySize(family_); }

private:
    void buildSmall(const Core::WidgetSnapshot &snapshot);
    void buildMedium(const Core::WidgetSnapshot &snapshot);

    Family family_;
    Entry entry_;
};
