#pragma once

#include <QLabel>

// One line of text, cut short with an ellipsis when it does not fit; it
// takes whatever width its row leaves it.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    ElidedLabel(const QString &text, const QFont &font, QWidget *parent = nullptr);
    // Keeps the font it inherits.
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
