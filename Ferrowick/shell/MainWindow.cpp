#include "Ferrowick/shell/MainWindow.h"

#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/Snapshot.h"
#include "Ferrowick/shell/CommandPaletteView.h"
#include "Ferrowick/shell/FeatureCatalog.h"
#include "Ferrowick/shell/Sidebar.h"
#include "Ferrowick/shell/WelcomeView.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/BrandBackground.h"
#include "Ferrowick/ui/PageHeader.h"
#include "Ferrowick/ui/Theme.h"
#include "Platform/base/Allocator.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include <cmath>

namespace {

constexpr qreal kEnterRise = 14; // a new page rises by this much as it fades in

// The detail column's frame: pages are placed by hand so they can rise into
// place, and anything outside is clipped.
class DetailFrame : public QWidget {
public:
    explicit DetailFrame(QWidget *parent) : QWidget(parent) {}
    void place(QWidget *column, qreal rise)
    {
        if (column)
            column->setGeometry(contentsRect().translated(0, int(std::lround(rise))));
    }
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (onResize)
            onResize();
    }
};

// Dims the window behind the command palette; a click on it closes the palette.
class PaletteOverlay : public QWidget {
public:
    explicit PaletteOverlay(WindowState &window, QWidget *parent) : QWidget(parent), window_(window)
    {
        setAccessibleName(QStringLiteral("Command palette"));
    }
    void setOpacity(qreal opacity)
    {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(0.35 * opacity_ * 255))));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            window_.setPaletteShown(false);
    }

private:
    WindowState &window_;
    qreal opacity_ = 1;
};

QWidget *buildColumn(AppModel &model, WindowState &window, const FeatureUi::Page &shown, PageHeader **header,
                     QWidget **page)
{
    auto *column = new QWidget;
    // The page's tint colours everything in the column.
    QPalette palette = column->palette();
    palette.setColor(QPalette::Highlight, shown.tint);
    palette.setColor(QPalette::Link, shown.tint);
    column->setPalette(palette);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    *header = new PageHeader({shown.title, shown.subtitle, shown.symbol, shown.tint}, column);
    *page = shown.make(model, window);
    stack->addWidget(*header);
    stack->addWidget(*page, 1);
    return column;
}

// What a picture of the widget takes, at its pixel ratio.
int pictureKiB(const QWidget *widget)
{
    const qreal dpr = widget->devicePixelRatioF();
    return int(std::ceil(widget->width() * dpr) * std::ceil(widget->height() * dpr) * 4 / 1024);
}

} // namespace

MainWindow::MainWindow(AppModel &model, WindowState &window, QWidget *parent)
    : QWidget(parent), model_(model), window_(window)
{
    setMinimumSize(minimumWidth, minimumHeight);
    shown_ = window_.selection().value_or(Section::overview);

    background_ = new BrandBackground(shownPage().tint, this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new Sidebar(window_, model_.get<FeatureCatalog>(), this);
    model_.passes().follow(sidebar_, [sidebar = sidebar_](const Snapshot &s) { sidebar->setMemory(s.memory); });
    row->addWidget(sidebar_);
    auto *detail = new DetailFrame(this);
    detail_ = detail;
    row->addWidget(detail_, 1);

    enter_ = new QVariantAnimation(this);
    enter_->setDuration(sectionSpringMs);
    enter_->setEasingCurve(QEasingCurve::OutCubic);
    enter_->setStartValue(0.0);
    enter_->setEndValue(1.0);
    connect(enter_, &QVariantAnimation::valueChanged, this, [this, detail](const QVariant &v) {
        const qreal t = v.toReal();
        detail->place(column_, kEnterRise * (1 - t));
        if (column_)
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(column_->graphicsEffect()))
                effect->setOpacity(t);
    });
    connect(enter_, &QVariantAnimation::finished, this, [this, detail] {
        if (column_) {
            column_->setGraphicsEffect(nullptr);
            detail->place(column_, 0);
        }
        // The page that left and its picture are gone by now: their pages go
        // back to the system instead of keeping the heap at its high mark.
        Platform::Allocator::returnFreePages();
    });
    // However the entrance ends, finished or cut short, the picture cache
    // is bounded again (a new entrance makes room anew).
    connect(enter_, &QAbstractAnimation::stateChanged, this, [](QAbstractAnimation::State now) {
        if (now == QAbstractAnimation::Stopped)
            Theme::limitPictureCache();
    });
    detail->onResize = [this, detail] {
        const bool moving = enter_->state() == QAbstractAnimation::Running;
        detail->place(column_, moving ? kEnterRise * (1 - enter_->currentValue().toReal()) : 0);
    };

    overlay_ = new PaletteOverlay(window_, this);
    overlay_->hide();
    paletteFade_ = new QVariantAnimation(this);
    paletteFade_->setDuration(paletteSpringMs);
    paletteFade_->setEasingCurve(QEasingCurve::OutCubic);
    connect(paletteFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        static_cast<PaletteOverlay *>(overlay_)->setOpacity(v.toReal());
        if (palette_)
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(palette_->graphicsEffect()))
                effect->setOpacity(v.toReal());
    });
    connect(paletteFade_, &QVariantAnimation::finished, this, [this] {
        if (!window_.paletteShown()) {
            overlay_->hide();
            if (palette_)
                palette_->deleteLater();
        } else if (palette_) {
            palette_->setGraphicsEffect(nullptr);
        }
    });

    showSection(false);
    showPalette(false);
    // The window opens with the focus on something the user sees: the row of
    // the page shown.
    sidebar_->focusSelection();
    connect(&window_, &WindowState::selectionChanged, this, [this] { showSection(isVisible()); });
    connect(&window_, &WindowState::paletteShownChanged, this, [this] { showPalette(isVisible()); });
    connect(&window_, &WindowState::welcomeShownChanged, this, &MainWindow::syncWelcome);

    // A new window grows to its screen's visible area once it is on screen.
    QMetaObject::invokeMethod(this, &MainWindow::fillScreen, Qt::QueuedConnection);
}

MainWindow::~MainWindow() = default;

const FeatureUi::Page &MainWindow::shownPage() const
{
    // A selection no feature registered shows the first page.
    const FeatureCatalog &pages = model_.get<FeatureCatalog>();
    const FeatureUi::Page *page = pages.page(shown_);
    return page ? *page : pages.pages().first();
}

void MainWindow::showSection(bool animated)
{
    const Section section = window_.selection().value_or(Section::overview);
    if (column_ && section == shown_)
        return;
    shown_ = section;
    background_->setTint(shownPage().tint);
    auto *detail = static_cast<DetailFrame *>(detail_);

    // Focus inside the leaving page goes to the new page's row, not nowhere.
    const bool focusInPage = column_ && column_->isAncestorOf(QApplication::focusWidget());
    // The leaving page fades out as a picture; the page itself, and its
    // state, go at once.
    if (column_) {
        if (animated) {
            auto *ghost = new QLabel(detail_);
            ghost->setPixmap(column_->grab());
            ghost->setGeometry(column_->geometry());
            auto *fade = new QGraphicsOpacityEffect(ghost);
            ghost->setGraphicsEffect(fade);
            ghost->show();
            auto *out = new QVariantAnimation(ghost);
            out->setDuration(leaveFadeMs);
            out->setEasingCurve(QEasingCurve::OutQuad);
            out->setStartValue(1.0);
            out->setEndValue(0.0);
            connect(out, &QVariantAnimation::valueChanged, fade,
                    [fade](const QVariant &v) { fade->setOpacity(v.toReal()); });
            connect(out, &QVariantAnimation::finished, ghost, &QObject::deleteLater);
            out->start();
        }
        delete column_;
    }

    column_ = buildColumn(model_, window_, shownPage(), &header_, &page_);
    column_->setParent(detail_);
    enter_->stop();
    if (animated) {
        auto *effect = new QGraphicsOpacityEffect(column_);
        effect->setOpacity(0);
        column_->setGraphicsEffect(effect);
        detail->place(column_, kEnterRise);
        column_->show();
        // While the pages cross, the pictures of both fit beside what the
        // cache keeps; the bound comes back once the new page is in place.
        Theme::limitPictureCache(2 * pictureKiB(detail_));
        enter_->start();
    } else {
        detail->place(column_, 0);
        column_->show();
        Platform::Allocator::returnFreePages();
    }
    if (focusInPage)
        sidebar_->focusSelection();
}

CommandPaletteView *MainWindow::commandPalette() const { return palette_; }

void MainWindow::showPalette(bool animated)
{
    auto *overlay = static_cast<PaletteOverlay *>(overlay_);
    const bool shown = window_.paletteShown();
    paletteFade_->stop();
    // Every opening gets a new palette: empty query, no highlight. The old
    // one (and its state) goes.
    if (palette_ && (shown || !animated)) {
        palette_->hide();
        palette_->deleteLater();
    }
    if (shown) {
        palette_ = new CommandPaletteView(model_, window_, overlay_);
        palette_->show();
        palette_->focusSearch();
    }
    if (!animated) {
        overlay->setOpacity(shown ? 1 : 0);
        overlay->setVisible(shown);
        return;
    }
    if (shown) {
        overlay->show();
        overlay->raise();
    }
    if (palette_) {
        palette_->setEnabled(shown);
        auto *fade = new QGraphicsOpacityEffect(palette_);
        fade->setOpacity(shown ? 0 : 1);
        palette_->setGraphicsEffect(fade);
    }
    paletteFade_->setStartValue(shown ? 0.0 : 1.0);
    paletteFade_->setEndValue(shown ? 1.0 : 0.0);
    paletteFade_->start();
}

void MainWindow::setMenuBar(QMenuBar *menuBar)
{
    menuBar_ = menuBar;
    menuBar->setParent(this);
    // Clear over the backdrop. Only the background is set: the text keeps
    // following the application's palette, so a change of appearance shows
    // at once (a style sheet would fix the colours of the scheme it was
    // applied in).
    QPalette clear = menuBar->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Button, Qt::transparent);
    menuBar->setPalette(clear);
    menuBar->setAutoFillBackground(false);
    const int inset = menuBar->sizeHint().height();
    sidebar_->setTopInset(inset);
    detail_->setContentsMargins(0, inset, 0, 0);
    menuBar->show();
    layoutOverlays();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void MainWindow::layoutOverlays()
{
    background_->setGeometry(rect());
    background_->lower();
    overlay_->setGeometry(rect());
    overlay_->raise();
    if (menuBar_) {
        menuBar_->setGeometry(0, 0, width(), menuBar_->sizeHint().height());
        menuBar_->raise();
    }
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    window_.setWindowVisible(true);
    // The sheet needs its window on screen first.
    QMetaObject::invokeMethod(this, &MainWindow::syncWelcome, Qt::QueuedConnection);
}

WelcomeSheet *MainWindow::welcomeSheet() const { return welcome_; }

void MainWindow::syncWelcome()
{
    if (window_.welcomeShown() && !welcome_ && isVisible()) {
        // Each presentation starts the onboarding afresh.
        welcome_ = new WelcomeSheet(model_, window_, window());
        welcome_->setAttribute(Qt::WA_DeleteOnClose);
        welcome_->open();
    } else if (!window_.welcomeShown() && welcome_) {
        WelcomeSheet *sheet = welcome_;
        welcome_ = nullptr;
        sheet->close();
    }
}

void MainWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    window_.setWindowVisible(false);
}

void MainWindow::fillScreen()
{
    QWidget *host = window();
    QWindow *handle = host->windowHandle();
    if (!handle || !host->isVisible())
        return;
    if (!handle->screen() && !QGuiApplication::primaryScreen())
        return;
    // The window manager fills the screen's visible area itself: it knows its
    // decorations and panels. Right after the first show their sizes are not
    // known to us yet, and a frame placed from a guess put the title bar off
    // the top of the screen.
    host->setWindowState(host->windowState() | Qt::WindowMaximized);
}
