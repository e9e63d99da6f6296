#pragma once

#include <QLabel>

// One line of plain text, cut short with an ellipsis when it does not fit;
// it takes whatever width its row leaves it. Text that comes from outside
// (names, paths, status lines) is never read as markup.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    ElidedLabel(const QString &text, const QFont &font, QWidget *parent = nullptr);
    // Keeps the font it inherits.
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    // Where the text is cut: at its end unless told otherwise (a path reads
    // best cut in the middle).
    void setElideMode(Qt::TextElideMode mode);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode mode_ = Qt::ElideRight;
};
