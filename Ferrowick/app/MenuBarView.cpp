/*
 * Draws the tray icon and builds the tray menu from the model's current snapshot. MenuBarLabel
 * turns used memory into a short figure and paints it on a square coloured by pressure, while
 * MenuBarView gathers entries as plain data and makes menu actions of them. MenuBarExtra owns the
 * menu and the tray icon and ties both to snapshotChanged. The icon changes only when its key
 * does; the menu is cleared and refilled as a whole.
 */
#include "Ferrowick/app/MenuBarView.h"

#include "Core/Text.h"
#include "Ferrowick/app/UpdateController.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/Snapshot.h"
#include "Ferrowick/shell/FeatureCatalog.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSystemTrayIcon>

#include <cmath>

namespace MenuBarLabel {

QString memoryFigure(quint64 usedBytes) { return gigabyteString(usedBytes); }

// Keeps the figure to three characters where it can, by trying coarser forms in turn: 9.5 GiB
// gives "9.5", 20.4 gives "20", and 1536, too long as "1536", is divided by 1024 and rounded to
// "2T".
QString compactFigure(quint64 usedBytes)
{
    const double gib = double(usedBytes) / 1073741824.0;
    // Judged by the printed figure, so 9.96 GB reads "10", not "10.0".
    const QString tenths = fixedString(gib, 1);
    if (tenths.size() <= 3)
        return tenths;
    const QString whole = fixedString(gib, 0);
    if (whole.size() <= 3)
        return whole;
    return fixedString(std::max(1.0, std::round(gib / 1024)), 0) + u'T';
}

// Only the normal level has a colour of its own here. The return after the switch serves a value
// outside the enum and gives an invalid colour.
QColor fillColour(Core::PressureLevel pressure)
{
    switch (pressure) {
    case Core::PressureLevel::normal: return Theme::rgb(44, 49, 72);
    case Core::PressureLevel::warning: return pressureColor(pressure);
    case Core::PressureLevel::critical: return pressureColor(pressure);
    }
    return {};
}

QPixmap render(const Core::MemoryStats &memory, qreal size, qreal devicePixelRatio)
{
    // Rounded up so the picture is not short of a pixel: size 22 at ratio 1.25 is 27.5, hence 28.
    // Once the ratio is set on the pixmap, all drawing below is in logical units.
    const int px = std::max(1, int(std::ceil(size * devicePixelRatio)));
    QPixmap pixmap(px, px);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QRectF square(0, 0, size, size);
    const QColor fill = fillColour(memory.pressure);
    p.fillPath(Theme::roundedRect(square, size * 0.24), fill);
    // A hairline keeps the square apart from a panel of nearly its colour.
    p.setPen(QPen(Theme::rgb(255, 255, 255, 0.28), 1));
    // A pen one unit wide reaches half a unit to each side of its path. Moving the path in by 0.5
    // keeps the line inside the square, and the smaller radius keeps it parallel to the edge.
    p.drawPath(Theme::roundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), size * 0.24 - 0.5));

    // The largest bold size whose figure fits inside a small margin.
    const QString figure = compactFigure(memory.used);
    const qreal room = size - 3;
    QFont font = Theme::font(std::round(size * 0.62), QFont::Bold);
    font.setStyleHint(QFont::SansSerif);
    // Starts at 0.62 of the size, 14 for a size of 22, and loses a pixel at a time. It stops at 6
    // even if the figure is still too wide.
    while (font.pixelSize() > 6 && QFontMetricsF(font).horizontalAdvance(figure) > room)
        font.setPixelSize(font.pixelSize() - 1);
    p.setFont(font);
    // Dark text for the warning fill, white for the others.
    p.setPen(memory.pressure == Core::PressureLevel::warning ? Theme::rgb(28, 28, 30) : QColor(Qt::white));
    p.drawText(square, Qt::AlignCenter, figure);
    return pixmap;
}

} // namespace MenuBarLabel

namespace MenuBarView {

namespace {

// Ends in a separator while the footer begins with one; where the two meet, QMenu by default shows
// them as one.
QList<Entry> memory(AppModel &model, WindowState &)
{
    return {Entry::text(memoryLine(model.snapshot().memory)), Entry::separator()};
}

QList<Entry> footer(AppModel &, WindowState &window)
{
    // The action may outlive the window state; the QPointer is null by then and the click does
    // nothing.
    QPointer<WindowState> w(&window);
    return {Entry::separator(),
            Entry::item(
                QStringLiteral("Open Ferrowick"),
                [w] {
                    if (w)
                        emit w->showMainWindowRequested();
                },
                QKeySequence(Qt::CTRL | Qt::Key_O)),
            Entry::item(QStringLiteral("Check for Updates…"), [] { updateController().checkForUpdates(); }),
            Entry::item(
                QStringLiteral("Quit Ferrowick"),
                [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); },
                QKeySequence(Qt::CTRL | Qt::Key_Q))};
}

} // namespace

// Serves the tooltip and the menu's memory row alike, so their wording stays the same.
QString memoryLine(const Core::MemoryStats &memory)
{
    return MenuBarLabel::memoryFigure(memory.used) + QStringLiteral(" used · pressure ") +
           Core::label(memory.pressure).toLower();
}

// Hands the catalogue the two sections made here along with their ranks, then joins the sections
// it returns in the order it gives them.
QList<Entry> entries(AppModel &model, WindowState &window)
{
    QList<Entry> out;
    for (const FeatureUi::TraySection &section :
         model.get<FeatureCatalog>().traySections({{TrayRank::memory, memory}, {TrayRank::footer, footer}}))
        out << section.entries(model, window);
    return out;
}

void fill(QMenu &menu, const QList<Entry> &entries)
{
    // Drops the old actions and their connections, so that refilling does not add rows twice.
    menu.clear();
    for (const Entry &e : entries) {
        switch (e.kind) {
        case Entry::Kind::separator: menu.addSeparator(); break;
        case Entry::Kind::text:
        case Entry::Kind::header: {
            // Shown, never chosen; headers in the style's section type.
            QAction *a = menu.addAction(e.icon, Core::Text::literalMnemonic(e.title));
            a->setEnabled(false);
            if (e.kind == Entry::Kind::header) {
                QFont f = a->font();
                f.setBold(true);
                a->setFont(f);
            }
            break;
        }
        case Entry::Kind::action: {
            // Titles carry names ("Quit R&D Tool"): an "&" is shown, not a mnemonic.
            QAction *a = menu.addAction(e.icon, Core::Text::literalMnemonic(e.title));
            a->setEnabled(e.enabled);
            a->setShortcut(e.shortcut);
            // Copied into the lambda because the list rebuildMenu passes is a temporary, gone
            // before any click.
            const auto run = e.action;
            QObject::connect(a, &QAction::triggered, &menu, [run] {
                if (run)
                    run();
            });
            break;
        }
        }
    }
}

} // namespace MenuBarView

MenuBarExtra::MenuBarExtra(AppModel &model, WindowState &window, QObject *parent)
    : QObject(parent), model_(model), window_(window)
{
    menu_ = new QMenu;
    tray_ = new QSystemTrayIcon(this);
    tray_->setContextMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &MenuBarExtra::rebuildMenu);
    // The menu's rows are made when it is about to open, and follow the
    // snapshots only while it is open: a closed menu costs nothing per pass.
    connect(&model_, &AppModel::snapshotChanged, this, [this] {
        updateLabel();
        if (menu_->isVisible())
            rebuildMenu();
    });
    // Called directly once so that the tray has an icon and a tip before it is shown, without
    // waiting for a snapshot.
    updateLabel();
    // Shown even when no tray is there yet: it appears when one starts.
    tray_->show();
}

// setContextMenu does not take ownership and the menu was made without a parent, so it is deleted
// here; tray_ goes with its parent.
MenuBarExtra::~MenuBarExtra() { delete menu_; }

void MenuBarExtra::updateLabel()
{
    const Core::MemoryStats &memory = model_.snapshot().memory;
    const QString tip = MenuBarView::memoryLine(memory);
    // The tip is compared on its own, ahead of the key, so it stays current even when the icon
    // does not change.
    if (tip != tray_->toolTip())
        tray_->setToolTip(tip);
    const qreal dpr = qApp->devicePixelRatio();
    // Holds what the picture depends on: figure, pressure and pixel ratio. At equal pressure and
    // ratio, 9.96 and 10.2 GiB both read "10" and share one icon.
    const QString key = MenuBarLabel::compactFigure(memory.used) + u'|' + QString::number(int(memory.pressure)) + u'|' +
                        plainNumberString(dpr);
    if (key == shownKey_)
        return;
    shownKey_ = key;
    auto icon = drawn_.constFind(key);
    if (icon == drawn_.cend()) {
        // The cache is emptied as a whole when full, which bounds its size; icons needed again are
        // simply redrawn. The insert below then supplies a valid iterator in place of the one
        // clear has ended.
        if (drawn_.size() >= drawnKept)
            drawn_.clear();
        icon = drawn_.insert(key, QIcon(MenuBarLabel::render(memory, iconSize, dpr)));
        ++labelsDrawn_;
    }
    tray_->setIcon(*icon);
}

// Reads the model anew each time, so an open menu shows the snapshot that was just announced.
void MenuBarExtra::rebuildMenu() { MenuBarView::fill(*menu_, MenuBarView::entries(model_, window_)); }
