#pragma once

// Pictures of pages for looking at, taken by the disabled *Shots tests under
// Xvfb; FERROWICK_SHOTS_DIR says where they go.

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace Shots {

inline QString dir()
{
    const QString dir = qEnvironmentVariable("FERROWICK_SHOTS_DIR", QStringLiteral("/tmp"));
    QDir().mkpath(dir);
    return dir;
}

// Lets animations and the first paint happen; pictures only.
inline void settle(int ms = 600) { QTest::qWait(ms); }

inline void screen(const QString &name, int settleMs = 600)
{
    settle(settleMs);
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QString path = dir() + u'/' + name + QStringLiteral(".png");
    EXPECT_TRUE(screen->grabWindow(0).save(path)) << path.toStdString();
}

inline void widget(QWidget &widget, const QString &name, int settleMs = 600)
{
    settle(settleMs);
    const QString path = dir() + u'/' + name + QStringLiteral(".png");
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

} // namespace Shots
