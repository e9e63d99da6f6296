#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

// A tinted square tile with a system symbol in its middle; the corner radius
// stays 12 points whatever the size.
class IconMedallion : public QWidget {
    Q_OBJECT
public:
    IconMedallion(const QString &symbol, const QColor &tint, qreal size, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol, const QColor &tint);
    static constexpr qreal cornerRadius = 12;
    // Draws the tile into `rect` (a square of edge `size`).
    static void paint(QPainter &painter, const QRectF &rect, const QString &symbol, const QColor &tint,
                      qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString symbol_;
    QColor tint_;
    qreal size_;
};
