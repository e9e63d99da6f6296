/*
 * Shows one app group as a card of fixed height and hands its quit clicks and menu picks to the
 * closures it was given. Pointer and focus changes both end in syncButtons(), which asks
 * showsButtons() and then fades the button row or switches it at once. setGroup() takes the
 * figures of a later pass and repaints only the text lines that read differently, so the line
 * rectangles must match what paintEvent() draws. Belonging to the desktop session overrides hover
 * and focus: such a card shows no buttons, and its menu has an inert mark in place of the quit
 * entries.
 */
#include "Ferrowick/features/memory/ui/AppGroupCard.h"

#include "Ferrowick/features/memory/ui/SmallButton.h"
#include "Ferrowick/model/DesktopSession.h"
#include "Ferrowick/ui/AppIcon.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

constexpr int textGap = 12;    // icon to text, text to buttons
constexpr int lineSpacing = 3; // name line to caption line
constexpr int partSpacing = 6; // between the caption's parts
constexpr int fadeMs = 120;

} // namespace

AppGroupCard::AppGroupCard(const Core::AppGroup &group, Action quit, Action forceQuit, bool leaking, bool sessionPart,
                           QWidget *parent)
    : GlassCard(14, parent), group_(group), quitAction_(std::move(quit)), forceQuitAction_(std::move(forceQuit)),
      leaking_(leaking), sessionPart_(sessionPart)
{
    setFixedHeight(cardHeight);
    // No shadow of its own: a grid of cards draws all their shadows in one
    // pass, under all the cards.
    setCastsShadow(false);
    setMinimumWidth(200);
    // Focused by the grid's Tab or a click; never a stop of the window's own
    // Tab chain, whose order is the order the cards were built in.
    setFocusPolicy(Qt::ClickFocus);
    Accessible::describe(this);
    icon_ = new AppIcon(group_.bundlePath.value_or(group_.key), group_.isApp, this);
    icon_->setGeometry(padding, padding, iconSide, iconSide);

    buttons_ = new QWidget(this);
    auto *row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    quit_ = smallButton(QStringLiteral("Quit"), false, buttons_);
    forceQuit_ = smallButton(QStringLiteral("Force Quit\u2026"), true, buttons_);
    row->addWidget(quit_);
    row->addWidget(forceQuit_);
    // Focus events go to the button itself, not to the card, so the card watches both through
    // eventFilter(). The grid's Tab reaches them through focusStops().
    for (QPushButton *b : {quit_, forceQuit_}) {
        b->setFocusPolicy(Qt::ClickFocus);
        b->installEventFilter(this);
    }
    // The flag is read at the click, so a card that setGroup() has since marked as the session's
    // passes nothing on. Calling an empty std::function would throw, hence the first check.
    connect(quit_, &QPushButton::clicked, this, [this] {
        if (quitAction_ && !sessionPart_)
            quitAction_();
    });
    connect(forceQuit_, &QPushButton::clicked, this, [this] {
        if (forceQuitAction_ && !sessionPart_)
            forceQuitAction_();
    });
    setToolTip(sessionPart_ ? DesktopSession::mark() : QString());
    fade_ = new QGraphicsOpacityEffect(buttons_);
    fade_->setOpacity(0);
    buttons_->setGraphicsEffect(fade_);
    fadeAnimation_ = new QPropertyAnimation(fade_, "opacity", this);
    fadeAnimation_->setDuration(fadeMs);
    fadeAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    // The row is hidden only at the end, so that the fade out can be seen. The handler goes by
    // buttonsShown_, the state wanted now, and not by which way the fade ran.
    connect(fadeAnimation_, &QPropertyAnimation::finished, this, [this] {
        if (!buttonsShown_)
            buttons_->hide();
        else
            fade_->setEnabled(false); // fully shown: paint without the effect
    });
    buttons_->hide();
    placeButtons();
    syncAccessibleText();
}

void AppGroupCard::setGroup(const Core::AppGroup &group, bool leaking, bool sessionPart)
{
    if (group == group_ && leaking == leaking_ && sessionPart == sessionPart_)
        return;
    if (sessionPart != sessionPart_) {
        sessionPart_ = sessionPart;
        setToolTip(sessionPart_ ? DesktopSession::mark() : QString());
        // The buttons follow at once: gone from a card that became the
        // session's, shown on one under the pointer or focus that stopped
        // being it.
        fadeAnimation_->stop();
        buttonsShown_ = showsButtons();
        fade_->setOpacity(buttonsShown_ ? 1 : 0);
        fade_->setEnabled(!buttonsShown_);
        buttons_->setVisible(buttonsShown_);
        // The whole card is repainted because oldCaption below is built after sessionPart_ has
        // changed: comparing captions would miss the mark coming or going.
        update();
    }
    const bool iconChanged =
        group.bundlePath != group_.bundlePath || group.key != group_.key || group.isApp != group_.isApp;
    const QString oldName = group_.shownName();
    const Core::AppGroup::Weight oldWeight = group_.weight();
    const QStringList oldCaption = captionParts();
    group_ = group;
    leaking_ = leaking;
    if (iconChanged)
        icon_->setApp(group_.bundlePath.value_or(group_.key), group_.isApp);
    syncAccessibleText();
    // Footprints move a little every pass; repaint only the line that reads
    // differently, not the whole card under it.
    if (group_.shownName() != oldName)
        update(nameLine());
    // The weight is compared on its own because captionParts() holds only text: a footprint may
    // read the same and still need another colour.
    if (group_.weight() != oldWeight || captionParts() != oldCaption)
        update(captionLine());
}

// The name's and the caption's lines, with a pixel or two around them for
// glyphs that reach past their advance.
QRect AppGroupCard::nameLine() const
{
    const int left = padding + iconSide + textGap;
    return QRect(left, textTop(), std::max(0, width() - padding - left), QFontMetrics(SystemStyle::headline()).height())
        .adjusted(-2, -1, 2, 1);
}

QRect AppGroupCard::captionLine() const
{
    const int left = padding + iconSide + textGap;
    // The gap of 3 less the pixel added to each rectangle leaves one row between the two, so a
    // changed caption does not make paintEvent() redraw the name.
    const int top = textTop() + QFontMetrics(SystemStyle::headline()).height() + lineSpacing;
    return QRect(left, top, std::max(0, width() - padding - left), QFontMetrics(SystemStyle::caption()).height())
        .adjusted(-2, -1, 2, 1);
}

std::optional<QString> AppGroupCard::helperText(qsizetype helperCount)
{
    if (helperCount < 1)
        return std::nullopt;
    if (helperCount == 1)
        return QStringLiteral("\u00B7 1 helper");
    return QStringLiteral("\u00B7 %1 helpers").arg(helperCount);
}

std::optional<QString> AppGroupCard::cpuText(double cpuPercent)
{
    // Written as a negation so that NaN, which fails the comparison, also gives no part; 0.9 gives
    // none either.
    if (!(cpuPercent >= 1.0))
        return std::nullopt;
    // Cut, not rounded: 12.9 shows as 12. The cap turns infinity into a finite number.
    const double whole = std::trunc(std::min(cpuPercent, 1e15));
    return QStringLiteral("\u00B7 ") + cpuPercentString(whole, 0) + QStringLiteral(" CPU");
}

QString AppGroupCard::processLine(const Core::AppGroup &group, Core::Date now)
{
    return QStringLiteral("PID %1 \u00B7 running ").arg(group.leaderPID) + ageString(group.startTime, now);
}

QStringList AppGroupCard::captionParts() const
{
    // Text and order have to follow paintEvent(), which draws the parts itself to give them their
    // colours and symbols. setGroup() compares these lists, so a part drawn there but left out
    // here would stay stale on screen when it changed.
    QStringList parts{byteString(group_.footprint)};
    if (sessionPart_)
        parts << DesktopSession::mark();
    if (const auto helpers = helperText(group_.helperCount()))
        parts << *helpers;
    if (const auto cpu = cpuText(group_.cpuPercent))
        parts << *cpu;
    if (leaking_)
        parts << QStringLiteral("Leaking");
    return parts;
}

QMenu *AppGroupCard::makeContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    if (sessionPart_) {
        menu->addAction(DesktopSession::mark())->setEnabled(false);
    } else {
        connect(menu->addAction(QStringLiteral("Quit")), &QAction::triggered, this, [this] {
            if (quitAction_)
                quitAction_();
        });
        connect(menu->addAction(QStringLiteral("Force Quit")), &QAction::triggered, this, [this] {
            if (forceQuitAction_)
                forceQuitAction_();
        });
    }
    menu->addSeparator();
    if (group_.bundlePath) {
        // Copied for the closure: the card may be given a newer group while the menu is open, and
        // the entry still shows the bundle it was opened for.
        const QString path = *group_.bundlePath;
        connect(menu->addAction(QStringLiteral("Show in File Manager")), &QAction::triggered, this, [this, path] {
            if (reveal_)
                reveal_(path);
        });
    }
    menu->addAction(processLine(group_))->setEnabled(false);
    return menu;
}

void AppGroupCard::contextMenuEvent(QContextMenuEvent *event) { popupMenu(event->globalPos()); }

void AppGroupCard::enterEvent(QEnterEvent *event)
{
    setHover(true);
    GlassCard::enterEvent(event);
}

void AppGroupCard::leaveEvent(QEvent *event)
{
    setHover(false);
    GlassCard::leaveEvent(event);
}

void AppGroupCard::setHover(bool hover)
{
    if (hover == hover_)
        return;
    // Set before syncButtons(), since showsButtons() reads it. The repaint is asked for separately
    // because syncButtons() returns early when the buttons stay as they are, as on a session card.
    hover_ = hover;
    syncButtons(true);
    update();
}

bool AppGroupCard::showsButtons() const
{
    if (sessionPart_)
        return false; // nothing to offer: the card only follows the pointer
    // The focus a click leaves on the card does not keep them: only the
    // keyboard's, which needs them to reach the buttons.
    const QWidget *focus = QApplication::focusWidget();
    // Qt sets this attribute on the window when Tab or Backtab moves the focus. A focused button
    // counts like the card itself; otherwise the row would vanish on the step from the card to
    // Quit.
    return hover_ ||
           (focus && (focus == this || isAncestorOf(focus)) && window()->testAttribute(Qt::WA_KeyboardFocusChange));
}

void AppGroupCard::syncButtons(bool animated)
{
    const bool shown = showsButtons();
    if (shown == buttonsShown_)
        return;
    buttonsShown_ = shown;
    fadeAnimation_->stop();
    if (!animated) {
        fade_->setOpacity(shown ? 1 : 0);
        fade_->setEnabled(!shown);
        buttons_->setVisible(shown);
        update();
        return;
    }
    // A finished fade in has switched the effect off, and without it the opacity would change
    // nothing.
    fade_->setEnabled(true);
    if (shown)
        buttons_->show();
    // Starting from the present opacity lets a fade turn round without a jump: a pointer that
    // leaves at 0.4 sends the row from 0.4 back to 0.
    fadeAnimation_->setStartValue(fade_->opacity());
    fadeAnimation_->setEndValue(shown ? 1.0 : 0.0);
    fadeAnimation_->start();
    // The name gets its shorter or longer room as soon as buttonsShown_ changes, not when the fade
    // ends, so the repaint is due now.
    update();
}

QList<QWidget *> AppGroupCard::focusStops() const
{
    // The cast is there because the grid sets the focus on these entries. The buttons are listed
    // by buttonsShown_, as a hidden button cannot take the focus.
    QList<QWidget *> stops{const_cast<AppGroupCard *>(this)};
    if (buttonsShown_)
        stops << quit_ << forceQuit_;
    return stops;
}

void AppGroupCard::focusInEvent(QFocusEvent *event)
{
    GlassCard::focusInEvent(event);
    syncButtons(false);
    update();
}

void AppGroupCard::focusOutEvent(QFocusEvent *event)
{
    GlassCard::focusOutEvent(event);
    // By now QApplication::focusWidget() already names the new widget, so a step from the card to
    // its own button still counts as focus inside and the row stays.
    syncButtons(false);
    update();
}

bool AppGroupCard::eventFilter(QObject *watched, QEvent *event)
{
    // Focus leaving a button for another widget passes the card's own handlers by, so it is caught
    // here. The event is only observed and still reaches the button.
    if ((watched == quit_ || watched == forceQuit_) &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        syncButtons(false);
    return GlassCard::eventFilter(watched, event);
}

void AppGroupCard::syncAccessibleText()
{
    if (accessibleName() != group_.shownName())
        setAccessibleName(group_.shownName());
    const QString caption = captionParts().join(u' ');
    if (accessibleDescription() != caption)
        setAccessibleDescription(caption);
    const QString quit = QStringLiteral("Quit ") + group_.shownName();
    // One comparison serves both buttons, as their names come from the same group name and are set
    // together.
    if (quit_->accessibleName() != quit) {
        quit_->setAccessibleName(quit);
        forceQuit_->setAccessibleName(QStringLiteral("Force Quit ") + group_.shownName() + QStringLiteral("\u2026"));
    }
}

QStringList AppGroupCard::accessibleActions() const { return {QAccessibleActionInterface::showMenuAction()}; }

void AppGroupCard::doAccessibleAction(const QString &action)
{
    if (action == QAccessibleActionInterface::showMenuAction())
        popupMenu(mapToGlobal(QPoint(width() / 2, height() / 2)));
}

void AppGroupCard::popupMenu(const QPoint &globalPos)
{
    // Built afresh for each opening, so it has the current session flag and age. popup() returns
    // at once; the menu deletes itself on closing, or goes with the card, its parent.
    QMenu *menu = makeContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void AppGroupCard::resizeEvent(QResizeEvent *event)
{
    GlassCard::resizeEvent(event);
    placeButtons();
}

int AppGroupCard::textTop() const
{
    // Both lines are centred as one block: in a card 64 high, lines of 18 and 14 make 18 + 3 + 14
    // = 35 and start at 14.
    const int block =
        QFontMetrics(SystemStyle::headline()).height() + lineSpacing + QFontMetrics(SystemStyle::caption()).height();
    return (height() - block) / 2;
}

void AppGroupCard::placeButtons()
{
    // Beside the name, not across both lines: the caption keeps its width,
    // so the footprint and CPU figures stay readable while the buttons show.
    const QSize size = buttons_->sizeHint();
    const int nameHeight = QFontMetrics(SystemStyle::headline()).height();
    // Centred on the name line, so a taller row starts above it: a name at 14 with height 18 and a
    // row of 24 give 14 − 3 = 11. The floor of 2 keeps the row off the top edge.
    const int y = std::max(2, textTop() + (nameHeight - size.height()) / 2);
    buttons_->setGeometry(width() - padding - size.width(), y, size.width(), size.height());
    icon_->setGeometry(padding, (height() - iconSide) / 2, iconSide, iconSide);
}

void AppGroupCard::paintEvent(QPaintEvent *event)
{
    GlassCard::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (Accessible::showsFocus(this))
        Accessible::paintFocusRing(p, rect(), radius(), palette());

    const int left = padding + iconSide + textGap;
    const int available = std::max(0, width() - padding - left);
    // Only the name line makes room for the buttons.
    const int nameAvailable = buttonsShown_ ? std::max(0, buttons_->x() - textGap - left) : available;
    const QFont nameFont = SystemStyle::headline();
    const QFont captionFont = SystemStyle::caption();
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics captionMetrics(captionFont);
    const int top = textTop();

    // A figure changing repaints its own line alone (see setGroup).
    if (event->region().intersects(nameLine())) {
        p.setFont(nameFont);
        p.setPen(Theme::primary(palette()));
        p.drawText(QRect(left, top, nameAvailable, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(group_.shownName(), Qt::ElideRight, nameAvailable));
    }
    if (!event->region().intersects(captionLine()))
        return;

    // The caption line, cut at the text column's right edge.
    p.save();
    p.setClipRect(QRect(left, 0, available, height()));
    p.setFont(captionFont);
    const QRect line(left, top + nameMetrics.height() + lineSpacing, available, captionMetrics.height());
    int x = line.left();
    // Draws one part and moves x on to the next, so the calls below have to come in caption order.
    // The extra pixel of width keeps the last glyph from being cut.
    auto part = [&](const QString &text, const QColor &colour) {
        p.setPen(colour);
        const int w = captionMetrics.horizontalAdvance(text);
        p.drawText(QRect(x, line.top(), w + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += w + partSpacing;
    };
    part(byteString(group_.footprint), weightColor(group_.weight(), palette()));
    if (sessionPart_) {
        const qreal side = captionMetrics.height() - 1;
        const QPixmap lock =
            Theme::symbol(QStringLiteral("lock.shield"), Theme::secondary(palette()), side, devicePixelRatioF());
        p.drawPixmap(QRectF(x, line.top() + (line.height() - side) / 2.0, side, side), lock, QRectF(lock.rect()));
        x += int(std::ceil(side)) + 3;
        part(DesktopSession::mark(), Theme::secondary(palette()));
    }
    if (const auto helpers = helperText(group_.helperCount()))
        part(*helpers, Theme::secondary(palette()));
    if (const auto cpu = cpuText(group_.cpuPercent))
        part(*cpu, Theme::secondary(palette()));
    // Last in the line, so it is the first to be cut when the card is narrow.
    if (leaking_) {
        const qreal side = captionMetrics.height() - 1;
        const QPixmap drop = Theme::symbol(QStringLiteral("drop.triangle.fill"), SystemStyle::orange(palette()), side,
                                           devicePixelRatioF());
        p.drawPixmap(QRectF(x, line.top() + (line.height() - side) / 2.0, side, side), drop, QRectF(drop.rect()));
        x += int(std::ceil(side)) + 3;
        part(QStringLiteral("Leaking"), SystemStyle::orange(palette()));
    }
    p.restore();
}
