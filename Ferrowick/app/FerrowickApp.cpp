#include "Ferrowick/app/FerrowickApp.h"

#include "Ferrowick/app/AppDelegate.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/AppSettings.h"
#include "Ferrowick/ui/Theme.h"
#include "Ferrowick/shell/CommandRegistry.h"
#include "Ferrowick/shell/MainWindowController.h"
#include "Ferrowick/app/MenuBarView.h"
#include "Ferrowick/shell/SettingsView.h"
#include "Platform/AppIdentity.h"
#include "Platform/Notifications.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

FerrowickApp::FerrowickApp(QObject *parent) : QObject(parent), model_(AppModel::shared())
{
    MainWindowController &windows = MainWindowController::shared();
    connect(&model_.settings(), &AppSettings::appearanceRequested, this, [](bool dark) {
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
            Theme::applyPalette(*app, dark);
    });
    delegate_ = new AppDelegate(model_, windows, Platform::Notifications::shared(), this);

    checkForUpdates_ = new QAction(QStringLiteral("Check for Updates…"), this);
    connect(checkForUpdates_, &QAction::triggered, this, [] { updateController().checkForUpdates(); });

    showWelcome_ = new QAction(QStringLiteral("Show Welcome…"), this);
    connect(showWelcome_, &QAction::triggered, delegate_, &AppDelegate::showWelcome);

    commandPalette_ = new QAction(QStringLiteral("Command Palette…"), this);
    commandPalette_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    commandPalette_->setShortcutContext(Qt::ApplicationShortcut);
    connect(commandPalette_, &QAction::triggered, delegate_, &AppDelegate::togglePalette);

    for (Section s : Sections::allCases()) {
        auto *action = new QAction(Sections::title(s), this);
        const int digit = Sections::shortcut(s).unicode() - u'0';
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + digit)));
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

    // The status item keeps the application reachable after its window closes.
    menuBarExtra_ = new MenuBarExtra(model_, this);
    settings_ = new QAction(QStringLiteral("Settings…"), this);
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings_->setShortcutContext(Qt::ApplicationShortcut);
    settings_->setMenuRole(QAction::PreferencesRole);
    connect(settings_, &QAction::triggered, this, &FerrowickApp::showSettings);
    CommandRegistry::setShowSettingsAction([this] { showSettings(); });

    windows.setMenuBarFactory([this] { return makeMenuBar(); });
    connect(qApp, &QCoreApplication::aboutToQuit, delegate_, &AppDelegate::applicationWillTerminate);
}

FerrowickApp::~FerrowickApp()
{
    // The controller outlives us: windows it builds later must not ask a
    // gone application for its menu bar.
    MainWindowController::shared().setMenuBarFactory({});
    CommandRegistry::setShowSettingsAction({});
    delete settingsWindow_;
}

void FerrowickApp::showSettings()
{
    if (!settingsWindow_) {
        settingsWindow_ = new SettingsView(model_);
        settingsWindow_->setAttribute(Qt::WA_DeleteOnClose);
    }
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
}

QMenuBar *FerrowickApp::makeMenuBar() const
{
    auto *bar = new QMenuBar;
    QMenu *app = bar->addMenu(QStringLiteral("Ferrowick"));
    app->addAction(checkForUpdates_);
    app->addSeparator();
    app->addAction(settings_);
    app->addSeparator();
    app->addAction(quit_);

    QMenu *go = bar->addMenu(QStringLiteral("Go"));
    go->addAction(commandPalette_);
    go->addSeparator();
    for (Section s : Sections::allCases())
        go->addAction(sections_.value(s));

    QMenu *help = bar->addMenu(QStringLiteral("Help"));
    help->addAction(showWelcome_);
    return bar;
}

QString UpdateController::message()
{
    return QStringLiteral("Ferrowick %1 is installed.").arg(Platform::AppIdentity::version());
}

QString UpdateController::details()
{
    return QStringLiteral("Updates come through your system's package manager.");
}

void UpdateController::checkForUpdates()
{
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Check for Updates"), message(),
                                QMessageBox::Ok);
    box->setInformativeText(details());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

UpdateController &updateController()
{
    static UpdateController *controller = new UpdateController; // lives as long as the process
    return *controller;
}
