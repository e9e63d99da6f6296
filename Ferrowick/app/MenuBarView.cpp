#include "Ferrowick/app/MenuBarView.h"

#include "Core/ByteCount.h"
#include "Ferrowick/app/AppDelegate.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/app/FerrowickApp.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/shell/MainWindowController.h"
#include "Ferrowick/services/ProcessControl.h"
#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/ui/Theme.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include <cmath>

namespace MenuBarLabel {

QString memoryFigure(quint64 usedBytes)
{
    return QString::asprintf("%.1f GB", double(usedBytes) / 1073741824.0);
}

QString symbolName(Core::PressureLevel pressure)
{
    return pressure == Core::PressureLevel::normal ? QStringLiteral("memorychip")
                                                   : QStringLiteral("exclamationmark.triangle.fill");
}

QPixmap render(const Core::MemoryStats &memory, const QColor &color, qreal height, qreal devicePixelRatio)
{
    const QString figure = memoryFigure(memory.used);
    const qreal symbolSize = std::round(height * 0.72), gap = 3;
    QFont font = Theme::font(std::round(height * 0.6), QFont::Medium);
    font.setStyleHint(QFont::SansSerif);
    const QFontMetricsF metrics(font);
    // The widest digit sets every digit's cell, so the figure keeps its width
    // as it changes.
    qreal digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, metrics.horizontalAdvance(QChar(c)));
    qreal textWidth = 0;
    for (QChar c : figure)
        textWidth += c.isDigit() ? digit : metrics.horizontalAdvance(c);
    const qreal width = std::ceil(symbolSize + gap + textWidth + 1);

    QPixmap pixmap(QSize(int(std::ceil(width * devicePixelRatio)), int(std::ceil(height * devicePixelRatio))));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QPixmap symbol = Theme::symbol(symbolName(memory.pressure), color, symbolSize, devicePixelRatio);
    if (!symbol.isNull())
        p.drawPixmap(QRectF(0, (height - symbolSize) / 2, symbolSize, symbolSize), symbol, QRectF(symbol.rect()));
    p.setFont(font);
    p.setPen(color);
    qreal x = symbolSize + gap;
    for (QChar c : figure) {
        const qreal cell = c.isDigit() ? digit : metrics.horizontalAdvance(c);
        p.drawText(QRectF(x, 0, cell, height), Qt::AlignCenter, QString(c));
        x += cell;
    }
    return pixmap;
}

} // namespace MenuBarLabel

namespace MenuBarView {

namespace {

constexpr qsizetype kHeaviest = 3;
constexpr qsizetype kServers = 8;

using Entry = MenuBarView::Entry;

Entry text(const QString &title) { return Entry{Entry::Kind::text, title, false, {}, {}}; }
Entry separator() { return Entry{Entry::Kind::separator, {}, false, {}, {}}; }
Entry header(const QString &title) { return Entry{Entry::Kind::header, title, false, {}, {}}; }
Entry action(const QString &title, std::function<void()> run, QKeySequence shortcut = {})
{
    return Entry{Entry::Kind::action, title, true, shortcut, std::move(run)};
}

// Each section appends its entries; a store that arrives later adds one.
using Section = void (*)(AppModel &, QList<Entry> &);

void memory(AppModel &model, QList<Entry> &out)
{
    out << text(memoryLine(model.snapshot().memory)) << separator();
}

void heaviest(AppModel &model, QList<Entry> &out)
{
    out << header(QStringLiteral("Heaviest"));
    const auto &groups = model.snapshot().groups;
    for (qsizetype i = 0; i < groups.size() && i < kHeaviest; ++i) {
        const Core::AppGroup g = groups[i];
        // Quitting checks the leader's start time, so a pid taken over since
        // this snapshot is left alone.
        out << action(QStringLiteral("Quit ") + g.name + QStringLiteral(" (") + Core::ByteCount::memory(g.footprint) +
                          u')',
                      [g] { ProcessControl::quit(g, false); });
    }
}

void localhost(AppModel &model, QList<Entry> &out)
{
    QPointer<AppModel> m(&model);
    const auto rows =
        model.localhost().rows(model.snapshot(), model.projects().pidTrees(), model.docker().hostPortMap());
    if (rows.isEmpty())
        return;
    out << separator() << header(QStringLiteral("Localhost"));
    for (qsizetype i = 0; i < rows.size() && i < kServers; ++i) {
        const PortRow &row = rows[i];
        const quint16 port = row.port.port;
        out << action(healthMark(row.health) + QStringLiteral(" :") + QString::number(port) + QStringLiteral("  ") +
                          row.container.value_or(row.ownerName),
                      [m, port] {
                          if (m)
                              m->localhost().open(port);
                      });
    }
}

// Running projects join here, between the servers and the orphans, once the
// projects store lists its projects.

void orphans(AppModel &model, QList<Entry> &out)
{
    const auto &list = model.snapshot().orphans;
    if (list.isEmpty())
        return;
    // Each process with the start time this snapshot saw: a pid that was
    // taken over since is not signalled.
    QList<ProcessControl::Target> targets;
    for (const Core::Orphan &o : list)
        targets << ProcessControl::Target{o.process.pid, o.process.startTime};
    const QString title = QStringLiteral("Quit %1 orphan process").arg(list.size()) +
                          (list.size() == 1 ? QString() : QStringLiteral("es"));
    out << separator() << action(title, [targets] { ProcessControl::killTree(targets, false); });
}

void footer(AppModel &, QList<Entry> &out)
{
    out << separator();
    out << action(
        QStringLiteral("Open Ferrowick"),
        [] {
            AppDelegate::activateApplication();
            MainWindowController::shared().show();
        },
        QKeySequence(Qt::CTRL | Qt::Key_O));
    out << action(QStringLiteral("Check for Updates…"), [] { updateController().checkForUpdates(); });
    out << action(
        QStringLiteral("Quit Ferrowick"),
        [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); },
        QKeySequence(Qt::CTRL | Qt::Key_Q));
}

const Section kSections[] = {memory, heaviest, localhost, orphans, footer};

} // namespace

QString memoryLine(const Core::MemoryStats &memory)
{
    return MenuBarLabel::memoryFigure(memory.used) + QStringLiteral(" used · pressure ") +
           Core::label(memory.pressure).toLower();
}

QString healthMark(const Core::PortHealth &health)
{
    struct Visitor {
        QString operator()(const Core::PortHealth::Healthy &) const { return QStringLiteral("\U0001F7E2"); }
        QString operator()(const Core::PortHealth::Unhealthy &) const { return QStringLiteral("\U0001F534"); }
        QString operator()(const Core::PortHealth::Service &) const { return QStringLiteral("\U0001F535"); }
        QString operator()(const Core::PortHealth::Unknown &) const { return QStringLiteral("\u26AA\uFE0F"); }
    };
    return std::visit(Visitor{}, health.value);
}

QList<Entry> entries(AppModel &model)
{
    QList<Entry> out;
    for (Section s : kSections)
        s(model, out);
    return out;
}

void fill(QMenu &menu, const QList<Entry> &entries)
{
    menu.clear();
    for (const Entry &e : entries) {
        switch (e.kind) {
        case Entry::Kind::separator:
            menu.addSeparator();
            break;
        case Entry::Kind::text:
        case Entry::Kind::header: {
            // Shown, never chosen; headers in the style's section type.
            QAction *a = menu.addAction(e.title);
            a->setEnabled(false);
            if (e.kind == Entry::Kind::header) {
                QFont f = a->font();
                f.setBold(true);
                a->setFont(f);
            }
            break;
        }
        case Entry::Kind::action: {
            QAction *a = menu.addAction(e.title);
            a->setEnabled(e.enabled);
            a->setShortcut(e.shortcut);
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

MenuBarExtra::MenuBarExtra(AppModel &model, QObject *parent) : QObject(parent), model_(model)
{
    menu_ = new QMenu;
    // The memory line and the headers read as plain text, not etched.
    QPalette palette = menu_->palette();
    palette.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    menu_->setPalette(palette);
    tray_ = new QSystemTrayIcon(this);
    tray_->setContextMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &MenuBarExtra::rebuildMenu);
    connect(&model_, &AppModel::snapshotChanged, this, [this] {
        updateLabel();
        rebuildMenu();
    });
    updateLabel();
    rebuildMenu();
    // Shown even when no tray is there yet: it appears when one starts.
    tray_->show();
}

MenuBarExtra::~MenuBarExtra() { delete menu_; }

void MenuBarExtra::updateLabel()
{
    const Core::MemoryStats &memory = model_.snapshot().memory;
    const QColor color = Theme::primary(QApplication::palette());
    tray_->setIcon(QIcon(MenuBarLabel::render(memory, color, 22, qApp->devicePixelRatio())));
    tray_->setToolTip(MenuBarLabel::memoryFigure(memory.used));
}

void MenuBarExtra::rebuildMenu() { MenuBarView::fill(*menu_, MenuBarView::entries(model_)); }
