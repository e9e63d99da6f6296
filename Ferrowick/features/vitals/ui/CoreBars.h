#pragma once

#include <QList>
#include <QWidget>

// One bar per processor core, side by side in an 18-point row, each as high
// as its core is busy.
class CoreBars : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 18;
    static constexpr int gap = 2;

    explicit CoreBars(const QList<double> &values = {}, QWidget *parent = nullptr);

    const QList<double> &values() const { return values_; }
    void setValues(const QList<double> &values);

    // The bars' rectangles in a row of the given width, in core order.
    static QList<QRectF> barRects(const QList<double> &values, qreal width);

    QSize sizeHint() const override { return {120, rowHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> values_;
};
