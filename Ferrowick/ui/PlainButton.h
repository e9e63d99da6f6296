#pragma once

#include <QAbstractButton>

// A button without chrome around content of its own: its whole rectangle
// reacts to the click. With the keyboard focus it shows the focus ring
// over its content, a rounded rectangle of `focusRadius`.
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainButton(QWidget *parent = nullptr);

    void setFocusRadius(qreal radius) { focusRadius_ = radius; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncRing();

    QWidget *ring_ = nullptr;
    qreal focusRadius_ = 0;
};
