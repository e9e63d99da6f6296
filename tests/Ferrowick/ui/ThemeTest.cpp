#include "Ferrowick/ui/Theme.h"
#include "Ferrowick/shell/FeatureCatalog.h"
#include "Platform/desktop/Symbols.h"
#include "SharedModel.h"
#include "common/Table.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <algorithm>

TEST(Theme, ColoursOfPressureWeightAndSections)
{
    EXPECT_EQ(pressureColor(Core::PressureLevel::normal), QColor(62, 207, 142));
    EXPECT_EQ(pressureColor(Core::PressureLevel::warning), QColor(232, 168, 76));
    EXPECT_EQ(pressureColor(Core::PressureLevel::critical), QColor(226, 92, 92));
    QPalette dark;
    dark.setColor(QPalette::Window, Qt::black);
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    EXPECT_EQ(weightColor(Core::AppGroup::Weight::high, dark), pressureColor(Core::PressureLevel::critical));
    EXPECT_EQ(weightColor(Core::AppGroup::Weight::medium, light), pressureColor(Core::PressureLevel::warning));
    // The low weight follows the scheme's secondary style.
    EXPECT_EQ(weightColor(Core::AppGroup::Weight::low, dark), Theme::secondary(dark));
    EXPECT_EQ(weightColor(Core::AppGroup::Weight::low, light), Theme::secondary(light));
    EXPECT_NE(Theme::secondary(dark), Theme::secondary(light));
}

TEST(Theme, EverySymbolInUseHasAnIcon)
{
    QStringList used{QStringLiteral("memorychip")};
    for (const FeatureUi::Page &page : sharedTestModel().get<FeatureCatalog>().pages())
        used << page.symbol;
    for (const QString &name : used) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(Platform::Symbols::resourcePath(name).has_value());
        EXPECT_FALSE(Theme::symbol(name, Qt::white, 15, 1).isNull());
    }
    EXPECT_FALSE(Theme::applicationIcon(30, 2).isNull());
    EXPECT_EQ(Platform::Symbols::resourcePath("no.such.symbol"), std::nullopt);
}

// Drawn symbols are kept by their exact size: one a hair larger needs a pixel
// more and must not be served the smaller one.
TEST(Theme, SymbolsOfNearlyEqualSizesAreDrawnApart)
{
    EXPECT_EQ(Theme::symbol("cpu", Qt::white, 16, 1).width(), 16);
    EXPECT_EQ(Theme::symbol("cpu", Qt::white, 16.000001, 1).width(), 17);
}

// Cards fill the part of a repaint that lies in their plain part with the
// surface's fill alone: there it must give exactly what the whole surface
// (outline, fill and border) gives, over any backdrop, and it must keep
// clear of the corners and the border.
TEST(Theme, CardSurfacePlainPartIsExactlyTheFill)
{
    struct Row {
        const char *name;
        QSize size;
        qreal radius;
    };
    TestTable::forEach<Row>(
        {{"wide card", {300, 120}, 16},
         {"tile", {180, 90}, 14},
         {"small", {40, 30}, 12},
         {"radius over half the height", {60, 20}, 14},
         {"tiny", {6, 6}, 12}},
        [](const Row &r) {
            for (bool dark : {false, true}) {
                QImage backdrop(r.size, QImage::Format_ARGB32_Premultiplied);
                QPainter(&backdrop).fillRect(backdrop.rect(), QLinearGradient(0, 0, r.size.width(), r.size.height()));
                QImage whole = backdrop, plain = backdrop;
                {
                    QPainter p(&whole);
                    Theme::paintCardSurface(p, QRectF(whole.rect()), r.radius, dark);
                }
                const QRegion part = Theme::cardSurfacePlainPart(plain.rect(), r.radius);
                {
                    QPainter p(&plain);
                    for (const QRect &area : part)
                        p.fillRect(area, Theme::cardSurfaceFill(dark));
                }
                for (const QRect &area : part)
                    EXPECT_EQ(plain.copy(area), whole.copy(area)) << area.x() << "," << area.y();
                EXPECT_FALSE(part.contains(QPoint(0, r.size.height() / 2))); // the border
                EXPECT_FALSE(part.contains(QPoint(1, 1)));                   // a corner
                if (r.size.width() > 2 * r.radius + 2 && r.size.height() > 2 * r.radius + 2) {
                    // Content inset by the radius is plain, up to its own corner.
                    const int in = int(r.radius);
                    EXPECT_TRUE(part.contains(QPoint(in, in)));
                    EXPECT_TRUE(part.contains(QPoint(r.size.width() - 1 - in, r.size.height() - 1 - in)));
                }
            }
        });
}

// Disabled menu rows (the tray's memory line, a context menu's process line)
// are dimmed text, not text with a light copy under it.
TEST(Theme, DisabledMenuTextIsNotEmbossed)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    const QPalette before = app->palette();
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::applyPalette(*app, dark);
        QMenu menu;
        menu.addAction(QStringLiteral("MMMM WWWW 8.0 GB used"))->setEnabled(false);
        menu.adjustSize();
        const QImage image = menu.grab().toImage();
        // Dimmed text lies between the background and the disabled text
        // colour; an etched copy is lighter than both.
        const int limit = std::max(menu.palette().color(QPalette::Window).lightness(),
                                   menu.palette().color(QPalette::Disabled, QPalette::Text).lightness()) +
                          24;
        int lighter = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).lightness() > limit)
                    ++lighter;
        EXPECT_EQ(lighter, 0);
    }
    app->setPalette(before);
}

// Card shadows are black: kept as their alpha alone (a quarter of the
// memory), they paint exactly as the four-byte picture of the same shadow.
TEST(Theme, ABlackShadowIsKeptAsItsAlphaAndPaintsTheSame)
{
    for (const QColor &color :
         {Theme::cardShadowColor(false), Theme::cardShadowColor(true), Theme::rgb(0, 0, 0, 0.25)}) {
        QPointF origin;
        const QImage shadow =
            Theme::shadow(Theme::roundedRect(QRectF(0, 0, 120, 60), 12), color, Theme::cardShadowBlur, 1, &origin);
        EXPECT_EQ(shadow.format(), QImage::Format_Alpha8);
        const QImage fourBytes = shadow.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        auto paint = [&](const QImage &picture) {
            QImage out(shadow.size(), QImage::Format_ARGB32_Premultiplied);
            out.fill(QColor(200, 180, 90));
            QPainter p(&out);
            p.drawImage(QPointF(0, 0), picture);
            return out;
        };
        EXPECT_EQ(paint(shadow), paint(fourBytes));
        // The shadow is there: dark under the middle of the shape.
        EXPECT_GT(qAlpha(fourBytes.pixel(shadow.width() / 2, shadow.height() / 2)), 0);
    }
    // A coloured glow keeps its colour.
    QPointF origin;
    EXPECT_EQ(Theme::shadow(Theme::roundedRect(QRectF(0, 0, 20, 20), 10), QColor(40, 200, 90), 6, 1, &origin).format(),
              QImage::Format_ARGB32_Premultiplied);
}
