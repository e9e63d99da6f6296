#include "Ferrowick/ui/GlassCard.h"
#include "Ferrowick/model/Section.h"
#include "Ferrowick/ui/BrandBackground.h"
#include "Ferrowick/ui/CardShadow.h"
#include "Ferrowick/ui/Theme.h"

#include "PaintCounter.h"
#include "common/Table.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {
// A plain light backdrop to see the shadow against.
class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::white); }
};
} // namespace

// The shadow is blurred once for a radius and scheme, whatever the card's
// size: repainting what is on the card copies it, and so does a new size.
TEST(GlassCard, ShadowIsBlurredOnceForEverySize)
{
    Backdrop window;
    window.resize(400, 240);
    auto *card = new GlassCard(16, &window);
    card->setGeometry(40, 40, 300, 120);
    auto *label = new QLabel(QStringLiteral("42%"), card);
    label->move(GlassCard::padding, GlassCard::padding);
    const int before = CardShadow::blurs();
    window.show();
    QCoreApplication::processEvents();
    window.repaint();
    const int first = CardShadow::blurs();
    EXPECT_LE(first - before, 1);
    for (int i = 0; i < 20; ++i) {
        label->setText(QString::number(i) + u'%');
        label->repaint();
    }
    card->repaint();
    card->resize(320, 120);
    window.repaint();
    EXPECT_EQ(CardShadow::blurs(), first);

    // The shadow falls below the card, darker than the backdrop, and fades
    // out well before the blur's reach.
    const QImage shot = window.grab().toImage();
    const QColor under = shot.pixelColor(40 + 160, 40 + 120 + 4);
    EXPECT_LT(under.lightness(), 255);
    EXPECT_EQ(shot.pixelColor(40 + 160, 40 + 120 + 30), QColor(Qt::white));
}

// A card's shadow is cut from one picture: its corners and edges copied out,
// its middle filled. Drawn over a backdrop for cards of every shape, in
// pieces of a repaint that cross the cuts, it paints the very pixels of the
// shadow blurred for the card's own size.
TEST(GlassCard, ShadowPaintsThePixelsOfOneBlurredForTheSize)
{
    struct Row {
        const char *name;
        QSize size;
        qreal radius;
        qreal dpr;
    };
    const std::vector<Row> rows{
        {"small square", {64, 64}, 12, 1},   {"smallest cut", {64, 64}, 16, 1},
        {"wide", {700, 120}, 14, 1},         {"tall, odd", {131, 333}, 16, 1},
        {"high density", {300, 97}, 12, 2},  {"fractional", {240, 90}, 16, 1.25},
        {"below the cuts", {63, 80}, 16, 1}, {"below the cuts, high density", {40, 30}, 16, 2},
    };
    TestTable::forEach<Row>(rows, [](const Row &row) {
        for (const auto &[dark, smooth] : {std::pair(false, false), std::pair(true, false), std::pair(true, true)}) {
            const QRect card(QPoint(33, 27), row.size);
            const QSize canvas = card.size() + QSize(80, 80);
            auto backdrop = [&] {
                QImage image((QSizeF(canvas) * row.dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(row.dpr);
                image.fill(Qt::white);
                QPainter p(&image);
                QLinearGradient g(0, 0, canvas.width(), canvas.height());
                g.setColorAt(0, QColor(250, 240, 200));
                g.setColorAt(1, QColor(20, 60, 140, 200));
                p.fillRect(QRect(QPoint(), canvas), g);
                return image;
            };
            QImage blurred = backdrop();
            {
                QPointF origin;
                const QImage shadow =
                    Theme::shadow(Theme::roundedRect(QRectF(QPointF(), QSizeF(card.size())), row.radius),
                                  Theme::cardShadowColor(dark), Theme::cardShadowBlur, row.dpr, &origin);
                QPainter p(&blurred);
                p.setRenderHint(QPainter::Antialiasing, smooth);
                p.drawImage(QPointF(card.topLeft()) + origin + QPointF(0, Theme::cardShadowOffsetY), shadow);
            }
            QImage cut = backdrop();
            {
                const QRect all(QPoint(), canvas);
                QRegion pieces;
                pieces += QRect(0, 0, canvas.width(), card.top() + 21);
                pieces += QRect(0, card.top() + 21, card.left() + 40, canvas.height());
                pieces += QRect(card.left() + 40, card.top() + 21, canvas.width(), canvas.height()) & all;
                QPainter p(&cut);
                p.setRenderHint(QPainter::Antialiasing, smooth);
                CardShadow::paint(p, card, row.radius, dark, row.dpr, pieces);
            }
            EXPECT_EQ(cut, blurred) << (dark ? "dark" : "light") << (smooth ? ", antialiased" : "");
        }
    });
}

// The shadow goes where its card goes: shown, moved, resized or hidden, the
// card leaves the window as a repaint of the whole window draws it, and
// hidden again, as it was without the card.
TEST(GlassCard, ShadowFollowsItsCard)
{
    QWidget window;
    window.resize(420, 280);
    auto *backdrop = new BrandBackground(Theme::rgb(142, 124, 243), &window);
    backdrop->setGeometry(window.rect());
    auto *card = new GlassCard(14, &window);
    card->setGeometry(40, 30, 200, 120);
    card->hide();
    window.show();
    QCoreApplication::processEvents();
    // Drawn beside the card, not by an effect that renders the card again.
    EXPECT_EQ(card->graphicsEffect(), nullptr);
    auto shot = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };
    const QImage empty = shot();
    struct Step {
        const char *name;
        std::function<void()> change;
    };
    const QList<Step> steps{{"shown", [&] { card->show(); }},
                            {"moved", [&] { card->move(120, 90); }},
                            {"resized", [&] { card->resize(160, 100); }},
                            {"hidden", [&] { card->hide(); }}};
    for (const Step &step : steps) {
        step.change();
        QCoreApplication::processEvents();
        const QImage partly = shot();
        window.repaint();
        EXPECT_EQ(partly, shot()) << step.name;
        EXPECT_EQ(partly == empty, card->isHidden()) << step.name;
    }
}

// A figure changing on one card of a row repaints that card alone: the card
// beside it, whose shadow reaches under its neighbour's, shows nothing new
// and is not painted again.
TEST(GlassCard, ANeighbourOfAChangedCardIsNotRepainted)
{
    QWidget window;
    window.resize(520, 200);
    auto *backdrop = new BrandBackground(Theme::rgb(142, 124, 243), &window);
    backdrop->setGeometry(window.rect());
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(22, 22, 22, 22);
    row->setSpacing(14); // the pages' card spacing, well within a shadow's reach
    QList<QLabel *> figures;
    QList<GlassCard *> cards;
    for (int i = 0; i < 2; ++i) {
        auto *figure = new QLabel(QStringLiteral("12%"));
        cards << glassCard(figure, 14);
        figures << figure;
        row->addWidget(cards.last());
    }
    window.show();
    QCoreApplication::processEvents();
    PaintCounter changed(figures[0]), unchanged(cards[1]), unchangedFigure(figures[1]);
    // Nor is a shadow: the changed card draws what shows of its own through
    // it, and the shadows stand only around the cards.
    std::vector<std::unique_ptr<PaintCounter>> shadows;
    for (CardShadow *shadow : window.findChildren<CardShadow *>())
        shadows.push_back(std::make_unique<PaintCounter>(shadow));
    ASSERT_EQ(shadows.size(), 2u);
    figures[0]->setText(QStringLiteral("87%"));
    QCoreApplication::processEvents();
    ASSERT_EQ(changed.count, 1); // the repaint happened
    EXPECT_EQ(unchanged.count, 0);
    EXPECT_EQ(unchangedFigure.count, 0);
    for (const auto &shadow : shadows)
        EXPECT_EQ(shadow->count, 0);
}

// Drawn around the card by its shadow and under it by the card itself, the
// window shows the backdrop, the whole shadow once over it and the card's
// surface over that, in either scheme.
TEST(GlassCard, CardAndShadowPaintAsOneShadowUnderTheSurface)
{
    for (const bool dark : {false, true}) {
        QWidget window;
        window.resize(320, 220);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(240, 240, 240));
        palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
        window.setPalette(palette);
        auto *backdrop = new BrandBackground(Theme::rgb(142, 124, 243), &window);
        backdrop->setGeometry(window.rect());
        auto *card = new GlassCard(14, &window);
        const QRect place(50, 40, 190, 110);
        card->setGeometry(place);
        window.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(Theme::isDark(card->palette()), dark);
        const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

        QImage expected(shown.size(), QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(shown.devicePixelRatio());
        {
            QPainter p(&expected);
            backdrop->render(&p);
            CardShadow::paint(p, place, 14, dark, shown.devicePixelRatio(), QRegion(window.rect()));
            Theme::paintCardSurface(p, QRectF(place), 14, dark);
        }
        EXPECT_EQ(shown, expected) << (dark ? "dark" : "light");
    }
}
