#include "Ferrowick/app/FerrowickApp.h"

#include "Ferrowick/app/AppDelegate.h"
#include "Ferrowick/app/DesktopServices.h"
#include "Ferrowick/app/MenuBarView.h"
#include "Ferrowick/app/TrayPresence.h"
#include "Ferrowick/app/UpdateController.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/AppSettings.h"
#include "Ferrowick/model/Snapshot.h"
#include "Ferrowick/shell/CommandRegistry.h"
#include "Ferrowick/shell/FeatureCatalog.h"
#include "Ferrowick/shell/MainWindowController.h"
#include "Ferrowick/shell/SettingsView.h"
#include "Ferrowick/shell/Shortcuts.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/Theme.h"
#include "Platform/base/Allocator.h"
#include "Platform/desktop/AppIdentity.h"
#include "Platform/desktop/Notifications.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>

FerrowickApp::FerrowickApp(QObject *parent)
    : FerrowickApp(DesktopServices::model(), DesktopServices::windowState(), DesktopServices::windows(), parent)
{
    // The desktop's tray, followed while the application runs.
    auto *tray = new TrayPresence(QDBusConnection::sessionBus(), this);
    window_.setTrayAvailable(tray->available());
    connect(tray, &TrayPresence::availableChanged, &window_, &WindowState::setTrayAvailable);
}

FerrowickApp::FerrowickApp(AppModel &model, WindowState &window, MainWindowController &windows, QObject *parent)
    : QObject(parent), model_(model), window_(window), windows_(windows)
{
    windows.setModel(model_, window_);
    connect(&model_.settings(), &AppSettings::appearanceRequested, this, [](bool dark) {
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
            Theme::applyPalette(*app, dark);
    });
    delegate_ = new AppDelegate(model_, window_, windows, *model_.environment().notifications, this);
    // A pass leaves free pages scattered through the heap between what it
    // keeps. Handed back every few passes they stop counting against our
    // resident memory (over a megabyte with the window open); a pass faults
    // back only a few of them, while trimming after every pass would make
    // each pass fault them all in again.
    connect(&model_, &AppModel::snapshotChanged, this, [this] {
        if (model_.snapshot().tick % trimEveryPasses == 0)
            Platform::Allocator::returnFreePages();
    });

    about_ = new QAction(QStringLiteral("About Ferrowick"), this);
    about_->setMenuRole(QAction::AboutRole);
    connect(about_, &QAction::triggered, this, &FerrowickApp::showAbout);

    checkForUpdates_ = new QAction(QStringLiteral("Check for Updates…"), this);
    connect(checkForUpdates_, &QAction::triggered, this, [] { updateController().checkForUpdates(); });

    showWelcome_ = new QAction(QStringLiteral("Show Welcome…"), this);
    connect(showWelcome_, &QAction::triggered, delegate_, &AppDelegate::showWelcome);

    commandPalette_ = new QAction(QStringLiteral("Command Palette…"), this);
    commandPalette_->setShortcut(Shortcuts::commandPalette());
    commandPalette_->setShortcutContext(Qt::ApplicationShortcut);
    connect(commandPalette_, &QAction::triggered, delegate_, &AppDelegate::togglePalette);

    const FeatureCatalog &catalog = model_.get<FeatureCatalog>();
    for (const FeatureUi::Page &page : catalog.pages()) {
        const Section s = page.section;
        auto *action = new QAction(page.title, this);
        if (const auto digit = catalog.shortcut(s))
            action->setShortcut(Shortcuts::section(*digit));
        action->setShortcutContext(Qt::ApplicationShortcut);
        connect(action, &QAction::triggered, delegate_, [this, s] { delegate_->goTo(s); });
        sections_.insert(s, action);
    }

    // The desktop's own way out of the application, which keeps running
    // when its window closes.
    quit_ = new QAction(QStringLiteral("Quit Ferrowick"), this);
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit_->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit_, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    // The status item keeps the application reachable after its window
    // closes; a click on it shows or hides the window, as tray icons do.
    menuBarExtra_ = new MenuBarExtra(model_, window_, this);
    connect(menuBarExtra_->trayIcon(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A double click arrives as a click, then its second press:
                // the click alone acts, so a double click acts once.
                if (reason == QSystemTrayIcon::Trigger)
                    toggleMainWindow();
            });
    // Without a tray nothing would be left to reach the application by once
    // its window is gone: closing the window quits.
    connect(&windows, &MainWindowController::windowClosed, this, [this] {
        if (!window_.trayAvailable())
            quit_->trigger();
    });
    settings_ = new QAction(QStringLiteral("Settings…"), this);
    settings_->setShortcut(Shortcuts::settings());
    settings_->setShortcutContext(Qt::ApplicationShortcut);
    settings_->setMenuRole(QAction::PreferencesRole);
    connect(settings_, &QAction::triggered, this, &FerrowickApp::showSettings);
    connect(&window_, &WindowState::settingsRequested, this, &FerrowickApp::showSettings);

    windows.setMenuBarFactory([this] { return makeMenuBar(); });
    connect(qApp, &QCoreApplication::aboutToQuit, delegate_, &AppDelegate::applicationWillTerminate);
}

FerrowickApp::~FerrowickApp()
{
    // The controller outlives us: windows it builds later must not ask a
    // gone application for its menu bar.
    windows_.setMenuBarFactory({});
    delete settingsWindow_;
    delete aboutBox_;
}

void FerrowickApp::showSettings()
{
    if (!settingsWindow_) {
        settingsWindow_ = new SettingsView(model_, window_);
        settingsWindow_->setAttribute(Qt::WA_DeleteOnClose);
        settingsWindow_->adjustSize();
        // Over the main window when it is open: that is where the user looks.
        // Placed by its inner rectangle: the frame is not known before the
        // window is shown, and both frames are alike.
        QWidget *main = windows_.hostWindow();
        QRect area(QPoint(), settingsWindow_->size());
        if (main && main->isVisible())
            area.moveCenter(main->geometry().center());
        else if (QScreen *screen = QGuiApplication::primaryScreen())
            area.moveCenter(screen->availableGeometry().center());
        settingsWindow_->setGeometry(area);
    }
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
}

void FerrowickApp::toggleMainWindow()
{
    QWidget *window = windows_.hostWindow();
    const bool inFront = window && window->isVisible() && !window->isMinimized() && window->isActiveWindow();
    if (inFront) {
        window->close();
        return;
    }
    AppDelegate::activateApplication();
    windows_.show();
}

void FerrowickApp::showAbout()
{
    if (!aboutBox_) {
        auto *box =
            new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About Ferrowick"),
                            QStringLiteral("Ferrowick %1").arg(Platform::AppIdentity::version()), QMessageBox::Ok);
        box->setIconPixmap(Theme::applicationIcon(64, box->devicePixelRatioF()));
        box->setInformativeText(QStringLiteral("A desktop utility for software developers."));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // A message box is as narrow as its text, and a window manager cuts
        // a title that does not fit beside its buttons ("About …rowick").
        // Room for the title in a bold face, twice over, leaves the buttons
        // theirs.
        if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
            QFont bold = box->font();
            bold.setBold(true);
            const int titleWidth = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
            grid->addItem(new QSpacerItem(2 * titleWidth + 80, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                          grid->rowCount(), 0, 1, grid->columnCount());
        }
        aboutBox_ = box;
    }
    aboutBox_->show();
    aboutBox_->raise();
    aboutBox_->activateWindow();
}

QMenuBar *FerrowickApp::makeMenuBar() const
{
    auto *bar = new QMenuBar;
    QMenu *app = bar->addMenu(QStringLiteral("Ferrowick"));
    app->addAction(about_);
    app->addAction(checkForUpdates_);
    app->addSeparator();
    app->addAction(settings_);
    app->addSeparator();
    app->addAction(quit_);

    QMenu *go = bar->addMenu(QStringLiteral("Go"));
    go->addAction(commandPalette_);
    go->addSeparator();
    for (const FeatureUi::Page &page : model_.get<FeatureCatalog>().pages())
        go->addAction(sections_.value(page.section));

    QMenu *help = bar->addMenu(QStringLiteral("Help"));
    help->addAction(showWelcome_);
    return bar;
}
