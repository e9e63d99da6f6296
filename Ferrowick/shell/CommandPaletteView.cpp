#include "Ferrowick/shell/CommandPaletteView.h"

#include "Core/Text.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/ServerRows.h"
#include "Ferrowick/shell/CommandRegistry.h"
#include "Ferrowick/shell/PalettePanel.h"
#include "Ferrowick/shell/PaletteRow.h"
#include "Ferrowick/shell/PaletteStyle.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

using namespace PaletteStyle;

namespace {

// Room around the panel for its shadow (black 25 %, blur 30, 12 points down).
constexpr int kShadowSide = 48;
constexpr int kShadowTop = 40;
constexpr int kShadowBottom = 64;
constexpr qreal kShadowBlur = 30;
constexpr qreal kShadowOffsetY = 12;

// The "esc" key cap beside the search field.
class KeyHint : public QWidget {
public:
    KeyHint(const QString &text, QWidget *parent) : QWidget(parent), text_(text)
    {
        font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font_.setPixelSize(int(captionPoints));
        const QFontMetricsF m(font_);
        setFixedSize(int(std::ceil(m.horizontalAdvance(text_) + 10)), int(std::ceil(m.height() + 2)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Theme::roundedRect(QRectF(rect()), 4), quaternary(palette()));
        p.setFont(font_);
        p.setPen(Theme::secondary(palette()));
        p.drawText(QRectF(rect()), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    QFont font_;
};

// A hairline between the search row and the list.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), quaternary(palette()));
    }
};

} // namespace

// ---- Confirmation -----------------------------------------------------------

QMessageBox *CommandPaletteView::makeConfirmation(const PaletteCommand &command, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(Qt::ApplicationModal);
    box->setText(command.title + u'?');
    box->setInformativeText(command.subtitle);
    QPushButton *act = box->addButton(Core::Text::literalMnemonic(command.title), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(act);
    box->setEscapeButton(cancel);
    return box;
}

bool CommandPaletteView::confirmWithAlert(const PaletteCommand &command, QWidget *parent)
{
    std::unique_ptr<QMessageBox> box(makeConfirmation(command, parent));
    box->exec();
    QAbstractButton *chosen = box->clickedButton();
    return chosen && box->buttonRole(chosen) == QMessageBox::DestructiveRole;
}

// ---- View -------------------------------------------------------------------

CommandPaletteView::CommandPaletteView(AppModel &model, WindowState &window, QWidget *parent)
    : QWidget(parent), model_(model), window_(window), confirmation_(&CommandPaletteView::confirmWithAlert)
{
    setAccessibleName(QStringLiteral("Command palette"));
    panel_ = new PalettePanel(this);
    auto *stack = new QVBoxLayout(panel_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->setSizeConstraint(QLayout::SetFixedSize);

    auto *search = new QWidget(panel_);
    search->setFixedWidth(panelWidth);
    auto *row = new QHBoxLayout(search);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    auto *glass = new QLabel(search);
    glass->setPixmap(
        Theme::symbol(QStringLiteral("magnifyingglass"), Theme::secondary(palette()), 17, devicePixelRatioF()));
    glass->setFixedSize(17, 17);
    field_ = new OverPanel<QLineEdit>(panel_, search);
    field_->setFrame(false);
    field_->setPlaceholderText(placeholderText());
    field_->setFont(Theme::font(title3Points));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette fieldPalette = field_->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(fieldPalette);
    field_->installEventFilter(this);
    row->addWidget(glass, 0, Qt::AlignVCenter);
    row->addWidget(field_, 1, Qt::AlignVCenter);
    row->addWidget(new KeyHint(escapeHint(), search), 0, Qt::AlignVCenter);
    stack->addWidget(search);

    auto *divider = new Divider(panel_);
    divider->setFixedWidth(panelWidth);
    stack->addWidget(divider);

    scroll_ = new PaletteList(panel_, panel_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setFixedWidth(panelWidth);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->setAutoFillBackground(false);
    column_ = new QWidget;
    column_->setAutoFillBackground(false);
    // Its rows stay where they are when it grows or shrinks with the
    // results: only a part that comes into view needs painting, and the
    // part in view never changes size while the list fills the panel.
    column_->setAttribute(Qt::WA_StaticContents);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(6, 6, 6, 6);
    columnLayout_->setSpacing(2);
    columnLayout_->setAlignment(Qt::AlignTop);
    noMatches_ = new QWidget(column_);
    auto *nonePadding = new QVBoxLayout(noMatches_);
    nonePadding->setContentsMargins(20, 20, 20, 20);
    auto *none = new QLabel(noMatchesText(), noMatches_);
    none->setAlignment(Qt::AlignCenter);
    none->setFont(Theme::font(bodyPoints));
    QPalette nonePalette = none->palette();
    nonePalette.setColor(QPalette::WindowText, Theme::secondary(palette()));
    none->setPalette(nonePalette);
    nonePadding->addWidget(none);
    columnLayout_->addWidget(noMatches_);
    scroll_->setWidget(column_);
    column_->setAutoFillBackground(false); // the panel shows through, corners included
    // A slim indicator instead of the style's full scroll bar.
    scroll_->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 9px; margin: 6px 3px 6px 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.5); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    stack->addWidget(scroll_);

    scrollAnimation_ = new QVariantAnimation(this);
    scrollAnimation_->setDuration(scrollMs);
    scrollAnimation_->setEasingCurve(QEasingCurve::OutQuad);
    connect(scrollAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { scroll_->verticalScrollBar()->setValue(v.toInt()); });

    connect(field_, &QLineEdit::textChanged, this, &CommandPaletteView::queryChanged);
    // What the registry reads: a change rebuilds the list while it is open.
    connect(&model_, &AppModel::snapshotChanged, this, &CommandPaletteView::refresh);
    if (ServerRows *servers = model_.find<ServerRows>())
        connect(servers, &ServerRows::rowsChanged, this, &CommandPaletteView::refresh);

    if (parent)
        parent->installEventFilter(this); // follows the window's size
    state_.setQuery(QString(), CommandRegistry::commands(model_, window_));
    showResults();
}

CommandPaletteView::~CommandPaletteView() = default;

QList<QAbstractButton *> CommandPaletteView::rows() const
{
    QList<QAbstractButton *> out;
    for (qsizetype i = 0; i < rowsInUse_; ++i)
        out << rows_[i];
    return out;
}

QRect CommandPaletteView::panelRect() const { return panel_->geometry(); }

void CommandPaletteView::focusSearch() { field_->setFocus(Qt::OtherFocusReason); }

void CommandPaletteView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    state_.clearSelection();
    highlightChanged();
    focusSearch();
}

void CommandPaletteView::queryChanged(const QString &text)
{
    panel_->expectOwnChange();
    state_.setQuery(text, CommandRegistry::commands(model_, window_));
    showResults();
}

void CommandPaletteView::refresh()
{
    state_.setCommands(CommandRegistry::commands(model_, window_));
    showResults();
}

void CommandPaletteView::showResults()
{
    const QList<PaletteCommand> &results = state_.results();
    // Each row shown or hidden would lay the whole column out again: the
    // column is laid out once, when all have changed.
    columnLayout_->setEnabled(false);
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (i == rows_.size()) {
            auto *row = new PaletteRow(panel_, column_);
            connect(row, &QAbstractButton::clicked, this, [this, row] { runSoon(row->command()); });
            columnLayout_->addWidget(row);
            rows_ << row;
        }
        rows_[i]->setCommand(results[i]);
        rows_[i]->setVisible(true);
    }
    for (qsizetype i = results.size(); i < rows_.size(); ++i)
        rows_[i]->setVisible(false);
    rowsInUse_ = results.size();
    noMatches_->setVisible(results.isEmpty());
    columnLayout_->setEnabled(true);

    // The list is as tall as its rows, up to its limit.
    columnLayout_->activate();
    const int content = columnLayout_->sizeHint().height();
    scroll_->setFixedHeight(std::min(content, listMaxHeight));
    highlightChanged();
    place();
}

void CommandPaletteView::highlightChanged()
{
    const auto index = state_.selectedIndex();
    for (qsizetype i = 0; i < rowsInUse_; ++i)
        rows_[i]->setHighlighted(index == i);
    scrollToSelection();
}

void CommandPaletteView::scrollToSelection()
{
    const auto index = state_.selectedIndex();
    if (!index || *index >= rowsInUse_)
        return;
    // The least movement that shows the row.
    column_->layout()->activate();
    const QRect row = rows_[*index]->geometry();
    QScrollBar *bar = scroll_->verticalScrollBar();
    const int top = bar->value(), visible = scroll_->viewport()->height();
    int target = top;
    if (row.top() < top)
        target = row.top();
    else if (row.bottom() + 1 > top + visible)
        target = row.bottom() + 1 - visible;
    target = std::clamp(target, bar->minimum(), bar->maximum());
    if (target == top)
        return;
    scrollAnimation_->stop();
    if (!isVisible()) {
        bar->setValue(target);
        return;
    }
    scrollAnimation_->setStartValue(top);
    scrollAnimation_->setEndValue(target);
    scrollAnimation_->start();
}

void CommandPaletteView::place()
{
    panel_->adjustSize();
    panel_->move(kShadowSide, kShadowTop);
    const QSize size(panelWidth + 2 * kShadowSide, panel_->height() + kShadowTop + kShadowBottom);
    QPoint origin(0, 0);
    if (QWidget *host = parentWidget())
        origin = QPoint((host->width() - panelWidth) / 2 - kShadowSide, topOffset - kShadowTop);
    // A new place or size repaints the palette; otherwise only the rows and
    // the field that changed repaint, and with them only what lies beneath
    // those.
    setGeometry(QRect(origin, size));
}

bool CommandPaletteView::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Down:
        state_.moveDown();
        highlightChanged();
        return true;
    case Qt::Key_Up:
        state_.moveUp();
        highlightChanged();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const PaletteCommand *command = state_.selectedCommand())
            runSoon(*command);
        return true;
    case Qt::Key_Escape: window_.setPaletteShown(false); return true;
    default: return false;
    }
}

void CommandPaletteView::runSoon(const PaletteCommand &command)
{
    // One command per opening, however fast the keys come.
    if (runPending_)
        return;
    runPending_ = true;
    // Out of the key or click handler first: the confirmation's event loop
    // may take the palette, and the widget that saw the input, away.
    QMetaObject::invokeMethod(
        this, [this, command] { runCommand(command); }, Qt::QueuedConnection);
}

void CommandPaletteView::runCommand(const PaletteCommand &command)
{
    // Closing may take this view away: keep what is needed on the stack.
    const PaletteCommand chosen = command;
    const QPointer<CommandPaletteView> self(this);
    const QPointer<QWidget> host(window());
    const Confirmation confirm = confirmation_;
    WindowState &window = window_;

    window.setPaletteShown(false);
    if (self)
        self->field_->clear();
    if (chosen.destructive && !(confirm && confirm(chosen, host.data())))
        return;
    if (chosen.perform)
        chosen.perform();
}

bool CommandPaletteView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
            return QWidget::eventFilter(watched, event);
        if (handleKey(key->key()))
            return true;
    } else if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void CommandPaletteView::mousePressEvent(QMouseEvent *event)
{
    // Beside the panel counts as the dimmed window around it.
    if (!panelRect().contains(event->position().toPoint()) && event->button() == Qt::LeftButton)
        window_.setPaletteShown(false);
    event->accept();
}

// The panel's height follows its results. Its shadow is blurred once, for a
// panel just tall enough that the rows in its middle lie beyond the blur's
// reach of the top and bottom edges: those rows are all alike, and any taller
// panel's shadow is the same top, one middle row repeated, and the same
// bottom. Typing then never blurs again.
void CommandPaletteView::drawShadow(QPainter &p, const QRectF &panel)
{
    const qreal dpr = devicePixelRatioF();
    // Three box passes of radius blur/2 reach 1.5 blur; the corners add their radius.
    const int edge = int(std::ceil(panelRadius + 1.5 * kShadowBlur)) + 1;
    const qreal referenceHeight = 2 * edge + 2;
    if (panel.height() < referenceHeight) {
        const QImage direct = Theme::shadow(Theme::roundedRect(QRectF(QPointF(), panel.size()), panelRadius),
                                            Theme::rgb(0, 0, 0, 0.25), kShadowBlur, dpr, &shadowOrigin_);
        p.drawImage(panel.topLeft() + shadowOrigin_ + QPointF(0, kShadowOffsetY), direct);
        shadowFor_ = QSizeF();
        return;
    }
    const QSizeF reference(panel.width(), referenceHeight);
    if (shadowFor_ != reference || shadow_.devicePixelRatio() != dpr) {
        shadow_ = Theme::shadow(Theme::roundedRect(QRectF(QPointF(), reference), panelRadius),
                                Theme::rgb(0, 0, 0, 0.25), kShadowBlur, dpr, &shadowOrigin_);
        shadowFor_ = reference;
    }
    // In device pixels: the reference's middle row, and how much taller the panel is.
    const int middle = int(std::lround((-shadowOrigin_.y() + referenceHeight / 2) * dpr));
    const int extra = int(std::lround((panel.height() - referenceHeight) * dpr));
    const QPointF at = panel.topLeft() + shadowOrigin_ + QPointF(0, kShadowOffsetY);
    const int w = shadow_.width(), h = shadow_.height();
    p.save();
    p.translate(at);
    p.scale(1 / dpr, 1 / dpr);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(0, 0, w, middle), shadow_, QRect(0, 0, w, middle));
    p.drawImage(QRect(0, middle, w, extra + 1), shadow_, QRect(0, middle, w, 1));
    p.drawImage(QRect(0, middle + extra + 1, w, h - middle - 1), shadow_, QRect(0, middle + 1, w, h - middle - 1));
    p.restore();
}

void CommandPaletteView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel(panelRect());
    const QPainterPath shape = Theme::roundedRect(panel, panelRadius);
    drawShadow(p, panel);

    const bool dark = Theme::isDark(palette());
    p.fillPath(shape, dark ? Theme::rgb(37, 38, 44, 0.97) : Theme::rgb(246, 246, 248, 0.97));
    // A 1-point border lying inside the shape.
    p.setPen(QPen(quaternary(palette()), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Theme::roundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), panelRadius - 0.5));
}
