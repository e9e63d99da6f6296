#pragma once

#include "Core/MemoryStats.h"
#include "Core/PressureLevel.h"
#include "Ferrowick/shell/TrayEntry.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>

class AppModel;
class WindowState;
class QMenu;
class QSystemTrayIcon;

// The status item's label: the memory in use, drawn as a small square icon a
// tray can show at 16–24 pixels, with the full text in its tool tip.
namespace MenuBarLabel {

// Memory in use as "%.1f GB" of 2^30 bytes: 8 589 934 592 bytes are "8.0 GB".
QString memoryFigure(quint64 usedBytes);
// The figure in as few characters as a square holds: gigabytes with one
// decimal below 10 ("2.7"), whole ones from 10 ("12", "128"), terabytes
// from 1 000 ("1T").
QString compactFigure(quint64 usedBytes);
// The icon: the compact figure in bold on a rounded square in the colour of
// the pressure (slate when normal, amber under warning, red when critical),
// readable on light and dark panels alike. `size` points square.
QPixmap render(const Core::MemoryStats &memory, qreal size, qreal devicePixelRatio);
// The fill behind the figure for each pressure level.
QColor fillColour(Core::PressureLevel pressure);

} // namespace MenuBarLabel

// The status item's menu, as a plain list of entries derived from the model.
namespace MenuBarView {

using Entry = TrayEntry;

// The memory line: "8.0 GB used · pressure warning".
QString memoryLine(const Core::MemoryStats &memory);

// The entries for the model's current state, top to bottom: the memory line,
// every feature's section in the order of their ranks, then the footer.
// Actions hold the values they act on as this call saw them.
QList<Entry> entries(AppModel &model, WindowState &window);
// Replaces the menu's items with the entries.
void fill(QMenu &menu, const QList<Entry> &entries);

} // namespace MenuBarView

// The application's status item in the desktop's tray: the label drawn into
// its icon and tool tip, which follow each snapshot, and the menu, made just
// before it opens and kept current while it is open. Without a tray the application still
// runs; launching it again brings its window back.
class MenuBarExtra : public QObject {
    Q_OBJECT
public:
    static constexpr qreal iconSize = 22;

    MenuBarExtra(AppModel &model, WindowState &window, QObject *parent = nullptr);
    ~MenuBarExtra() override;

    QSystemTrayIcon *trayIcon() const { return tray_; }
    QMenu *menu() const { return menu_; }
    // How many labels were drawn so far (tests).
    int labelsDrawn() const { return labelsDrawn_; }

private:
    void updateLabel();
    void rebuildMenu();

    AppModel &model_;
    WindowState &window_;
    QMenu *menu_ = nullptr;
    QSystemTrayIcon *tray_ = nullptr;
    // What the icon shows now: it is drawn again only when this changes.
    QString shownKey_;
    // The last few labels drawn: a figure that flips between two values
    // from pass to pass (memory used hovering at a tenth's edge) is drawn
    // once each, not on every pass.
    QHash<QString, QIcon> drawn_;
    static constexpr qsizetype drawnKept = 4;
    int labelsDrawn_ = 0;
};
