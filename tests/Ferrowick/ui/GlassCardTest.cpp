#include "Ferrowick/ui/GlassCard.h"
#include "Ferrowick/model/Section.h"
#include "Ferrowick/ui/BrandBackground.h"
#include "Ferrowick/ui/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// A plain light backdrop to see the shadow against.
class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::white); }
};
} // namespace

// The shadow is blurred once for a size and scheme: repainting what is on
// the card copies it, and only a new size blurs it again.
TEST(GlassCard, ShadowIsBlurredOncePerSize)
{
    Backdrop window;
    window.resize(400, 240);
    auto *card = new GlassCard(16, &window);
    card->setGeometry(40, 40, 300, 120);
    auto *label = new QLabel(QStringLiteral("42%"), card);
    label->move(GlassCard::padding, GlassCard::padding);
    window.show();
    QCoreApplication::processEvents();
    window.repaint();
    const int first = card->shadowRenders();
    EXPECT_EQ(first, 1);
    for (int i = 0; i < 20; ++i) {
        label->setText(QString::number(i) + u'%');
        label->repaint();
    }
    card->repaint();
    EXPECT_EQ(card->shadowRenders(), first);

    card->resize(320, 120);
    window.repaint();
    EXPECT_EQ(card->shadowRenders(), first + 1);

    // The shadow falls below the card, darker than the backdrop, and fades
    // out well before the blur's reach.
    const QImage shot = window.grab().toImage();
    const QColor under = shot.pixelColor(40 + 160, 40 + 120 + 4);
    EXPECT_LT(under.lightness(), 255);
    EXPECT_EQ(shot.pixelColor(40 + 160, 40 + 120 + 30), QColor(Qt::white));
}

// A repaint of scattered parts of a card (two figures in opposite corners)
// leaves the window exactly as a repaint of the whole window draws it: the
// backdrop and the shadow are copied piece by piece into each part.
TEST(GlassCard, ScatteredRepaintMatchesAFullOne)
{
    for (bool dark : {false, true}) {
        QWidget window;
        window.resize(420, 280);
        QPalette palette = window.palette();
        if (dark)
            palette.setColor(QPalette::Window, Qt::black);
        window.setPalette(palette);
        auto *backdrop = new BrandBackground(Theme::rgb(142, 124, 243), &window);
        backdrop->setGeometry(window.rect());
        auto *card = new GlassCard(16, &window);
        card->setGeometry(40, 30, 320, 200);
        auto *first = new QLabel(QStringLiteral("12%"), card);
        first->move(GlassCard::padding, GlassCard::padding);
        auto *second = new QLabel(QStringLiteral("3 KB/s"), card);
        second->move(220, 160);
        window.show();
        QCoreApplication::processEvents();
        first->setText(QStringLiteral("87%"));
        second->setText(QStringLiteral("9 MB/s"));
        QCoreApplication::processEvents();
        const QImage partly = window.screen()->grabWindow(window.winId()).toImage();
        window.repaint();
        const QImage whole = window.screen()->grabWindow(window.winId()).toImage();
        EXPECT_FALSE(whole.isNull());
        EXPECT_EQ(partly, whole) << (dark ? "dark" : "light");
    }
}
