#include "Ferrowick/shell/CommandPaletteView.h"

#include "Core/FuzzyMatcher.h"
#include "Core/Text.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/ServerRows.h"
#include "Ferrowick/shell/CommandRegistry.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEngine>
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

namespace {

// Room around the panel for its shadow (black 25 %, blur 30, 12 points down).
constexpr int kShadowSide = 48;
constexpr int kShadowTop = 40;
constexpr int kShadowBottom = 64;
constexpr qreal kShadowBlur = 30;
constexpr qreal kShadowOffsetY = 12;

constexpr qreal kBodyPoints = 13;
constexpr qreal kCaptionPoints = 10;
constexpr qreal kTitle3Points = 15;

// The foreground styles below the secondary one.
QColor tertiary(const QPalette &palette)
{
    return Theme::isDark(palette) ? Theme::rgb(255, 255, 255, 0.28) : Theme::rgb(0, 0, 0, 0.28);
}
QColor quaternary(const QPalette &palette)
{
    return Theme::isDark(palette) ? Theme::rgb(255, 255, 255, 0.12) : Theme::rgb(0, 0, 0, 0.1);
}
QColor destructiveRed(const QPalette &palette)
{
    return Theme::isDark(palette) ? Theme::rgb(255, 69, 58) : Theme::rgb(255, 59, 48);
}
QColor accent(const QPalette &palette) { return palette.color(QPalette::Highlight); }

// The "esc" key cap beside the search field.
class KeyHint : public QWidget {
public:
    KeyHint(const QString &text, QWidget *parent) : QWidget(parent), text_(text)
    {
        font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font_.setPixelSize(int(kCaptionPoints));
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

// The rounded panel. Its field and rows change at every key while what lies
// beneath them (the page, the dimming, the shadow and the panel's own fill)
// does not: the panel keeps those pixels as the window last drew them, and
// the field and rows paint them back under themselves. Such children are
// opaque, so a change of theirs repaints only them, never the page under
// the palette. Whenever anything beneath paints again, the panel draws it
// all once more and keeps the new pixels.
class PalettePanel : public QWidget {
public:
    explicit PalettePanel(QWidget *parent) : QWidget(parent) { qApp->installEventFilter(this); }

    // `child` paints the kept pixels under itself once there are some.
    void adopt(QWidget *child)
    {
        adopted_ << child;
        child->setAttribute(Qt::WA_OpaquePaintEvent, !kept_.isNull());
    }

    // What lies beneath changed: the next paint draws it all again.
    void forget()
    {
        if (!kept_.isNull()) {
            kept_ = QImage();
            setAdoptedOpaque(false);
        }
        update();
    }

    // The palette is about to change its own rows: the window's next paint
    // may paint beneath them because of that, not of a change beneath.
    void expectOwnChange() { ownChange_ = true; }

    // Puts back what lies beneath `area` of `child` (in its coordinates).
    void paintBeneath(QPainter &p, const QWidget *child, const QRect &area) const
    {
        if (kept_.isNull())
            return;
        const qreal dpr = kept_.devicePixelRatio();
        const QRectF source(QPointF(child->mapTo(this, area.topLeft())) * dpr, QSizeF(area.size()) * dpr);
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRectF(area), kept_, source);
        p.restore();
    }

protected:
    // Paints nothing of its own: in a paint of the whole panel it reads back
    // what the window drew beneath it, before its children draw over it.
    void paintEvent(QPaintEvent *event) override
    {
        if (!kept_.isNull() || !(QRegion(rect()) - event->region()).isEmpty())
            return;
        QPainter p(this);
        QBackingStore *store = window()->backingStore();
        QPaintEngine *engine = p.paintEngine();
        // Only a paint into the window's own buffer holds what lies beneath
        // (one into a fade's or a grab's image holds the palette alone).
        if (!store || !engine || engine->paintDevice() != store->paintDevice() ||
            engine->paintDevice()->devType() != QInternal::Image)
            return;
        const auto *device = static_cast<const QImage *>(engine->paintDevice());
        const QRect whole = p.deviceTransform().mapRect(QRectF(rect())).toAlignedRect();
        if (!device->rect().contains(whole))
            return;
        kept_ = device->copy(whole);
        kept_.setDevicePixelRatio(device->devicePixelRatio());
        setAdoptedOpaque(true);
    }
    // Something beneath the panel painted again: its new pixels are kept
    // from the next paint on (this one still shows the kept ones whole).
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest && watched == window()) {
            ownPass_ = std::exchange(ownChange_, false);
            return false;
        }
        if (event->type() != QEvent::Paint || kept_.isNull() || forgetting_ || ownPass_)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || w == this || isAncestorOf(w) || w->window() != window())
            return false;
        const QRect painted = static_cast<QPaintEvent *>(event)->rect();
        if (QRect(mapFrom(window(), w->mapTo(window(), painted.topLeft())), painted.size()).intersects(rect())) {
            forgetting_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    forgetting_ = false;
                    forget();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        forget();
    }
    void changeEvent(QEvent *event) override
    {
        // A disabled palette is fading out through an effect, which draws it
        // apart from the window: it paints everything again, as does a new
        // theme.
        if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange ||
            event->type() == QEvent::StyleChange)
            forget();
        QWidget::changeEvent(event);
    }

private:
    void setAdoptedOpaque(bool on)
    {
        for (QWidget *w : std::as_const(adopted_))
            if (w)
                w->setAttribute(Qt::WA_OpaquePaintEvent, on);
    }

    QImage kept_;
    QList<QPointer<QWidget>> adopted_;
    bool forgetting_ = false;
    bool ownChange_ = false;
    bool ownPass_ = false; // the window paints the palette's own change
};

namespace {

// A widget of the panel that puts back what lies beneath it, then paints
// its own.
template <typename Base>
class OverPanel : public Base {
public:
    template <typename... Args>
    explicit OverPanel(PalettePanel *panel, Args &&...args) : Base(std::forward<Args>(args)...), panel_(panel)
    {
        panel->adopt(this);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            QPainter p(this);
            panel_->paintBeneath(p, this, event->rect());
        }
        Base::paintEvent(event);
    }

private:
    PalettePanel *panel_;
};

// The list: its viewport too puts back what lies beneath it, so rows that
// come, go or move repaint only the list.
class PaletteList : public QScrollArea {
public:
    PaletteList(PalettePanel *panel, QWidget *parent) : QScrollArea(parent), panel_(panel)
    {
        panel->adopt(viewport());
        setVerticalScrollBar(new OverPanel<QScrollBar>(panel, Qt::Vertical, this));
    }

protected:
    // The viewport's paints come here.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(viewport());
        panel_->paintBeneath(p, viewport(), event->rect());
    }

private:
    PalettePanel *panel_;
};

} // namespace

// One command: its symbol, title and subtitle, and its group at the end.
class PaletteRow : public QAbstractButton {
public:
    PaletteRow(PalettePanel *panel, QWidget *parent) : QAbstractButton(parent), panel_(panel)
    {
        panel->adopt(this);
        setCheckable(true); // the highlight, as assistive tools read it
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    const PaletteCommand &command() const { return command_; }
    void setCommand(const PaletteCommand &command)
    {
        // The action may differ while the row looks the same: keep it, paint nothing.
        const bool same = command.id == command_.id && command.title == command_.title &&
                          command.subtitle == command_.subtitle && command.symbol == command_.symbol &&
                          command.group == command_.group && command.destructive == command_.destructive;
        if (same && !command_.id.isEmpty()) {
            command_ = command;
            return;
        }
        const bool twoLines = !command.subtitle.isEmpty();
        const bool resize = twoLines != !command_.subtitle.isEmpty() || command_.id.isEmpty();
        command_ = command;
        QStringList parts{command.title};
        if (twoLines)
            parts << command.subtitle;
        parts << command.group;
        setAccessibleName(parts.join(QStringLiteral(", ")));
        if (resize)
            setFixedHeight(rowHeight(twoLines));
        update();
    }
    void setHighlighted(bool on)
    {
        if (isChecked() != on) {
            setChecked(on);
            update();
        }
    }

    static int rowHeight(bool twoLines)
    {
        const qreal title = QFontMetricsF(Theme::font(kBodyPoints)).height();
        const qreal caption = QFontMetricsF(Theme::font(kCaptionPoints)).height();
        return int(std::ceil(7 + (twoLines ? title + 1 + caption : std::max<qreal>(title, 16)) + 7));
    }
    QSize sizeHint() const override { return {CommandPaletteView::panelWidth - 12, height()}; }

protected:
    void nextCheckState() override {} // a click runs the command; the highlight follows the palette
    // A move may copy the row's pixels along, with what lay beneath its old place.
    void moveEvent(QMoveEvent *) override { update(); }
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        panel_->paintBeneath(p, this, event->rect());
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette &pal = palette();
        if (isChecked())
            p.fillPath(Theme::roundedRect(QRectF(rect()), 8), Theme::withOpacity(accent(pal), 0.18));

        const qreal symbolFrame = 22, symbolSize = 15;
        QRectF area = QRectF(rect()).adjusted(12, 7, -12, -7);
        const QColor symbolColor = command_.destructive ? destructiveRed(pal) : accent(pal);
        const QPixmap symbol = Theme::symbol(command_.symbol, symbolColor, symbolSize, devicePixelRatioF());
        if (!symbol.isNull()) {
            const QRectF frame(area.left() + (symbolFrame - symbolSize) / 2, area.center().y() - symbolSize / 2,
                               symbolSize, symbolSize);
            p.drawPixmap(frame, symbol, QRectF(symbol.rect()));
        }
        area.setLeft(area.left() + symbolFrame + 10);

        // The group takes the end; the texts the rest, one line each.
        const QFont caption = Theme::font(kCaptionPoints);
        const QFontMetricsF captionMetrics(caption);
        const qreal groupWidth = captionMetrics.horizontalAdvance(command_.group);
        p.setFont(caption);
        p.setPen(tertiary(pal));
        p.drawText(QRectF(area.right() - groupWidth, area.top(), groupWidth, area.height()),
                   Qt::AlignRight | Qt::AlignVCenter, command_.group);
        const qreal textWidth = std::max<qreal>(0, area.width() - groupWidth - 10);

        const QFont body = Theme::font(kBodyPoints);
        const QFontMetricsF bodyMetrics(body);
        p.setFont(body);
        p.setPen(Theme::primary(pal));
        if (command_.subtitle.isEmpty()) {
            p.drawText(QRectF(area.left(), area.top(), textWidth, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       bodyMetrics.elidedText(command_.title, Qt::ElideRight, textWidth));
            return;
        }
        const qreal titleHeight = bodyMetrics.height();
        p.drawText(QRectF(area.left(), area.top(), textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   bodyMetrics.elidedText(command_.title, Qt::ElideRight, textWidth));
        p.setFont(caption);
        p.setPen(Theme::secondary(pal));
        p.drawText(QRectF(area.left(), area.top() + titleHeight + 1, textWidth, captionMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   captionMetrics.elidedText(command_.subtitle, Qt::ElideRight, textWidth));
    }

private:
    PalettePanel *panel_;
    PaletteCommand command_;
};

// ---- State ----------------------------------------------------------------

QList<PaletteCommand> CommandPaletteView::State::rank(const QString &query, const QList<PaletteCommand> &commands)
{
    QList<PaletteCommand> ranked =
        Core::FuzzyMatcher::rank(query, commands, [](const PaletteCommand &c) { return c.searchText(); });
    if (ranked.size() > maxResults)
        ranked.resize(maxResults);
    return ranked;
}

void CommandPaletteView::State::setQuery(const QString &query)
{
    query_ = query;
    selectedID_.reset();
    rerank();
}

void CommandPaletteView::State::setQuery(const QString &query, const QList<PaletteCommand> &commands)
{
    query_ = query;
    selectedID_.reset();
    takeCommands(commands);
    rerank();
}

void CommandPaletteView::State::setCommands(const QList<PaletteCommand> &commands)
{
    takeCommands(commands);
    rerank();
}

void CommandPaletteView::State::takeCommands(const QList<PaletteCommand> &commands)
{
    // A rebuilt list mostly repeats the last one in the same order: a text
    // unchanged at its place keeps what the matcher made of it.
    QList<Core::FuzzyMatcher::PreparedText> prepared;
    QStringList texts;
    prepared.reserve(commands.size());
    texts.reserve(commands.size());
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const QString text = commands[i].searchText();
        if (i < searchTexts_.size() && searchTexts_[i] == text)
            prepared.append(prepared_[i]);
        else
            prepared.append(Core::FuzzyMatcher::prepare(text));
        texts.append(text);
    }
    commands_ = commands;
    prepared_ = std::move(prepared);
    searchTexts_ = std::move(texts);
}

void CommandPaletteView::State::rerank()
{
    results_.clear();
    for (qsizetype i : Core::FuzzyMatcher::rankPrepared(query_, prepared_)) {
        if (results_.size() == maxResults)
            break;
        results_.append(commands_[i]);
    }
}

std::optional<qsizetype> CommandPaletteView::State::selectedIndex() const
{
    if (!selectedID_) {
        if (results_.isEmpty())
            return std::nullopt;
        return 0;
    }
    for (qsizetype i = 0; i < results_.size(); ++i) {
        if (results_[i].id == *selectedID_)
            return i;
    }
    return std::nullopt;
}

const PaletteCommand *CommandPaletteView::State::selectedCommand() const
{
    const auto index = selectedIndex();
    return index ? &results_[*index] : nullptr;
}

void CommandPaletteView::State::moveDown()
{
    if (results_.isEmpty())
        return;
    const qsizetype next = std::min(results_.size() - 1, selectedIndex().value_or(-1) + 1);
    selectedID_ = results_[next].id;
}

void CommandPaletteView::State::moveUp()
{
    if (results_.isEmpty())
        return;
    const qsizetype next = std::max<qsizetype>(0, selectedIndex().value_or(1) - 1);
    selectedID_ = results_[next].id;
}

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
    field_->setFont(Theme::font(kTitle3Points));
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
    none->setFont(Theme::font(kBodyPoints));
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
