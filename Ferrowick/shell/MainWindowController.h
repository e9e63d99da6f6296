#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <functional>

class AppModel;
class MainWindow;
class QMenuBar;
class QWidget;
class WindowState;

// Creates the main window on demand, brings it to the front, and throws the
// window and everything in it away when the user closes it. Every request to
// show the main window comes here; showing never activates the application,
// its callers do that first.
class MainWindowController : public QObject {
    Q_OBJECT
public:
    explicit MainWindowController(QObject *parent = nullptr);
    MainWindowController(AppModel &model, WindowState &window, QObject *parent = nullptr);
    ~MainWindowController() override;

    // The model every window shows and the state it follows. Set once,
    // before the first show; a controller without a model shows nothing.
    void setModel(AppModel &model, WindowState &window);

    static constexpr int initialWidth = 1320;
    static constexpr int initialHeight = 860;
    // Kept free on a Wayland screen when the window must fit it: decorations
    // and panels the platform does not count out of the screen's area.
    static constexpr QSize waylandReserve{96, 96};

    // The top-level window that hosts the main window; none before the
    // first show and after every close.
    QWidget *hostWindow() const;
    MainWindow *mainWindow() const;

    void show();
    // The menu bar each new window carries.
    void setMenuBarFactory(std::function<QMenuBar *()> factory) { menuBarFactory_ = std::move(factory); }
    // The window's task-bar entry, as the Dock-icon setting asks.
    void applyTaskbarPolicy(bool showInTaskbar);

    // The window is about to close: clear the flags now, release the
    // window on the next turn of the event loop.
    void windowWillClose();

signals:
    // The main window was closed (by the user, the window manager or the
    // application).
    void windowClosed();

private:
    AppModel *model_ = nullptr;
    WindowState *state_ = nullptr;
    QPointer<QWidget> window_;
    QPointer<QWidget> closing_;
    std::function<QMenuBar *()> menuBarFactory_;
    bool showInTaskbar_ = true;
};
