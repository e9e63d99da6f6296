#include "Ferrowick/ui/MemoryRing.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPalette>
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

namespace {
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};
} // namespace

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
    PaintCounter counter;
    ring.installEventFilter(&counter);
    auto paintsAfter = [&](auto change) {
        change(stats);
        ring.setStats(stats);
        counter.paints = 0;
        QCoreApplication::processEvents();
        return counter.paints;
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
