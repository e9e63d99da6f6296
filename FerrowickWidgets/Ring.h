#pragma once

#include <QColor>
#include <QWidget>

// A ring filled clockwise from the top to `fraction` of a turn in `color`,
// over a faint full track, with the fraction as a whole percentage inside.
class Ring : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal lineWidth = 8;
    static constexpr int side = 74;

    Ring(double fraction, const QColor &color, QWidget *parent = nullptr);

    double fraction() const { return fraction_; }
    QColor color() const { return color_; }
    // The percentage shown inside, e.g. "69%".
    QString text() const;

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double fraction_;
    QColor color_;
};
