#pragma once

#include <QWidget>

// The card surface the pages are built from: content padded by 14 points on
// a translucent rounded rectangle with a soft shadow and a hairline border.
class GlassCard : public QWidget {
    Q_OBJECT
public:
    explicit GlassCard(qreal radius, QWidget *parent = nullptr);

    qreal radius() const { return radius_; }
    static constexpr int padding = 14;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateShadow();

    qreal radius_;
};

// Wraps `content` in a card of the given radius (the pages use 12, 14 or 16).
GlassCard *glassCard(QWidget *content, qreal radius);
