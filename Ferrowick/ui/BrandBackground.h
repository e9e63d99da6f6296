#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// The window's backdrop: a dark or light diagonal gradient with three soft
// glows in the tint of the selected section. A new tint fades in over 0.45 s.
class BrandBackground : public QWidget {
    Q_OBJECT
public:
    explicit BrandBackground(const QColor &tint, QWidget *parent = nullptr);

    QColor tint() const { return target_; }
    void setTint(const QColor &tint);
    static constexpr int tintAnimationMs = 450;

    // Paints the backdrop for `tint` into `rect`.
    static void paint(QPainter &painter, const QRectF &rect, const QColor &tint, bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor shown_;
    QColor target_;
    QVariantAnimation *animation_ = nullptr;
};
