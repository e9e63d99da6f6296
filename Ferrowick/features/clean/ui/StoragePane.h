#pragma once

#include "Core/TrashPolicy.h"
#include "Ferrowick/features/clean/StorageItem.h"
#include "Ferrowick/features/clean/ui/CleanActions.h"
#include "Ferrowick/services/Trash.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>
#include <optional>

class CleanSection;
class ContentUnavailableView;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class StorageStore;

// The treemap of the storage map: one tile per measured, non-empty entry,
// largest first, coloured from the palette in turn. A folder tile opens on
// a click; every tile has a tool tip and a context menu.
class StorageMap : public QWidget {
    Q_OBJECT
public:
    struct Tile {
        StorageItem item;
        QRectF rect; // inset by 1 point for the gaps between tiles
        int index = 0;
    };

    StorageMap(StorageStore &store, QWidget *parent = nullptr);

    // Measured entries of more than 0 bytes, largest first; equal sizes
    // keep the listing's order.
    static QList<StorageItem> tileItems(const QList<StorageItem> &items);
    // The tiles laid out in a space of this size.
    static QList<Tile> tilesFor(const QList<StorageItem> &items, const QSizeF &size);
    static QString toolTip(const StorageItem &item);
    // A tile shows its name and size only when it has room for them.
    static bool showsLabel(const QRectF &rect) { return rect.width() > 70 && rect.height() > 34; }
    static qreal opacity(const StorageItem &item, bool hovered);

    const QList<Tile> &tiles() const { return tiles_; }
    const std::optional<QString> &hovered() const { return hovered_; }
    const Tile *tileAt(const QPointF &point) const;
    // The tile's menu: "Open" (folders), "Show in File Manager", "Move to
    // Trash…" (disabled where the policy refuses). The caller owns it.
    QMenu *menuFor(const Tile &tile, QWidget *parent);

    std::function<void(const StorageItem &)> onReveal;
    std::function<void(const StorageItem &)> onTrash;
    std::function<bool(const QString &path)> mayTrash;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The store's entries changed: laid out again, unless the layout holds.
    void itemsChanged();
    // While a folder fills in, what is under the pointer stays where it is:
    // sizes that arrive move and add no tile until the pointer leaves the
    // map or measuring ends. Anything else (another folder, an entry gone,
    // a new size of the map) is laid out at once.
    bool holdsLayout() const;
    void catchUp();
    void relayout();
    void setHovered(const std::optional<QString> &path);

    StorageStore &store_;
    QList<Tile> tiles_;
    QString laidOutFolder_;
    bool pointerInside_ = false;
    bool behind_ = false; // entries changed while the layout held
    std::optional<QString> hovered_;
};

// "Storage Map": where the space of a folder goes, with crumbs back up, the
// running total, and a move to the Trash behind a confirmation.
class StoragePane : public QWidget {
    Q_OBJECT
public:
    StoragePane(StorageStore &storage, CleanSection &section, CleanActions actions, QWidget *parent = nullptr);

    static const QList<QColor> &palette();

    StorageMap *map() const { return map_; }
    QList<QPushButton *> crumbButtons() const { return crumbs_; }
    QString totalText() const;
    QString measuringText() const;
    bool measuringShown() const;
    bool emptyShown() const;
    QPushButton *chooseButton() const { return choose_; }
    const std::optional<StorageItem> &trashing() const { return trashing_; }

    void askToTrash(const StorageItem &item);
    // The banner's text for a finished move of `item`.
    static QString resultText(const StorageItem &item, const Trash::Result &result);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void rebuildCrumbs();

    StorageStore &storage_;
    CleanSection &section_;
    CleanActions actions_;
    Core::TrashPolicy::LinuxExtras extras_;
    QString home_;
    std::optional<StorageItem> trashing_;
    QHBoxLayout *crumbRow_ = nullptr;
    QList<QPushButton *> crumbs_;
    QWidget *measuring_ = nullptr;
    QLabel *measuringText_ = nullptr;
    QLabel *total_ = nullptr;
    QPushButton *choose_ = nullptr;
    StorageMap *map_ = nullptr;
    ContentUnavailableView *empty_ = nullptr;
};
