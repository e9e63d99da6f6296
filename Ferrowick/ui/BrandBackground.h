#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

// The window's backdrop: a dark or light diagonal gradient with three soft
// glows in the tint of the selected section. A new tint fades in over 0.45 s.
// The gradients are drawn once per size, tint and scheme; a repaint of what
// lies over the backdrop copies the part underneath.
class BrandBackground : public QWidget {
    Q_OBJECT
public:
    explicit BrandBackground(const QColor &tint, QWidget *parent = nullptr);

    QColor tint() const { return target_; }
    void setTint(const QColor &tint);
    static constexpr int tintAnimationMs = 450;

    // Paints the backdrop for `tint` into `rect`.
    static void paint(QPainter &painter, const QRectF &rect, const QColor &tint, bool dark);

    // How often the backdrop has been drawn afresh, for the tests.
    int renders() const { return renders_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap cache_;
    QColor cachedTint_;
    bool cachedDark_ = false;
    int renders_ = 0;
    QColor shown_;
    QColor target_;
    QVariantAnimation *animation_ = nullptr;
};
