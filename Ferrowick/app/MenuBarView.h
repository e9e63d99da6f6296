#pragma once

#include "Core/MemoryStats.h"
#include "Core/PortHealth.h"
#include "Core/PressureLevel.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <functional>

class AppModel;
class QMenu;
class QSystemTrayIcon;

// The status item's label: a symbol and the memory in use.
namespace MenuBarLabel {

// Memory in use as "%.1f GB" of 2^30 bytes: 8 589 934 592 bytes are "8.0 GB".
QString memoryFigure(quint64 usedBytes);
// The warning triangle under warning or critical pressure, else the chip.
QString symbolName(Core::PressureLevel pressure);
// The symbol and the figure side by side, 3 points apart, `height` points
// tall, in `color`.
QPixmap render(const Core::MemoryStats &memory, const QColor &color, qreal height, qreal devicePixelRatio);

} // namespace MenuBarLabel

// The status item's menu, as a plain list of entries derived from the model.
namespace MenuBarView {

struct Entry {
    enum class Kind { text, separator, header, action };
    Kind kind = Kind::action;
    QString title;
    bool enabled = false;
    QKeySequence shortcut;
    std::function<void()> action;
};

// The memory line: "8.0 GB used · pressure warning".
QString memoryLine(const Core::MemoryStats &memory);
// The coloured circle that stands for a server's health.
QString healthMark(const Core::PortHealth &health);

// The entries for the model's current state, top to bottom. Actions hold the
// values they act on as this call saw them.
QList<Entry> entries(AppModel &model);
// Replaces the menu's items with the entries.
void fill(QMenu &menu, const QList<Entry> &entries);

} // namespace MenuBarView

// The application's status item in the desktop's tray: the label drawn into
// its icon and tool tip, and the menu, both rebuilt from each snapshot (the
// menu also just before it opens). Without a tray the application still
// runs; launching it again brings its window back.
class MenuBarExtra : public QObject {
    Q_OBJECT
public:
    explicit MenuBarExtra(AppModel &model, QObject *parent = nullptr);
    ~MenuBarExtra() override;

    QSystemTrayIcon *trayIcon() const { return tray_; }
    QMenu *menu() const { return menu_; }

private:
    void updateLabel();
    void rebuildMenu();

    AppModel &model_;
    QMenu *menu_ = nullptr;
    QSystemTrayIcon *tray_ = nullptr;
};
