#pragma once

#include <QPointer>
#include <QWidget>

class CardShadow;

// The card surface the pages are built from: content padded by 14 points on
// a translucent rounded rectangle with a soft shadow and a hairline border.
// The shadow around the card is a widget of its own standing just under it
// (see CardShadow); the card draws the part that shows through it itself, so
// repainting a card's content repaints nothing but the card.
class GlassCard : public QWidget {
    Q_OBJECT
public:
    explicit GlassCard(qreal radius, QWidget *parent = nullptr);
    ~GlassCard() override;

    qreal radius() const { return radius_; }
    static constexpr int padding = 14;

    // Whether the card casts its own shadow (the default); a container that
    // draws the shadows of its cards itself turns it off.
    void setCastsShadow(bool casts);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placeShadow();

    qreal radius_;
    bool castsShadow_ = true;
    QPointer<CardShadow> shadow_;
};

// Wraps `content` in a card of the given radius (the pages use 12, 14 or 16).
GlassCard *glassCard(QWidget *content, qreal radius);
