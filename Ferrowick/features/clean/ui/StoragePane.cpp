/*
 * Draws a folder's entries as a treemap and puts around it a pane with crumbs, a running total and
 * a confirmed move to the Trash. Both widgets read one shared store: its signals make the map lay
 * out its tiles and the pane refresh its header, while folder tiles, crumbs and the menu's "Open"
 * go back to it as load calls. The map knows no policy and no dialogs; it calls hooks that the
 * pane fills in after building it. With the pointer over a folder still being measured the layout
 * is held still, and the map catches up once the pointer leaves or loading ends.
 */
#include "Ferrowick/features/clean/ui/StoragePane.h"

#include "Core/Treemap.h"
#include "Ferrowick/features/clean/CleanSection.h"
#include "Ferrowick/features/clean/HomePath.h"
#include "Ferrowick/features/clean/StorageStore.h"
#include "Ferrowick/features/clean/ui/CleanWidgets.h"
#include "Ferrowick/ui/Accessible.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/Spinner.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"
#include "Platform/files/Paths.h"
#include "Platform/files/UserDirs.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString lastComponent(const QString &path)
{
    // A path without a slash, or ending in one, comes back whole: "/home/docs" gives "docs", while
    // "/" stays "/" instead of becoming an empty name.
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 || slash == path.size() - 1 ? path : path.mid(slash + 1);
}

} // namespace

StorageMap::StorageMap(StorageStore &store, QWidget *parent) : QWidget(parent), store_(store)
{
    setObjectName(QStringLiteral("StorageMap"));
    // Without tracking, Qt sends move events only while a button is held, and the hover would not
    // follow the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(&store_, &StorageStore::itemsChanged, this, &StorageMap::itemsChanged);
    // Goes to catchUp, not itemsChanged: a change of the loading state calls for a layout only if
    // one was held back.
    connect(&store_, &StorageStore::loadingChanged, this, &StorageMap::catchUp);
}

QList<StorageItem> StorageMap::tileItems(const QList<StorageItem> &items)
{
    QList<StorageItem> out;
    for (const StorageItem &i : items) {
        // No size means not measured yet. Such entries must go here, because the sort, tilesFor
        // and paintEvent read the size without checking it.
        if (i.size && *i.size > 0)
            out << i;
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const StorageItem &a, const StorageItem &b) { return *a.size > *b.size; });
    return out;
}

QList<StorageMap::Tile> StorageMap::tilesFor(const QList<StorageItem> &items, const QSizeF &size)
{
    const QList<StorageItem> shown = tileItems(items);
    QList<double> values;
    values.reserve(shown.size());
    for (const StorageItem &i : shown)
        values << double(*i.size);
    const QList<Core::Rect> rects = Core::Treemap::squarify(values, Core::Rect{0, 0, size.width(), size.height()});
    QList<Tile> tiles;
    // rects[k] belongs to shown[k], so neither list may be reordered after squarify. Stopping at
    // the shorter one guards against reading past the rectangles.
    for (qsizetype k = 0; k < shown.size() && k < rects.size(); ++k) {
        const Core::Rect r = rects[k].standardized();
        // A rectangle of 40 by 30 at 10,10 becomes 38 by 28 at 11,11. The clamp turns a sliver
        // less than 2 wide into width 0, not a negative one, and paintEvent skips it.
        const QRectF inset(r.x + 1, r.y + 1, std::max(0.0, r.width - 2), std::max(0.0, r.height - 2));
        tiles << Tile{shown[k], inset, int(k)};
    }
    return tiles;
}

QString StorageMap::toolTip(const StorageItem &item)
{
    return lastComponent(item.path) + QStringLiteral(" — ") + byteString(item.size.value_or(0)) +
           (item.isDirectory ? QStringLiteral(" · click to open") : QString());
}

qreal StorageMap::opacity(const StorageItem &item, bool hovered)
{
    // At rest folders are stronger than files, as only they answer a click; under the pointer both
    // light up alike.
    return hovered ? 0.85 : (item.isDirectory ? 0.6 : 0.35);
}

const StorageMap::Tile *StorageMap::tileAt(const QPointF &point) const
{
    // A point in the gap between tiles hits none. The pointer returned leads into tiles_, which
    // relayout replaces, so it must not be kept across one.
    for (const Tile &t : tiles_) {
        if (t.rect.contains(point))
            return &t;
    }
    return nullptr;
}

bool StorageMap::holdsLayout() const
{
    // The layout may hold only while all three are true: the pointer is inside, the store is still
    // loading, and the tiles belong to the folder it now shows.
    if (!pointerInside_ || !store_.loading() || store_.current() != laidOutFolder_)
        return false;
    QSet<QString> present;
    for (const StorageItem &i : store_.items())
        present.insert(i.path);
    // Each tile's entry must still be listed, while new entries don't matter: tiles a and b hold
    // against a listing of a, b and c, but not against a and c, where b would be a tile for
    // something gone.
    return std::all_of(tiles_.cbegin(), tiles_.cend(), [&](const Tile &t) { return present.contains(t.item.path); });
}

void StorageMap::itemsChanged()
{
    if (holdsLayout()) {
        // Remembers that a layout is owed, for catchUp to make good.
        behind_ = true;
        return;
    }
    relayout();
}

void StorageMap::catchUp()
{
    // Asks holdsLayout again because loadingChanged also comes when loading starts, and then the
    // layout may still have to hold.
    if (behind_ && !holdsLayout())
        relayout();
}

void StorageMap::relayout()
{
    behind_ = false;
    // Recorded together with the tiles, so that holdsLayout can tell whether they belong to the
    // store's current folder.
    laidOutFolder_ = store_.current();
    tiles_ = tilesFor(store_.items(), size());
    update();
}

void StorageMap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Laid out even while the layout would hold: the old rectangles no longer fit the new size.
    relayout();
}

void StorageMap::setHovered(const std::optional<QString> &path)
{
    // Moving about within one tile changes nothing, so it costs no repaint.
    if (hovered_ == path)
        return;
    hovered_ = path;
    update();
}

void StorageMap::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    pointerInside_ = true;
}

void StorageMap::mouseMoveEvent(QMouseEvent *event)
{
    // Set here as well as on entering, so that a move counts as inside even if no enter event came
    // before it.
    pointerInside_ = true;
    // The tile under the pointer wins at once, so moving from one tile to
    // the next never leaves the new one unlit.
    const Tile *t = tileAt(event->position());
    // The path is kept, not the tile or its index, so the hover stays on the same entry when a
    // relayout moves it.
    setHovered(t ? std::optional<QString>(t->item.path) : std::nullopt);
}

void StorageMap::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Must come before catchUp: with the pointer still counted as inside, holdsLayout could go on
    // holding the old tiles.
    pointerInside_ = false;
    setHovered(std::nullopt);
    catchUp();
}

void StorageMap::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A file's tile or a gap does nothing on a click.
    if (const Tile *t = tileAt(event->position()); t && t->item.isDirectory)
        store_.load(t->item.path);
}

QMenu *StorageMap::menuFor(const Tile &tile, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // A copy for the actions to capture: the menu outlives this call, and a relayout may replace
    // the tiles while it is open.
    const StorageItem item = tile.item;
    if (item.isDirectory) {
        connect(menu->addAction(QStringLiteral("Open")), &QAction::triggered, this,
                [this, path = item.path] { store_.load(path); });
    }
    connect(menu->addAction(QStringLiteral("Show in File Manager")), &QAction::triggered, this, [this, item] {
        if (onReveal)
            onReveal(item);
    });
    menu->addSeparator();
    QAction *trash = menu->addAction(QStringLiteral("Move to Trash…"));
    // With no hook set the action stays enabled.
    trash->setEnabled(!mayTrash || mayTrash(item.path));
    connect(trash, &QAction::triggered, this, [this, item] {
        if (onTrash)
            onTrash(item);
    });
    return menu;
}

void StorageMap::contextMenuEvent(QContextMenuEvent *event)
{
    const Tile *t = tileAt(event->pos());
    if (!t)
        return;
    QMenu *menu = menuFor(*t, this);
    // popup returns at once, so the menu cannot be deleted here; it deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool StorageMap::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The tile's rectangle goes along so that Qt hides the tip when the pointer leaves that
        // tile, not only when it leaves the map.
        if (const Tile *t = tileAt(help->pos()))
            QToolTip::showText(help->globalPos(), toolTip(t->item), this, t->rect.toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void StorageMap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Two palettes meet in this method: these tile colours, and the widget's own palette() for the
    // text.
    const QList<QColor> &colours = StoragePane::palette();
    const QFont nameFont = Theme::font(10, QFont::DemiBold), sizeFont = Theme::font(9);
    for (const Tile &t : std::as_const(tiles_)) {
        if (t.rect.width() <= 0 || t.rect.height() <= 0)
            continue;
        const bool lit = hovered_ == t.item.path;
        // The colours go round: with 8 of them, the tile at index 8 gets the first again.
        p.fillPath(Theme::roundedRect(t.rect, 4),
                   Theme::withOpacity(colours[t.index % colours.size()], opacity(t.item, lit)));
        if (!showsLabel(t.rect))
            continue;
        // showsLabel let through only tiles over 70 by 34, so after 6 off each side more than 58
        // by 22 remains for the text.
        const QRectF text = t.rect.adjusted(6, 6, -6, -6);
        p.setPen(Theme::primary(palette()));
        p.setFont(nameFont);
        const QFontMetricsF nm(nameFont);
        p.drawText(QRectF(text.left(), text.top(), text.width(), nm.height()), Qt::AlignLeft | Qt::AlignTop,
                   nm.elidedText(lastComponent(t.item.path), Qt::ElideRight, text.width()));
        p.setFont(sizeFont);
        p.setPen(Theme::withOpacity(Theme::primary(palette()), 0.8));
        p.drawText(QRectF(text.left(), text.top() + nm.height() + 1, text.width(), QFontMetricsF(sizeFont).height()),
                   Qt::AlignLeft | Qt::AlignTop, byteString(*t.item.size));
    }
}

// ---------------------------------------------------------------------------

const QList<QColor> &StoragePane::palette()
{
    // Built once and kept, so the reference stays valid. Colours may be added or taken away, since
    // paintEvent wraps at the list's size, but the list must not be empty.
    static const QList<QColor> colours{Theme::rgb(91, 141, 239),  Theme::rgb(155, 107, 242), Theme::rgb(63, 184, 175),
                                       Theme::rgb(240, 136, 74),  Theme::rgb(229, 192, 75),  Theme::rgb(76, 175, 122),
                                       Theme::rgb(224, 108, 159), Theme::rgb(111, 168, 220)};
    return colours;
}

StoragePane::StoragePane(StorageStore &storage, CleanSection &section, CleanActions actions, QWidget *parent)
    : QWidget(parent), storage_(storage), section_(section), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("StoragePane"));
    const Platform::Paths paths = Platform::Paths::fromEnvironment();
    // Must be set before extras_, which is worked out from it.
    home_ = paths.home;
    // The same extras the move itself is judged with, so the menu never
    // offers what the policy would refuse.
    extras_ = Core::TrashPolicy::LinuxExtras::withUserFolders(Platform::UserDirs::read(paths).values(), home_);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 8, 18, 8);
    header->setSpacing(4);
    crumbRow_ = new QHBoxLayout;
    crumbRow_->setSpacing(4);
    header->addLayout(crumbRow_);
    header->addStretch(1);
    measuring_ = new QWidget(this);
    auto *m = new QHBoxLayout(measuring_);
    m->setContentsMargins(0, 0, 8, 0);
    m->addWidget(new Spinner(measuring_));
    measuringText_ = CleanWidgets::secondaryLabel({}, SystemStyle::caption(), measuring_);
    m->addWidget(measuringText_);
    header->addWidget(measuring_);
    total_ = CleanWidgets::secondaryLabel({}, SystemStyle::body(), this);
    header->addWidget(total_);
    header->addSpacing(8);
    choose_ = new QPushButton(QStringLiteral("Choose Folder…"), this);
    header->addWidget(choose_);
    outer->addLayout(header);

    auto *mapArea = new QWidget(this);
    auto *ml = new QGridLayout(mapArea);
    ml->setContentsMargins(18, 0, 18, 14);
    map_ = new StorageMap(storage_, mapArea);
    ml->addWidget(map_, 0, 0);
    empty_ = new ContentUnavailableView(QStringLiteral("square.split.2x2"), QStringLiteral("Nothing to map"),
                                        QStringLiteral("This folder is empty, or Ferrowick can't read it."), mapArea);
    // Shares the map's cell, so the note appears over the map without pushing it aside.
    ml->addWidget(empty_, 0, 0);
    outer->addWidget(mapArea, 1);

    map_->mayTrash = [this](const QString &path) { return Core::TrashPolicy::allows(path, home_, false, extras_); };
    map_->onReveal = [this](const StorageItem &item) {
        if (actions_.reveal)
            actions_.reveal(item.path);
    };
    map_->onTrash = [this](const StorageItem &item) { askToTrash(item); };

    connect(choose_, &QPushButton::clicked, &storage_, &StorageStore::chooseFolder);
    // One handler serves the four signals, as refresh reads everything anew from the store and
    // doesn't care which came first.
    for (auto signal : {&StorageStore::itemsChanged, &StorageStore::loadingChanged, &StorageStore::currentChanged,
                        &StorageStore::baseChanged})
        connect(&storage_, signal, this, &StoragePane::refresh);
    // The store may hold entries already, and its signals tell only of later changes.
    refresh();
}

void StoragePane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loading waits until the pane is shown, and coming back to a filled folder doesn't measure it
    // again.
    if (storage_.items().isEmpty())
        storage_.load(storage_.current());
}

QString StoragePane::totalText() const { return total_->text(); }
QString StoragePane::measuringText() const { return measuringText_->text(); }
// isHidden reads the widget's own flag; isVisible would also say no while the pane itself is not
// on screen.
bool StoragePane::measuringShown() const { return !measuring_->isHidden(); }
bool StoragePane::emptyShown() const { return !empty_->isHidden(); }

void StoragePane::refresh()
{
    quint64 total = 0;
    int unmeasured = 0;
    bool anyTile = false;
    // Sizes of none, 0 and 500 give one unmeasured entry, a total of 500 and a tile. The test for
    // a tile must stay the same as in tileItems, or the empty note and the map would disagree.
    for (const StorageItem &i : storage_.items()) {
        if (!i.size)
            ++unmeasured;
        else if (*i.size > 0) {
            total += *i.size;
            anyTile = true;
        }
    }
    total_->setText(byteString(total));
    measuring_->setVisible(storage_.loading());
    measuringText_->setText(QStringLiteral("Measuring ") + QString::number(unmeasured) + QStringLiteral(" items…"));
    // Not while loading, when entries without a size yet would make a filling folder look empty.
    empty_->setVisible(!anyTile && !storage_.loading());
    rebuildCrumbs();
}

void StoragePane::rebuildCrumbs()
{
    const QStringList crumbs = storage_.crumbs();
    QStringList shown;
    for (QPushButton *b : std::as_const(crumbs_))
        shown << b->property("path").toString();
    // The same trail keeps its buttons, and with them the keyboard focus; only which one can be
    // pressed may change.
    if (shown == crumbs) {
        for (QPushButton *b : std::as_const(crumbs_))
            b->setEnabled(b->property("path").toString() != storage_.current());
        return;
    }
    // takeAt hands over the layout's item, not its widget, so each is disposed of separately. The
    // widget goes by deleteLater because this may run from a click on one of these very buttons.
    while (QLayoutItem *item = crumbRow_->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    crumbs_.clear();
    for (qsizetype i = 0; i < crumbs.size(); ++i) {
        const QString &path = crumbs[i];
        if (i > 0) {
            auto *chevron = new QLabel(this);
            SystemStyle::setSymbol(chevron, QStringLiteral("chevron.right"), 10,
                                   [](const QPalette &p) { return Theme::secondary(p); });
            crumbRow_->addWidget(chevron);
        }
        // The first folder of the trail shows its path, since no crumb to its left says where it
        // lies.
        const QString title = path == storage_.base() ? abbreviatingHome(path, home_) : lastComponent(path);
        auto *b = new QPushButton(title, this);
        b->setFlat(true);
        Accessible::showFocusOf(b);
        // The folder shown is the crumb that cannot be pressed: it reads as
        // the title, not as a faded, disabled control.
        SystemStyle::followPalette(b, [](QWidget *w) {
            QPalette p = w->palette();
            p.setColor(QPalette::Disabled, QPalette::ButtonText, p.color(QPalette::Active, QPalette::WindowText));
            w->setPalette(p);
        });
        b->setProperty("path", path);
        b->setEnabled(path != storage_.current());
        // The capture copies the path, which here is only a reference into the local list.
        connect(b, &QPushButton::clicked, &storage_, [this, path] { storage_.load(path); });
        crumbRow_->addWidget(b);
        crumbs_ << b;
    }
}

QString StoragePane::resultText(const StorageItem &item, const Trash::Result &result)
{
    const QString name = lastComponent(item.path);
    // A single failure is enough for the "Couldn't move" text, even when some bytes were freed.
    if (result.failures.isEmpty())
        return QStringLiteral("Moved ") + name + QStringLiteral(" (") + byteString(result.freed) +
               QStringLiteral(") to the Trash.");
    return QStringLiteral("Couldn't move ") + name + QStringLiteral(": ") + result.failures.join(QStringLiteral("; "));
}

void StoragePane::askToTrash(const StorageItem &item)
{
    // A set trashing_ means a question is still open, so a second one is ignored. Without a way to
    // confirm, nothing is moved.
    if (trashing_ || !actions_.confirm)
        return;
    trashing_ = item;
    const QString message =
        item.size ? byteString(*item.size) + QStringLiteral(". You can put it back from the Trash.") : QString();
    // The answer may come after any of the three is gone, so each is watched by itself.
    QPointer<StoragePane> self(this);
    QPointer<StorageStore> storage(&storage_);
    QPointer<CleanSection> section(&section_);
    actions_.confirm(window(),
                     {QStringLiteral("Move ") + lastComponent(item.path) + QStringLiteral(" to the Trash?"), message,
                      QStringLiteral("Move to Trash")},
                     [self, storage, section](bool yes) {
                         if (!self || !self->trashing_)
                             return;
                         // Copied before the reset destroys it. The reset comes for a no as well,
                         // or no further question could be asked.
                         const StorageItem target = *self->trashing_;
                         self->trashing_.reset();
                         if (!yes || !storage)
                             return;
                         // From here on the pane may close: the result goes to the section, and
                         // the callback holds its own copy of the entry.
                         storage->trash(target, [section, target](const Trash::Result &result) {
                             if (!section)
                                 return;
                             section->setLastResult(resultText(target, result), !result.failures.isEmpty());
                         });
                     });
}
