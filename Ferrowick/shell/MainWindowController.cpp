#include "Ferrowick/shell/MainWindowController.h"

#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/AppSettings.h"
#include "Ferrowick/shell/MainWindow.h"
#include "Ferrowick/shell/WindowPlacement.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/LayoutsBeforePaint.h"
#include "Ferrowick/ui/Theme.h"
#include "Platform/desktop/X11Session.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The top-level window hosting the main window's view.
class HostWindow : public QWidget {
public:
    HostWindow(AppModel &model, WindowState &window, MainWindowController &controller) : controller_(controller)
    {
        setWindowTitle(QStringLiteral("Ferrowick"));
        setWindowIcon(QIcon(Theme::applicationIcon(256, 1)));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        view_ = new MainWindow(model, window, this);
        layout->addWidget(view_);
        new LayoutsBeforePaint(this); // a pass's changes in one paint
    }
    MainWindow *view() const { return view_; }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        controller_.windowWillClose();
        event->accept();
    }

private:
    MainWindowController &controller_;
    MainWindow *view_ = nullptr;
};

} // namespace

MainWindowController::MainWindowController(QObject *parent) : QObject(parent) {}

MainWindowController::MainWindowController(AppModel &model, WindowState &window, QObject *parent) : QObject(parent)
{
    setModel(model, window);
}

void MainWindowController::setModel(AppModel &model, WindowState &window)
{
    state_ = &window;
    if (model_ == &model)
        return;
    if (model_)
        disconnect(&model_->settings(), nullptr, this, nullptr);
    model_ = &model;
    AppSettings &settings = model.settings();
    showInTaskbar_ = settings.showDockIcon();
    connect(&settings, &AppSettings::dockIconPolicyRequested, this, &MainWindowController::applyTaskbarPolicy);
}

MainWindowController::~MainWindowController() { delete window_; }

QWidget *MainWindowController::hostWindow() const { return window_; }

MainWindow *MainWindowController::mainWindow() const
{
    auto *host = static_cast<HostWindow *>(window_.data());
    return host ? host->view() : nullptr;
}

void MainWindowController::show()
{
    // A window closed in this same turn is on its way out: build a new one.
    if (window_ && window_ == closing_)
        window_ = nullptr;
    if (window_) {
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
        window_->show();
        window_->raise();
        window_->activateWindow();
        return;
    }
    if (!model_)
        return;
    auto *host = new HostWindow(*model_, *state_, *this);
    if (menuBarFactory_)
        host->view()->setMenuBar(menuBarFactory_());
    host->resize(initialWidth, initialHeight);
    QScreen *screen = QGuiApplication::primaryScreen();
    QSize minimum(MainWindow::minimumWidth, MainWindow::minimumHeight);
    // A Wayland compositor ends the connection of a window that cannot
    // shrink to the area it maximises it to (it may do so before the window
    // asks): on a screen too small for the usual minimum, the minimum gives
    // way to what the screen holds. Wayland counts no panels out of the
    // area, and the window's decorations are not known before it shows:
    // room is kept for both. (An X11 window manager lets a window larger
    // than the screen be.)
    if (screen && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        minimum = WindowPlacement::minimumThatFits(minimum, screen->availableGeometry(), waylandReserve);
        host->view()->setMinimumSize(minimum);
    }
    if (const auto frame = WindowPlacement::centred(
            host->size(), minimum, screen ? std::optional(screen->availableGeometry()) : std::nullopt)) {
        host->resize(frame->size());
        // Before the first show a move places the frame, not the inside.
        host->move(frame->topLeft());
    }
    window_ = host;
    host->show();
    host->raise();
    host->activateWindow();
    applyTaskbarPolicy(showInTaskbar_);
}

void MainWindowController::applyTaskbarPolicy(bool showInTaskbar)
{
    showInTaskbar_ = showInTaskbar;
    if (window_ && Platform::X11Session::available())
        Platform::X11Session::setSkipTaskbar(quint32(window_->winId()), !showInTaskbar);
}

void MainWindowController::windowWillClose()
{
    if (state_) {
        state_->setWindowVisible(false);
        state_->setPaletteShown(false);
    }
    closing_ = window_;
    QMetaObject::invokeMethod(
        this,
        [guard = QPointer<MainWindowController>(this), closing = closing_] {
            if (!guard || !closing)
                return;
            if (guard->window_ == closing)
                guard->window_ = nullptr;
            delete closing.data(); // the view, its page and all page state go with it
        },
        Qt::QueuedConnection);
    emit windowClosed();
}
