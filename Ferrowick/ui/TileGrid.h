#pragma once

#include <QList>
#include <QWidget>

// Tiles in adaptive columns: as many columns as fit, each at least
// `minimumTileWidth` wide, sharing the width equally; a row is as tall as
// its tallest tile. Its height follows its width.
class TileGrid : public QWidget {
    Q_OBJECT
public:
    explicit TileGrid(int minimumTileWidth, int spacing, QWidget *parent = nullptr);

    void addTile(QWidget *tile);
    const QList<QWidget *> &tiles() const { return tiles_; }
    // How many columns fit in `width`; at least one.
    int columns(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layoutFor(width, false); }
    QSize sizeHint() const override;
    // One row at least; the real height follows the width.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int layoutFor(int width, bool place) const;

    int minimumTileWidth_;
    int spacing_;
    QList<QWidget *> tiles_;
};
