/*
 * Checks the memory page's app card in two ways: its static text helpers are called with tables of
 * values, and real cards are built from a sample group and then inspected, clicked or grabbed as
 * images. The quit, force-quit and reveal actions are callbacks that count or record, so no
 * process is touched. Hover is driven by enter and leave events sent straight to the card, with
 * the real cursor parked elsewhere so that it cannot add events of its own.
 */
#include "Ferrowick/features/memory/ui/AppGroupCard.h"
#include "Ferrowick/ui/AppIcon.h"
#include "common/Table.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Two pids, one of them the leader, give one helper, and 2ull << 30 bytes reads as "2 GB". The
// fixed start time lets a test work out the running time by hand.
Core::AppGroup editor()
{
    Core::AppGroup g;
    g.key = "/opt/Editor";
    g.name = "Editor";
    g.bundlePath = "/opt/Editor";
    g.isApp = true;
    g.leaderPID = 412;
    g.pids = {412, 413};
    g.footprint = 2ull << 30;
    g.startTime = Core::Date{1000};
    return g;
}

// Separators become "---" so that positions in the list match positions in menu->actions(), which
// the menu test indexes directly.
QStringList titles(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

} // namespace

TEST(AppGroupCard, HelperAndCpuTexts)
{
    struct HelperRow {
        qsizetype pids;
        std::optional<QString> text;
    };
    // The leader is not counted as a helper: four pids read as three helpers. With no pids or just
    // the leader there is no text, and the count must not become -1.
    TestTable::forEach<HelperRow>(
        {{0, std::nullopt}, {1, std::nullopt}, {2, "\u00B7 1 helper"}, {4, "\u00B7 3 helpers"}},
        [](const HelperRow &r) {
            Core::AppGroup g;
            for (qsizetype i = 0; i < r.pids; ++i)
                g.pids << qint32(100 + i);
            EXPECT_EQ(AppGroupCard::helperText(g.helperCount()), r.text);
        });
    struct CpuRow {
        double cpu;
        std::optional<QString> text;
    };
    // The percentage is cut, not rounded: 57.8 gives 57. Below 1 there is no text, so 0.99 is
    // hidden instead of shown as 0% or 1%, and NaN and negative readings are hidden too.
    TestTable::forEach<CpuRow>({{0.99, std::nullopt},
                                {1.0, "\u00B7 1% CPU"},
                                {57.8, "\u00B7 57% CPU"},
                                {std::nan(""), std::nullopt},
                                {-3, std::nullopt}},
                               [](const CpuRow &r) { EXPECT_EQ(AppGroupCard::cpuText(r.cpu), r.text); });
}

TEST(AppGroupCard, CaptionAndProcessLine)
{
    Core::AppGroup g = editor();
    g.cpuPercent = 12.5;
    AppGroupCard card(g, {}, {}, true);
    // "Leaking" comes from the constructor's last argument, not from the group, so setGroup(g,
    // false) below drops it and leaves three parts.
    EXPECT_EQ(card.captionParts(), (QStringList{"2 GB", "\u00B7 1 helper", "\u00B7 12% CPU", "Leaking"}));
    card.setGroup(g, false);
    EXPECT_EQ(card.captionParts().size(), 3);
    // The start is 1000 and the end 11107 seconds later: 3 hours, 5 minutes and 7 seconds. The
    // seconds are dropped.
    EXPECT_EQ(AppGroupCard::processLine(g, Core::Date{1000 + 3 * 3600 + 5 * 60 + 7}), "PID 412 \u00B7 running 3h 5m");
}

TEST(AppGroupCard, ContextMenuActsThroughThePage)
{
    int quits = 0, forces = 0;
    AppGroupCard card(
        editor(), [&] { ++quits; }, [&] { ++forces; }, false);
    QStringList revealed;
    card.setReveal([&](const QString &path) { revealed << path; });
    std::unique_ptr<QMenu> menu(card.makeContextMenu());
    const QStringList entries = titles(menu.get());
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries.mid(0, 4), (QStringList{"Quit", "Force Quit", "---", "Show in File Manager"}));
    // Only the start is compared because the running time depends on the clock when the menu is
    // made.
    EXPECT_TRUE(entries[4].startsWith("PID 412 \u00B7 running "));
    EXPECT_FALSE(menu->actions().last()->isEnabled());
    menu->actions()[0]->trigger();
    menu->actions()[1]->trigger();
    // Index 3, since the separator takes index 2.
    menu->actions()[3]->trigger();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(forces, 1);
    EXPECT_EQ(revealed, QStringList{"/opt/Editor"});

    // Without a bundle path: the key is the icon's path, and there is
    // nothing to show in the file manager.
    Core::AppGroup tool = editor();
    tool.bundlePath.reset();
    tool.key = "/usr/bin/node";
    tool.isApp = false;
    AppGroupCard plain(tool, {}, {}, false);
    std::unique_ptr<QMenu> plainMenu(plain.makeContextMenu());
    EXPECT_FALSE(titles(plainMenu.get()).contains("Show in File Manager"));
    const auto icons = plain.findChildren<AppIcon *>();
    ASSERT_EQ(icons.size(), 1);
    EXPECT_EQ(icons.first()->path(), "/usr/bin/node");
    EXPECT_FALSE(icons.first()->isApp());
}

TEST(AppGroupCard, ButtonsOnlyWhileThePointerIsOver)
{
    AppGroupCard card(editor(), {}, {}, false);
    // Away from the pointer, which would enter the card again as it changes.
    card.setGeometry(600, 500, 400, AppGroupCard::cardHeight);
    QCursor::setPos(5, 5);
    card.show();
    EXPECT_FALSE(card.hover());
    EXPECT_FALSE(card.quitButton()->isVisible());
    // The event is made by hand because the cursor stays at 5, 5 on the screen, outside the card.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&card, &enter);
    EXPECT_TRUE(card.hover());
    EXPECT_TRUE(card.quitButton()->isVisible());
    EXPECT_TRUE(card.forceQuitButton()->isVisible());
    EXPECT_EQ(card.forceQuitButton()->text(), "Force Quit\u2026");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&card, &leave);
    EXPECT_FALSE(card.hover());
    // They fade out, then leave the card.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card.quitButton()->isVisible(); }, 5000));
}

// The buttons that show under the pointer leave the caption line alone: its
// CPU figure still reads on a narrow card.
TEST(AppGroupCard, HoverButtonsLeaveTheCpuFigureVisible)
{
    // Returns the picture of a hovered 260-wide card whose group differs between calls in nothing
    // but the CPU figure.
    auto hovered = [](double cpu) {
        Core::AppGroup g = editor();
        g.cpuPercent = cpu;
        AppGroupCard card(g, {}, {}, false);
        card.setGeometry(600, 500, 260, AppGroupCard::cardHeight);
        QCursor::setPos(5, 5);
        card.show();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&card, &enter);
        card.quitButton()->hide(); // only the card's own drawing is compared
        card.forceQuitButton()->hide();
        return card.grab().toImage();
    };
    // 0 gives no CPU text and 37 gives "37% CPU", so equal pictures would mean that the figure was
    // elided or covered.
    EXPECT_NE(hovered(37), hovered(0));
}
