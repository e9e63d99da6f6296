#pragma once

#include "Ferrowick/model/Section.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

class AppDelegate;
class AppModel;
class MainWindowController;
class MenuBarExtra;
class QAction;
class QMenuBar;
class WindowState;

// The application's entry: installs the delegate, holds the shared model
// and provides the menu commands.
class FerrowickApp : public QObject {
    Q_OBJECT
public:
    // Over the desktop's own services (DesktopServices).
    explicit FerrowickApp(QObject *parent = nullptr);
    // Over a model, window state and window controller that outlive the
    // application object; the model's environment must have a notification
    // server.
    FerrowickApp(AppModel &model, WindowState &window, MainWindowController &windows, QObject *parent = nullptr);
    ~FerrowickApp() override;

    // The heap's free pages go back to the system every this many passes.
    static constexpr qint64 trimEveryPasses = 5;

    AppModel &model() const { return model_; }
    WindowState &windowState() const { return window_; }
    AppDelegate &delegate() const { return *delegate_; }

    // A menu bar with the application's commands, for a new main window.
    QMenuBar *makeMenuBar() const;

    QAction *aboutAction() const { return about_; }
    QAction *checkForUpdatesAction() const { return checkForUpdates_; }
    QAction *showWelcomeAction() const { return showWelcome_; }
    QAction *commandPaletteAction() const { return commandPalette_; }
    QAction *sectionAction(Section section) const { return sections_.value(section); }
    QAction *quitAction() const { return quit_; }
    MenuBarExtra *menuBarExtra() const { return menuBarExtra_; }
    QAction *settingsAction() const { return settings_; }

    // Opens the settings window over the main window (centred on the screen
    // when there is none), or brings it to the front when it is open.
    void showSettings();
    // The application's name, version and what it is.
    void showAbout();
    // A click on the tray icon: shows the main window, or closes it when it
    // is in front.
    void toggleMainWindow();
    QWidget *settingsWindow() const { return settingsWindow_; }

private:
    AppModel &model_;
    WindowState &window_;
    MainWindowController &windows_;
    AppDelegate *delegate_ = nullptr;
    QAction *about_ = nullptr;
    QAction *checkForUpdates_ = nullptr;
    QAction *showWelcome_ = nullptr;
    QAction *commandPalette_ = nullptr;
    QHash<Section, QAction *> sections_;
    QAction *quit_ = nullptr;
    MenuBarExtra *menuBarExtra_ = nullptr;
    QAction *settings_ = nullptr;
    QPointer<QWidget> settingsWindow_;
    QPointer<QWidget> aboutBox_;
};
