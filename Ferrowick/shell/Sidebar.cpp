/*
 * Paints the navigation column and keeps its rows in step with the selection in `WindowState`. A
 * click on a row or on the memory card only writes that selection; the resulting change signal
 * leads to syncSelection, which marks the rows and moves the marker. The marker belongs to the
 * list behind the rows, so a row paints no selected background of its own. Memory figures take a
 * separate path, from setMemory into the card, which repaints just the areas whose content
 * changed. Measuring and painting share the same geometry helpers, and those must stay in
 * agreement.
 */
#include "Ferrowick/shell/Sidebar.h"

#include "Ferrowick/shell/FeatureCatalog.h"
#include "Ferrowick/shell/Shortcuts.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/CardShadow.h"
#include "Ferrowick/ui/ClearScrollArea.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr qreal kOuterPadding = 10; // around each row's button
constexpr qreal kInnerPadding = 12; // inside the button
constexpr qreal kSymbolFrame = 24;
constexpr qreal kRowGap = 12;
constexpr qreal kPillRadius = 10;
constexpr int kSlideMs = 320; // the section change's spring, without bounce

bool isDarkWidget(const QWidget *w) { return Theme::isDark(w->palette()); }

// The application's icon and name.
class SidebarHeader : public QWidget {
public:
    // 8 above the icon, 30 for the icon and 12 below; paintEvent relies on the same 8 and 30.
    explicit SidebarHeader(QWidget *parent) : QWidget(parent) { setFixedHeight(8 + 30 + 12); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPixmap icon = Theme::applicationIcon(30, devicePixelRatioF());
        // The source rectangle is in the pixmap's own pixels and the target in logical units, so
        // the icon covers 30 by 30 units at any pixel ratio.
        p.drawPixmap(QRectF(16, 8, 30, 30), icon, QRectF(icon.rect()));
        p.setFont(Theme::font(16, QFont::DemiBold));
        p.setPen(Theme::primary(palette()));
        p.drawText(QRectF(16 + 30 + 10, 8, width() - 56 - 16, 30), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Ferrowick"));
    }
};

// A group's title in small capitals.
class GroupTitle : public QWidget {
public:
    GroupTitle(const QString &title, QWidget *parent) : QWidget(parent), title_(title.toUpper())
    {
        // 12 above the text and 4 below it, the same 16 that paintEvent takes off the height.
        // Rounding up keeps a fractional font height from being cut.
        setFixedHeight(int(std::ceil(12 + QFontMetricsF(font()).height() + 4)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(Theme::withOpacity(Theme::primary(palette()), 0.55));
        // The 22 at each side equals a row's outer and inner padding, 10 + 12, so titles line up
        // with the left edge of the rows' content.
        p.drawText(QRectF(22, 12, width() - 44, height() - 16), Qt::AlignLeft | Qt::AlignVCenter, title_);
    }
    // Hides QWidget::font() within this class, so the constructor measures with the same font that
    // paintEvent draws with.
    QFont font() const
    {
        QFont f = Theme::font(10, QFont::DemiBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        return f;
    }

private:
    QString title_;
};

} // namespace

// The rows of all groups, with the selection marker drawn behind them so it
// can slide from row to row. Tab leaves it from any row.
class SidebarList : public QWidget, public AccessibleParts {
    Q_OBJECT
public:
    explicit SidebarList(QWidget *parent) : QWidget(parent)
    {
        setAccessibleName(QStringLiteral("Pages"));
        Accessible::describe(this);
        slide_ = new QVariantAnimation(this);
        slide_->setDuration(kSlideMs);
        slide_->setEasingCurve(QEasingCurve::OutCubic);
        connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            pill_ = v.toRectF();
            update();
        });
    }

    // Slides only when asked to, when the marker already has a place and when the list is visible;
    // otherwise it jumps. A slide starts from the current `pill_`, so a new selection in mid-slide
    // carries on from where the marker stands. `target_` changes at once, so the marker takes the
    // new row's tint while it is still travelling. With a null row, paintEvent draws no marker.
    void moveMarker(SidebarItem *to, bool animated)
    {
        target_ = to;
        const QRectF end = markerRect(to);
        if (animated && !pill_.isEmpty() && isVisible()) {
            slide_->stop();
            slide_->setStartValue(pill_);
            slide_->setEndValue(end);
            slide_->start();
        } else {
            slide_->stop();
            pill_ = end;
            update();
        }
    }
    QRectF marker() const { return pill_; }
    QAccessible::Role accessibleRole() const override { return QAccessible::PageTabList; }

protected:
    bool focusNextPrevChild(bool next) override { return Accessible::focusPast(this, next); }
    // Qt lets the layout place the rows before this handler runs, so the marker is taken from
    // their new geometry. Jumping also ends a slide that was heading for an outdated position.
    void resizeEvent(QResizeEvent *) override { moveMarker(target_, false); }
    void paintEvent(QPaintEvent *) override
    {
        if (!target_ || pill_.isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tone = target_->tint();
        const QPainterPath shape = Theme::roundedRect(pill_, kPillRadius);
        // The glow is blurred again only for another size or tint; while the
        // marker slides it is moved, not redrawn.
        if (glow_.isNull() || glowSize_ != pill_.size() || glowTone_ != tone || glowDpr_ != devicePixelRatioF()) {
            // The shape is built at the origin and `glowOrigin_` holds the image's offset from it,
            // which is why one image can be drawn at any marker position. The pixel ratio is part
            // of the cache check because the image is rendered for one ratio.
            glow_ = Theme::shadow(Theme::roundedRect(QRectF(QPointF(), pill_.size()), kPillRadius),
                                  Theme::withOpacity(tone, 0.5), 10, devicePixelRatioF(), &glowOrigin_);
            glowSize_ = pill_.size();
            glowTone_ = tone;
            glowDpr_ = devicePixelRatioF();
        }
        p.drawImage(pill_.topLeft() + glowOrigin_, glow_);
        p.fillPath(shape, Theme::withOpacity(Theme::primary(palette()), 0.12));
        p.setPen(QPen(Theme::withOpacity(tone, 0.55), 1));
        // A stroke is centred on its path, so insetting by half its width keeps the 1-unit line
        // inside the fill. The radius shrinks by the same half to keep the corners parallel.
        p.drawPath(Theme::roundedRect(pill_.adjusted(0.5, 0.5, -0.5, -0.5), kPillRadius - 0.5));
    }

private:
    // Rows report their button in their own coordinates; adding the row's position gives list
    // coordinates. This holds because the rows are direct children of the list.
    QRectF markerRect(SidebarItem *item) const
    {
        if (!item)
            return {};
        return item->buttonRect().translated(item->pos());
    }

    QVariantAnimation *slide_ = nullptr;
    SidebarItem *target_ = nullptr;
    QRectF pill_;
    QImage glow_;
    QPointF glowOrigin_;
    QSizeF glowSize_;
    QColor glowTone_;
    qreal glowDpr_ = 0;
};

// The card at the bottom: memory in use and a gauge in the pressure colour.
class SidebarMemoryCard : public QAbstractButton {
public:
    explicit SidebarMemoryCard(QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(Qt::ArrowCursor);
        // The margins take 32, the padding 28, and the gap and gauge 8 + 7, so the card is 75 plus
        // the text row. The 8 and 7 must match gaugeTrack.
        setFixedHeight(int(std::ceil(kMargin * 2 + GlassPad * 2 + rowHeight() + 8 + 7)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setStats(const Core::MemoryStats &stats)
    {
        setToolTip(Sidebar::pressureHelp(stats.pressure));
        setAccessibleName(Sidebar::memoryCardName(stats));
        setAccessibleDescription(toolTip());
        // Repainted only where what it draws changes: the figures to one
        // decimal, and the gauge by a quarter of a pixel or in colour.
        const QString text = Sidebar::memoryText(stats.used, stats.total);
        // Has to be worked out before `stats_` is overwritten, since it compares the new fill and
        // pressure with those last stored.
        const bool gauge = gaugeWidth(stats) != gaugeWidth(stats_) || stats.pressure != stats_.pressure;
        stats_ = stats;
        if (text != shownText_) {
            // The figures stand at the right end of the row: the wider of the
            // old and the new text is all that changes there.
            const qreal width = QFontMetricsF(Theme::font(11)).horizontalAdvance(text);
            update(figuresPart(std::max(width, shownWidth_)));
            shownText_ = text;
            shownWidth_ = width;
        }
        if (gauge)
            update(gaugeTrack().toAlignedRect().adjusted(-1, -1, 1, 1));
    }
    qreal trackWidth() const { return width() - 2 * kMargin - 2 * GlassPad; }
    // The fill's width in quarter pixels: memory moves by a few pages on
    // every pass, which no eye can tell on the gauge.
    qreal gaugeWidth(const Core::MemoryStats &stats) const
    {
        // In the 228-wide column the track is 228 - 32 - 28 = 168, so 12 of 32 gives a fill of 63.
        // setStats and paintEvent both use this value, so the test for a repaint matches what is
        // drawn.
        return std::round(Sidebar::gaugeFillWidth(trackWidth(), stats.used, stats.total) * 4) / 4;
    }

protected:
    // Repaints the card's background within the exposed region, then each part of the content that
    // the region touches. The rectangles tested here must cover those passed to update in
    // setStats; a part left out after its background was repainted would vanish.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkWidget(this);
        const QRect card = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
        const QRegion &area = event->region();
        CardShadow::paint(p, card, 12, dark, devicePixelRatioF(), area);
        Theme::paintCardSurface(p, card, 12, dark, area);
        if (Accessible::showsFocus(this))
            Accessible::paintFocusRing(p, card.adjusted(-3, -3, 3, 3), 15, palette());

        // Only the parts the repaint reaches are drawn: the figures change
        // on their own at most passes (see setStats).
        const QRectF content = contentRect();
        const QColor dim = Theme::withOpacity(Theme::primary(palette()), 0.55);
        const qreal row = rowHeight();
        const QFont title = Theme::font(11, QFont::Medium);
        // A negative width means not yet measured; the fixed title is measured once, at the first
        // paint.
        if (titleWidth_ < 0)
            titleWidth_ = QFontMetricsF(title).horizontalAdvance(QStringLiteral("Memory"));
        const QRectF titlePart(content.left(), content.top(), 11 + 4 + titleWidth_, row);
        if (area.intersects(titlePart.toAlignedRect().adjusted(-2, -2, 2, 2))) {
            const QPixmap chip = Theme::symbol(QStringLiteral("memorychip"), dim, 11, devicePixelRatioF());
            p.drawPixmap(QRectF(content.left(), content.top() + (row - 11) / 2, 11, 11), chip, QRectF(chip.rect()));
            p.setPen(dim);
            p.setFont(title);
            p.drawText(QRectF(content.left() + 11 + 4, content.top(), content.width(), row),
                       Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Memory"));
        }
        if (area.intersects(figuresPart(shownWidth_))) {
            p.setPen(dim);
            p.setFont(Theme::font(11));
            p.drawText(QRectF(content.left(), content.top(), content.width(), row), Qt::AlignRight | Qt::AlignVCenter,
                       shownText_);
        }

        const QRectF track = gaugeTrack();
        if (!area.intersects(track.toAlignedRect().adjusted(-1, -1, 1, 1)))
            return;
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(Theme::primary(palette()), 0.12));
        p.drawRoundedRect(track, 3.5, 3.5);
        const QColor tone = pressureColor(stats_.pressure);
        // Never empty, because the fill has a minimum of 6: a narrow bar shows even with no memory
        // in use.
        const QRectF fill(track.left(), track.top(), gaugeWidth(stats_), track.height());
        // The gradient spans the fill rather than the track, so the full colour is reached at the
        // fill's right end whatever its length.
        QLinearGradient gradient(fill.topLeft(), fill.topRight());
        gradient.setColorAt(0, Theme::withOpacity(tone, 0.7));
        gradient.setColorAt(1, tone);
        p.setBrush(gradient);
        p.drawRoundedRect(fill, 3.5, 3.5);
    }

private:
    static constexpr qreal kMargin = 16;
    static constexpr qreal GlassPad = 14;
    // At least 11, the size of the chip symbol that shares the row with the text.
    static qreal rowHeight() { return std::max<qreal>(QFontMetricsF(Theme::font(11)).height(), 11); }
    QRectF contentRect() const
    {
        return QRectF(rect()).adjusted(kMargin + GlassPad, kMargin + GlassPad, -kMargin - GlassPad,
                                       -kMargin - GlassPad);
    }
    QRectF textRow() const
    {
        const QRectF content = contentRect();
        return QRectF(content.left(), content.top(), content.width(), rowHeight());
    }
    // Where figures `width` wide stand at the right end of the text row,
    // with room for antialiased edges.
    QRect figuresPart(qreal width) const
    {
        const QRectF row = textRow();
        return QRectF(row.right() - width, row.top(), width, row.height()).toAlignedRect().adjusted(-2, -2, 2, 2);
    }
    QRectF gaugeTrack() const
    {
        const QRectF content = contentRect();
        return QRectF(content.left(), content.top() + rowHeight() + 8, content.width(), 7);
    }

    Core::MemoryStats stats_ = Core::MemoryStats::zero;
    QString shownText_ = Sidebar::memoryText(0, 0);
    // Initialised from `shownText_`, so it must stay declared after it. paintEvent uses this width
    // to find the figures' area, so the two have to change together, as they do in setStats.
    qreal shownWidth_ = QFontMetricsF(Theme::font(11)).horizontalAdvance(shownText_);
    qreal titleWidth_ = -1;
};

SidebarItem::SidebarItem(const FeatureUi::Page &page, std::optional<QChar> digit, QWidget *parent)
    : QAbstractButton(parent), page_(page), digit_(digit)
{
    // A click makes QAbstractButton toggle the check before it emits clicked, and the handler
    // below toggles it back. That handler must be connected before the one Sidebar adds. For an
    // unselected row the check goes on, then off, and setSelected turns it on when the selection
    // change arrives. In the other order setSelected would find the row already checked and return
    // early, and the handler would then uncheck it.
    setCheckable(true);
    setAutoExclusive(false);
    setText(page.title);
    setAccessibleName(page.title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    Accessible::describe(this);
    // Clicking a selected row keeps it selected: the model decides.
    connect(
        this, &QAbstractButton::clicked, this, [this] { setChecked(!isChecked()); }, Qt::DirectConnection);
}

void SidebarItem::setSelected(bool selected)
{
    // The selected row is where Tab enters the list; the others are reached
    // with the arrow keys.
    setFocusPolicy(selected ? Qt::TabFocus : Qt::NoFocus);
    if (selected == isChecked())
        return;
    setChecked(selected);
    // These flags name which state changed, not its new value, so `selected` is set for a row that
    // was just deselected too.
    QAccessible::State changed;
    changed.selected = true;
    Accessible::stateChanged(this, changed);
}

// Presents the row as a selectable tab instead of a checkable button. It is reported focusable
// even while its focus policy is Qt::NoFocus, because the arrow keys can still give it the focus.
void SidebarItem::addAccessibleState(QAccessible::State &state) const
{
    state.focusable = true;
    state.selectable = true;
    state.selected = isChecked();
    state.checkable = false;
    state.checked = false;
}

QStringList SidebarItem::accessibleActions() const { return {QAccessibleActionInterface::pressAction()}; }

void SidebarItem::doAccessibleAction(const QString &action)
{
    if (action == QAccessibleActionInterface::pressAction())
        click();
}

// Return selects the row, while the arrows move the focus and leave the selection alone. Space and
// other keys go to the base class. An arrow is consumed even at the first or last row, so the base
// class never applies its own arrow handling.
void SidebarItem::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && event->modifiers() == Qt::NoModifier) {
        // The next row up or down, over the group titles; none past the ends.
        const QList<SidebarItem *> rows = parentWidget()->findChildren<SidebarItem *>(Qt::FindDirectChildrenOnly);
        // findChildren lists the rows in the order they were created, which is the order Sidebar
        // adds them to the layout. Up on the first row gives -1 and Down on the last gives the
        // size, and both fail the range test.
        const qsizetype at = rows.indexOf(this) + (key == Qt::Key_Down ? 1 : -1);
        if (at >= 0 && at < rows.size()) {
            // Qt sets this attribute itself for focus moved by Tab or a shortcut.
            // Qt::OtherFocusReason is neither, so it is set by hand to mark the move as made from
            // the keyboard.
            window()->setAttribute(Qt::WA_KeyboardFocusChange);
            // setFocus works whatever the focus policy is, so unselected rows can be reached here
            // although Tab skips them.
            rows[at]->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SidebarItem::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    update();
}

void SidebarItem::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

QString SidebarItem::shortcutHint() const { return Shortcuts::sectionHint(digit_); }

// Shared by the row's painting and the list's marker, so both have the same edges: a 228-wide row
// has a button 208 wide, starting at x = 10.
QRectF SidebarItem::buttonRect() const { return QRectF(rect()).adjusted(kOuterPadding, 0, -kOuterPadding, 0); }

QSize SidebarItem::sizeHint() const
{
    // No less than the 15-unit symbol, so a row is at least 8 + 15 + 8 = 31 high.
    const qreal line = std::max<qreal>(QFontMetricsF(Theme::font(13)).height(), 15);
    return QSize(Sidebar::columnWidth, int(std::ceil(8 + line + 8)));
}

// Draws a background just for a hovered row that is not selected, since the list's marker already
// lies behind the selected one.
void SidebarItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF button = buttonRect();
    const bool selected = isChecked();
    const QColor primary = Theme::primary(palette());
    if (!selected && hovering_)
        p.fillPath(Theme::roundedRect(button, kPillRadius), Theme::withOpacity(primary, 0.05));

    const QRectF label = button.adjusted(kInnerPadding, 0, -kInnerPadding, 0);
    const QColor symbolColor = selected ? page_.tint : Theme::withOpacity(primary, 0.55);
    const QPixmap icon = Theme::symbol(page_.symbol, symbolColor, 15, devicePixelRatioF());
    // Centres the 15-unit symbol in its 24-unit frame: (24 - 15) / 2 = 4.5 from the frame's left
    // edge.
    p.drawPixmap(QRectF(label.left() + (kSymbolFrame - 15) / 2, label.center().y() - 7.5, 15, 15), icon,
                 QRectF(icon.rect()));

    const QFont hintFont = Theme::font(10);
    const qreal hintWidth = QFontMetricsF(hintFont).horizontalAdvance(shortcutHint());
    const qreal titleLeft = label.left() + kSymbolFrame + kRowGap;
    // The title starts at 10 + 12 + 24 + 12 = 58 and ends one gap before the hint's space. A page
    // without a digit has an empty hint of zero width, so just the gap is kept free.
    const QRectF titleRect(titleLeft, label.top(), label.right() - hintWidth - kRowGap - titleLeft, label.height());
    p.setFont(Theme::font(13, selected ? QFont::Medium : QFont::Normal));
    p.setPen(selected ? primary : Theme::withOpacity(primary, 0.75));
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, page_.title);

    if (Accessible::showsFocus(this))
        Accessible::paintFocusRing(p, button, kPillRadius, palette());

    // The hint keeps its space when hidden, so the title never shifts.
    if (hovering_) {
        p.setFont(hintFont);
        p.setPen(Theme::withOpacity(primary, 0.35));
        p.drawText(QRectF(label.right() - hintWidth, label.top(), hintWidth, label.height()),
                   Qt::AlignRight | Qt::AlignVCenter, shortcutHint());
    }
}

void SidebarItem::enterEvent(QEnterEvent *event)
{
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarItem::leaveEvent(QEvent *event)
{
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Holds `window` by reference, so it must outlive the sidebar. The rows and the list have to exist
// before the first syncSelection at the end, which places the marker without a slide.
Sidebar::Sidebar(WindowState &window, const FeatureCatalog &pages, QWidget *parent) : QWidget(parent), window_(window)
{
    setFixedWidth(columnWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new SidebarHeader(this));

    list_ = new SidebarList(this);
    auto *rows = new QVBoxLayout(list_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    for (const FeatureCatalog::Group &group : pages.groups()) {
        rows->addWidget(new GroupTitle(group.title, list_));
        for (Section s : group.sections) {
            // The page is dereferenced unchecked, so each section listed in a group must have a
            // page in the catalog.
            auto *row = new SidebarItem(*pages.page(s), pages.shortcut(s), list_);
            connect(row, &QAbstractButton::clicked, this, [this, s] { window_.setSelection(s); });
            rows->addWidget(row);
            items_.insert(s, row);
        }
    }
    rows->addStretch(1);
    auto *scroll = new ClearScrollArea(list_, this);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The stretch gives the scroll area the spare height, which keeps the memory card at the
    // bottom.
    column->addWidget(scroll, 1);

    card_ = new SidebarMemoryCard(this);
    connect(card_, &QAbstractButton::clicked, this, [this] { window_.setSelection(Section::memory); });
    column->addWidget(card_);

    connect(&window_, &WindowState::selectionChanged, this, [this] { syncSelection(true); });
    syncSelection(false);
}

// Defined here because converting to QAbstractButton needs the card's full type, which the header
// only declares.
QAbstractButton *Sidebar::memoryCard() const { return card_; }

void Sidebar::setMemory(const Core::MemoryStats &memory) { card_->setStats(memory); }

void Sidebar::focusSelection()
{
    // No selection counts as the overview, as in syncSelection. The lookup gives null for a
    // section without a row, and then the focus stays where it is.
    if (SidebarItem *row = items_.value(window_.selection().value_or(Section::overview)))
        row->setFocus(Qt::OtherFocusReason);
}

// Moves the laid-out children down, while paintEvent still fills the whole rectangle, so the
// background reaches up behind the inset.
void Sidebar::setTopInset(int inset) { setContentsMargins(0, inset, 0, 0); }

// Passes over all the rows, but setSelected changes the check and announces it only where it
// differs, normally for the old and the new row. The hash has no fixed order, so either may be
// announced first. A section without a row gives a null target, which removes the marker.
void Sidebar::syncSelection(bool animated)
{
    const Section selected = window_.selection().value_or(Section::overview);
    for (auto it = items_.cbegin(); it != items_.cend(); ++it)
        it.value()->setSelected(it.key() == selected);
    list_->moveMarker(items_.value(selected), animated);
}

QString Sidebar::memoryText(quint64 used, quint64 total)
{
    return gigabyteString(used) + QStringLiteral(" / ") + gigabyteString(total);
}

QString Sidebar::memoryCardName(const Core::MemoryStats &stats)
{
    return QStringLiteral("Memory ") + memoryText(stats.used, stats.total);
}

QString Sidebar::pressureHelp(Core::PressureLevel level)
{
    return QStringLiteral("Memory pressure: ") + Core::label(level);
}

qreal Sidebar::gaugeFillWidth(qreal trackWidth, quint64 used, quint64 total)
{
    // Converted to double before dividing, as integer division would give 0 for any share below
    // one. On a 168-wide track, 8 of 32 gives 42, while 1 of 64 gives 2.625, rounded to 3 and then
    // raised to 6.
    const double share = total == 0 ? 0.0 : double(used) / double(total);
    return std::max(6.0, std::round(trackWidth * share));
}

void Sidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Black at an alpha of 46 in a dark theme (0.18 * 255 = 45.9) or 10 in a light one (10.2),
    // which darkens what lies behind.
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround((Theme::isDark(palette()) ? 0.18 : 0.04) * 255))));
    p.fillRect(QRectF(width() - 1, 0, 1, height()), Theme::withOpacity(Theme::primary(palette()), 0.07));
}

#include "Sidebar.moc"
