/*
 * Lays the app groups out in equal columns and, given a viewport, shows cards only for the rows
 * near it and for the one with the focus. setItems() replaces the list and its key index, then
 * placeCards() creates, moves, shows or hides cards; resizing runs the same placement. Cards,
 * index and remembered focus go by the group's key and not by position, so a card survives a new
 * order. Quit clicks leave as signals once groupFor() has found the current group, and pointer or
 * focus inside the grid is announced by held() and released().
 */
#include "Ferrowick/features/memory/ui/AppGroupGrid.h"

#include "Ferrowick/ui/CardShadow.h"
#include "Ferrowick/ui/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

AppGroupGrid::AppGroupGrid(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(minColumnWidth);
    setFocusPolicy(Qt::TabFocus);
    connect(qApp, &QApplication::focusChanged, this, &AppGroupGrid::syncHeld);
    setAccessibleName(QStringLiteral("Apps"));
    Accessible::describe(this);
    updateHeight();
}

// One gap is added to the width because n columns have only n − 1 gaps: with columns of 200 and
// gaps of 10, 620 gives 630 / 210 = 3 and 619 gives 2. The result is at least 1, as callers divide
// by it.
int AppGroupGrid::columns(int width) { return std::max(1, (width + spacing) / (minColumnWidth + spacing)); }

// The focus leaves the cards as the widget underneath goes: nothing of the
// grid may hear of it then.
AppGroupGrid::~AppGroupGrid() { disconnect(qApp, nullptr, this, nullptr); }

int AppGroupGrid::heightFor(qsizetype count, int width)
{
    if (count <= 0)
        return 0;
    // Rounded up: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows. The last row has no gap below
    // it.
    const qsizetype rows = (count + columns(width) - 1) / columns(width);
    return int(rows * (AppGroupCard::cardHeight + spacing) - spacing);
}

void AppGroupGrid::setItems(const QList<Item> &items)
{
    // A focused card whose group went hands the focus to the card now in
    // its place.
    const QWidget *focus = QApplication::focusWidget();
    const qsizetype focusedAt =
        focus && isAncestorOf(focus) && !items.isEmpty() ? indexByKey_.value(currentKey_, -1) : -1;
    items_ = items;
    indexByKey_.clear();
    indexByKey_.reserve(items_.size());
    for (qsizetype i = 0; i < items_.size(); ++i)
        indexByKey_.insert(items_[i].group.key, i);
    // Cards of groups no longer listed go; the rest wait for placeCards.
    for (auto it = cards_.begin(); it != cards_.end();) {
        // Deletion waits for the event loop, as this may run inside a click handler of that very
        // card.
        if (!indexByKey_.contains(it.key())) {
            (*it)->hide();
            (*it)->deleteLater();
            update();
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }
    updateHeight();
    placeCards();
    // focusedAt is the place in the old list, clamped to the new one: when the last of five groups
    // goes, the focus moves from 4 to 3.
    if (focusedAt >= 0 && !indexByKey_.contains(currentKey_))
        focusCard(std::min(focusedAt, items_.size() - 1), Qt::OtherFocusReason);
}

QStringList AppGroupGrid::keys() const
{
    QStringList out;
    out.reserve(items_.size());
    for (const Item &item : items_)
        out << item.group.key;
    return out;
}

void AppGroupGrid::setViewport(QWidget *viewport)
{
    if (viewport_)
        viewport_->removeEventFilter(this);
    viewport_ = viewport;
    if (viewport_)
        viewport_->installEventFilter(this);
    placeCards();
}

QRect AppGroupGrid::placeOf(qsizetype index) const
{
    const int cols = columns(width());
    // The edges are rounded, not the width, so the last card ends exactly at the grid's edge: a
    // width of 1000 with 3 columns and gaps of 10 gives 0 to 327, 337 to 663 and 673 to 1000.
    const qreal cardWidth = (width() - spacing * (cols - 1)) / qreal(cols);
    const qsizetype row = index / cols, col = index % cols;
    const int x = int(std::lround(col * (cardWidth + spacing)));
    const int right = int(std::lround(col * (cardWidth + spacing) + cardWidth));
    return QRect(x, int(row * (AppGroupCard::cardHeight + spacing)), right - x, AppGroupCard::cardHeight);
}

AppGroupCard *AppGroupGrid::cardAt(qsizetype index)
{
    // A card out of view keeps its old figures until it is asked for here again. A new one is
    // still hidden and without a place; the caller sees to both.
    const Item &item = items_[index];
    AppGroupCard *c = cards_.value(item.group.key);
    if (!c) {
        c = makeCard(item);
        cards_.insert(item.group.key, c);
    } else {
        c->setGroup(item.group, item.leaking, item.sessionPart);
    }
    return c;
}

void AppGroupGrid::placeCards()
{
    const int cols = columns(width());
    const int rowStep = AppGroupCard::cardHeight + spacing;

    // The rows in view, one row of margin either side; all without a viewport.
    qsizetype firstRow = 0;
    // An empty list gives −1, which makes last 0 and skips the loop.
    qsizetype lastRow = (items_.size() + cols - 1) / cols - 1;
    if (viewport_ && viewport_->isAncestorOf(this)) {
        const QPoint origin = mapFrom(viewport_, QPoint(0, 0));
        const int top = origin.y();
        const int bottom = top + viewport_->height();
        // With a row step of 74, a viewport showing 300 to 600 covers rows 4 to 8 and so places 3
        // to 9.
        firstRow = std::max<qsizetype>(0, top / rowStep - 1);
        lastRow = std::min<qsizetype>(lastRow, bottom / rowStep + 1);
    }
    const qsizetype first = firstRow * cols;
    const qsizetype last = std::min<qsizetype>(items_.size(), (lastRow + 1) * cols); // one past

    QSet<AppGroupCard *> shown;
    bool moved = false; // shadows reach past the cards: then the grid is drawn again
    // The card with the focus keeps it, in view or not.
    const QWidget *focus = QApplication::focusWidget();
    auto place = [&](qsizetype i) {
        AppGroupCard *c = cardAt(i);
        const QRect where = placeOf(i);
        if (c->geometry() != where) {
            c->setGeometry(where);
            moved = true;
        }
        if (c->isHidden()) {
            c->show();
            moved = true;
        }
        shown.insert(c);
    };
    for (qsizetype i = first; i < last; ++i)
        place(i);
    // Hiding the focused card would make Qt move the focus away. Its key is already in cards_, so
    // place() inserts nothing and the iteration stays valid.
    for (auto it = cards_.cbegin(); it != cards_.cend(); ++it) {
        if (!shown.contains(*it) && focus && (focus == *it || (*it)->isAncestorOf(focus)))
            place(indexByKey_.value(it.key()));
    }
    for (AppGroupCard *c : std::as_const(cards_)) {
        if (!shown.contains(c) && !c->isHidden()) {
            c->hide();
            moved = true;
        }
    }
    if (moved)
        update();
}

void AppGroupGrid::focusCard(qsizetype index, Qt::FocusReason reason)
{
    // The index may lie outside the placed rows, so the card is made, placed and shown first; a
    // hidden widget cannot take the focus.
    AppGroupCard *c = cardAt(index);
    c->setGeometry(placeOf(index));
    c->show();
    currentKey_ = items_[index].group.key;
    c->setFocus(reason);
    if (viewport_)
        if (auto *area = qobject_cast<QScrollArea *>(viewport_->parentWidget()))
            area->ensureWidgetVisible(c, 0, spacing);
}

void AppGroupGrid::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (items_.isEmpty()) {
        Accessible::focusPast(this, event->reason() != Qt::BacktabFocusReason);
        return;
    }
    focusCard(indexByKey_.value(currentKey_, 0), event->reason());
}

bool AppGroupGrid::focusNextPrevChild(bool next)
{
    QWidget *focus = QApplication::focusWidget();
    AppGroupCard *card = nullptr;
    for (QWidget *w = focus; w && w != this && !card; w = w->parentWidget())
        card = qobject_cast<AppGroupCard *>(w);
    const qsizetype index = card ? indexByKey_.value(card->group().key, -1) : -1;
    if (index < 0)
        return Accessible::focusPast(this, next);
    // The reason matters: a Tab or Backtab reason sets the window attribute that the card's
    // showsButtons() asks for.
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    const QList<QWidget *> stops = card->focusStops();
    const qsizetype at = stops.indexOf(focus);
    if (at >= 0 && (next ? at + 1 < stops.size() : at > 0)) {
        stops[at + (next ? 1 : -1)]->setFocus(reason);
        return true;
    }
    // Beyond the card's own stops comes the neighbouring card itself, so going backwards lands on
    // that card and not on its last button.
    const qsizetype to = index + (next ? 1 : -1);
    if (to < 0 || to >= items_.size())
        return Accessible::focusPast(this, next);
    focusCard(to, reason);
    return true;
}

AppGroupCard *AppGroupGrid::makeCard(const Item &item)
{
    // The closures keep the key, not a pointer to the item, which the next setItems() would leave
    // dangling.
    const QString key = item.group.key;
    auto *c = new AppGroupCard(
        item.group,
        [this, key] {
            if (const Core::AppGroup *g = groupFor(key))
                emit quitRequested(*g);
        },
        [this, key] {
            if (const Core::AppGroup *g = groupFor(key))
                emit forceQuitRequested(*g);
        },
        item.leaking, item.sessionPart, this);
    if (reveal_)
        c->setReveal(reveal_);
    return c;
}

const Core::AppGroup *AppGroupGrid::groupFor(const QString &key) const
{
    // A group of the desktop session is never handed on to be quit.
    const auto it = indexByKey_.constFind(key);
    // Null too for a key no longer listed. The pointer leads into items_ and is good only until
    // the next setItems().
    return it == indexByKey_.cend() || items_[*it].sessionPart ? nullptr : &items_[*it].group;
}

void AppGroupGrid::updateHeight()
{
    const int h = heightFor(items_.size(), width());
    // A changed height leads to resizeEvent(), which calls this again; the check ends that round.
    if (h != height() || minimumHeight() != h)
        setFixedHeight(h);
}

void AppGroupGrid::enterEvent(QEnterEvent *event)
{
    pointerInside_ = true;
    syncHeld();
    QWidget::enterEvent(event);
}

void AppGroupGrid::leaveEvent(QEvent *event)
{
    pointerInside_ = false;
    syncHeld();
    QWidget::leaveEvent(event);
}

void AppGroupGrid::syncHeld()
{
    QWidget *focus = QApplication::focusWidget();
    for (QWidget *w = focus; w && w != this; w = w->parentWidget())
        if (auto *card = qobject_cast<AppGroupCard *>(w); card && card->parentWidget() == this)
            currentKey_ = card->group().key;
    const bool held = pointerInside_ || (focus && isAncestorOf(focus));
    // Pointer or focus alone is enough to hold the grid, and only a change is announced, so
    // released() waits until both have gone.
    if (held == held_)
        return;
    held_ = held;
    if (held)
        emit this->held();
    else
        emit released();
}

void AppGroupGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateHeight();
    placeCards();
}

void AppGroupGrid::paintEvent(QPaintEvent *event)
{
    // The cards' shadows, all under all the cards.
    QPainter p(this);
    const bool dark = Theme::isDark(palette());
    // A card cannot paint outside its own rectangle, so the grid draws the shadows and tests their
    // wider bounds against the area to repaint.
    for (const AppGroupCard *c : std::as_const(cards_)) {
        if (c->isHidden() || !event->rect().intersects(CardShadow::bounds(c->geometry())))
            continue;
        CardShadow::paint(p, c->geometry(), c->radius(), dark, devicePixelRatioF(), event->region());
    }
}

void AppGroupGrid::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        update(); // the shadows in the new scheme's colour
    QWidget::changeEvent(event);
}

bool AppGroupGrid::eventFilter(QObject *watched, QEvent *event)
{
    // A viewport of another height brings more or fewer rows into view.
    if (watched == viewport_ && event->type() == QEvent::Resize)
        placeCards();
    return QWidget::eventFilter(watched, event);
}
