#pragma once

#include <QAbstractButton>

// A button without chrome around content of its own: its whole rectangle
// reacts to the click.
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};
