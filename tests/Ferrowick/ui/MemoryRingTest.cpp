#include "Ferrowick/ui/MemoryRing.h"
#include "PaintCounter.h"

#include <QCoreApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <gtest/gtest.h>

TEST(MemoryRing, ShareIsTheIntegerPartAndEmptyWithoutATotal)
{
    constexpr quint64 GiB = 1024ull * 1024 * 1024;
    Core::MemoryStats none;
    EXPECT_EQ(MemoryRing::fraction(none), 0.0);
    EXPECT_EQ(MemoryRing::percentage(none), 0);

    Core::MemoryStats half;
    half.total = 16 * GiB;
    half.used = 79 * GiB / 10; // 49.375 %
    half.pressure = Core::PressureLevel::warning;
    EXPECT_EQ(MemoryRing::percentage(half), 49);
    EXPECT_EQ(MemoryRing::accessibleText(half), "Memory 49 percent used, pressure Warning");

    MemoryRing ring;
    ring.setStats(half);
    EXPECT_EQ(ring.accessibleName(), "Memory 49 percent used, pressure Warning");
}

// Memory moves by a few pages every pass: only a change the ring can show
// (its percentage, the arc's length as drawn, the pressure's colour) paints
// it again.
TEST(MemoryRing, RepaintsOnlyWhenThePictureChanges)
{
    constexpr quint64 GiB = 1024ull * 1024 * 1024;
    Core::MemoryStats stats;
    stats.total = 32 * GiB;
    stats.used = 20 * GiB;
    MemoryRing ring;
    ring.resize(150, 150);
    ring.setStats(stats);
    ring.show();
    QCoreApplication::processEvents();
    PaintCounter counter(&ring);
    auto paintsAfter = [&](auto change) {
        change(stats);
        ring.setStats(stats);
        counter.reset();
        QCoreApplication::processEvents();
        return counter.count;
    };
    EXPECT_EQ(paintsAfter([](Core::MemoryStats &s) { s.used += 4096; }), 0);
    EXPECT_EQ(ring.stats().used, 20 * GiB + 4096);                                  // kept all the same
    EXPECT_EQ(paintsAfter([](Core::MemoryStats &s) { s.used += 64ull << 20; }), 1); // a longer arc
    EXPECT_EQ(paintsAfter([](Core::MemoryStats &s) { s.pressure = Core::PressureLevel::warning; }), 1);
    EXPECT_EQ(paintsAfter([](Core::MemoryStats &s) { s.used = 0; }), 1);       // no arc at all
    EXPECT_EQ(paintsAfter([](Core::MemoryStats &s) { s.swapUsed = GiB; }), 0); // not shown
}

// The track under the arc is drawn once and kept; a new size or text colour
// draws it again. Without an arc, the top of the ring is the track alone.
TEST(MemoryRing, TheTrackFollowsTheSizeAndTheTextColour)
{
    MemoryRing ring;
    QPalette light = ring.palette();
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    ring.setPalette(light);
    ring.setAutoFillBackground(true);
    const int half = int(MemoryRing::lineWidth / 2);
    const auto topOfTrack = [&] { return ring.grab().toImage().pixelColor(ring.width() / 2, half); };

    ring.resize(150, 150);
    const QColor onLight = topOfTrack();
    EXPECT_NE(onLight, QColor(Qt::white)); // a faint grey track

    // Drawn again at the new size: its bottom lies in the hole of the old one.
    ring.resize(100, 100);
    EXPECT_EQ(ring.grab().toImage().pixelColor(50, 100 - half), onLight);

    QPalette red = light;
    red.setColor(QPalette::WindowText, Qt::red);
    ring.setPalette(red);
    const QColor reddish = topOfTrack();
    EXPECT_GT(reddish.red(), reddish.green());
}

// A longer or shorter arc repaints the quarters of the ring where its end
// was and is, and a new percentage its line; what the window then shows is
// what a ring drawn afresh shows, whichever quarter the end crosses into.
TEST(MemoryRing, AChangeRepaintsItsPartAsIfDrawnAfresh)
{
    constexpr quint64 GiB = 1024ull * 1024 * 1024;
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(30, 34, 52));
    palette.setColor(QPalette::WindowText, Qt::white);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(190, 190);
    auto *ring = new MemoryRing(&window);
    ring->setGeometry(20, 20, 150, 150);
    Core::MemoryStats stats;
    stats.total = 32 * GiB;
    stats.used = GiB * 45 / 10; // 14 %, in the first quarter
    ring->setStats(stats);
    window.show();
    QCoreApplication::processEvents();
    PaintCounter painted(ring);
    auto shot = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };
    struct Step {
        const char *name;
        quint64 used;
        bool smallPart; // an arc's end alone: well under half the ring
    };
    const QList<Step> steps{
        {"a little longer", GiB * 46 / 10, true},
        {"into the second quarter", GiB * 9, false},
        {"across two quarters", GiB * 17, false},
        {"a little longer in the third", GiB * 171 / 10, true},
        {"back to the first", GiB * 5, false},
        {"almost round", GiB * 31, false},
        {"a little longer in the last", GiB * 3102 / 100, true},
    };
    for (const Step &step : steps) {
        stats.used = step.used;
        painted.reset();
        ring->setStats(stats);
        QCoreApplication::processEvents();
        ASSERT_FALSE(painted.region.isEmpty()) << step.name;
        qint64 area = 0;
        for (const QRect &r : painted.region)
            area += qint64(r.width()) * r.height();
        if (step.smallPart) {
            EXPECT_LT(area, 150 * 150 / 2) << step.name;
        }
        const QImage partly = shot();
        window.repaint();
        EXPECT_EQ(partly, shot()) << step.name;
    }
}
