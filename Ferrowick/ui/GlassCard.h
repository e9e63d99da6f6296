#pragma once

#include <QWidget>

// The card surface the pages are built from: content padded by 14 points on
// a translucent rounded rectangle with a soft shadow and a hairline border.
// The shadow is blurred once per size and scheme and then only copied, so
// repainting a card's content costs no more than the content itself.
class GlassCard : public QWidget {
    Q_OBJECT
public:
    explicit GlassCard(qreal radius, QWidget *parent = nullptr);

    qreal radius() const { return radius_; }
    static constexpr int padding = 14;

    // How often this card's shadow has been blurred (once per size and
    // scheme), for the tests.
    int shadowRenders() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    qreal radius_;
};

// Wraps `content` in a card of the given radius (the pages use 12, 14 or 16).
GlassCard *glassCard(QWidget *content, qreal radius);
