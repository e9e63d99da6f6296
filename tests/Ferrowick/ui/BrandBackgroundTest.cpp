#include "Ferrowick/ui/BrandBackground.h"
#include "Ferrowick/model/Section.h"
#include "Ferrowick/ui/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// The gradients are drawn once for a size and tint; repainting something
// that lies over the backdrop copies what is underneath.
TEST(BrandBackground, DrawnOncePerSizeAndTint)
{
    QWidget window;
    window.resize(600, 400);
    auto *backdrop = new BrandBackground(Theme::rgb(142, 124, 243), &window);
    backdrop->setGeometry(window.rect());
    auto *label = new QLabel(QStringLiteral("42%"), &window);
    label->move(100, 100);
    window.show();
    QCoreApplication::processEvents();
    window.repaint();
    const int first = backdrop->renders();
    EXPECT_GE(first, 1);
    for (int i = 0; i < 10; ++i) {
        label->setText(QString::number(i));
        label->repaint();
    }
    EXPECT_EQ(backdrop->renders(), first);

    // What is copied is what would have been drawn, give or take the step of
    // the half-resolution copy: the gradients move by a level or two a pixel
    // at most, and the glows' rims stay where they were drawn.
    QImage direct(backdrop->size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&direct);
        BrandBackground::paint(p, QRectF(backdrop->rect()), Theme::rgb(142, 124, 243),
                               Theme::isDark(backdrop->palette()));
    }
    const QImage shown = backdrop->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(shown.size(), direct.size());
    int worst = 0;
    for (int y = 0; y < shown.height(); y += 7) {
        for (int x = 0; x < shown.width(); x += 7) {
            const QRgb a = shown.pixel(x, y), b = direct.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    EXPECT_LE(worst, 3);

    backdrop->resize(640, 400);
    backdrop->repaint();
    EXPECT_EQ(backdrop->renders(), first + 1);
}
