#pragma once

#include <QWidget>

class QVariantAnimation;

// A small indeterminate progress indicator: an arc that turns while the
// widget is shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {16, 16}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *turn_ = nullptr;
    qreal angle_ = 0;
};
