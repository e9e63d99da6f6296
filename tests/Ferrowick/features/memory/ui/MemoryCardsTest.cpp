/*
 * Covers the overview's two memory cards: the summary with its verdict and quick quit actions, and
 * the list of heaviest apps. Passes are handed to the cards directly through setPass or setGroups,
 * and the tests then read labels, rows and buttons. A later pass is not drawn at once, so a test
 * runs the event loop or calls refresh() before it looks, except where the delay itself is being
 * tested. The last test starts real shell processes and checks that the quick actions end them
 * with a TERM signal. The model and window state are shared between tests.
 */
#include "ChildProcesses.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/memory/ui/HeaviestAppsCard.h"
#include "Ferrowick/features/memory/ui/MemoryFeature.h"
#include "Ferrowick/features/memory/ui/MemorySummaryCard.h"
#include "Ferrowick/ui/AppIcon.h"
#include "Ferrowick/ui/MemoryRing.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"
#include "ModelBuilders.h"
#include "Platform/proc/ProcTable.h"
#include "SharedModel.h"
#include "SharedWindow.h"
#include "common/Table.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <gtest/gtest.h>

using namespace ModelBuilders;

namespace {
constexpr quint64 GiB = 1024ull * 1024 * 1024;
} // namespace

TEST(MemorySummaryCard, VerdictTable)
{
    using P = Core::PressureLevel;
    struct Row {
        const char *name;
        Core::MemoryStats stats;
        QString verdict;
    };
    // Pressure is looked at before the used share: warning at 1 of 100 still reads as under
    // pressure. At normal pressure the limit is exclusive, so 85 of 100 has headroom and 851 of
    // 1000 does not. A total of zero must give a verdict too, as it stands before a reading.
    TestTable::forEach<Row>(
        {
            {"before the first reading", memory(0, 0), "Plenty of headroom"},
            {"exactly 0.85 used", memory(85, 100), "Plenty of headroom"},
            {"just over 0.85", memory(851, 1000), "Memory is full but healthy"},
            {"almost all used", memory(16 * GiB - 1, 16 * GiB), "Memory is full but healthy"},
            {"warning beats a small share", memory(1, 100, P::warning), "Memory is under pressure"},
            {"warning before any reading", memory(0, 0, P::warning), "Memory is under pressure"},
            {"critical", memory(99, 100, P::critical), "Memory is critically low"},
            {"critical with little used", memory(1, 100, P::critical), "Memory is critically low"},
        },
        [](const Row &r) { EXPECT_EQ(MemorySummaryCard::verdict(r.stats), r.verdict); });
}

TEST(MemorySummaryCard, MemoryDetailsInGigabytesWithOneDecimal)
{
    EXPECT_EQ(MemorySummaryCard::memoryDetails(memory(0, 0)), "0.0 GB of 0.0 GB used \u00B7 0.0 GB swap");
    EXPECT_EQ(
        MemorySummaryCard::memoryDetails(memory(8 * GiB + GiB / 4, 16 * GiB, Core::PressureLevel::normal, GiB / 2)),
        "8.2 GB of 16.0 GB used \u00B7 0.5 GB swap"); // 8.25 is a tie: to the even digit, as printf
}

TEST(MemorySummaryCard, QuickActionTitlesAndOrphanTargets)
{
    EXPECT_EQ(MemorySummaryCard::quitAppTitle({}), std::nullopt);
    // Slack is both first and heaviest here. Its 3 * GiB / 2 bytes are shown as 1.5 GB, with the
    // same single decimal as the details line.
    EXPECT_EQ(MemorySummaryCard::quitAppTitle({group("Slack", 3 * GiB / 2), group("Mail", GiB)}),
              "Quit Slack (1.5 GB)");
    EXPECT_EQ(MemorySummaryCard::quitOrphansTitle({}), std::nullopt);
    EXPECT_EQ(MemorySummaryCard::quitOrphansTitle({orphan(10)}), "Quit 1 orphan");
    EXPECT_EQ(MemorySummaryCard::quitOrphansTitle({orphan(10), orphan(11), orphan(12)}), "Quit 3 orphans");

    // The orphans as the snapshot saw them, start times included.
    const Core::Date start = Core::Date{1'700'000'000.0};
    const QList<ProcessControl::Target> targets = MemoryFeature::orphanTargets({orphan(10, start), orphan(11)});
    // The start time goes along with the pid so that a target names one process and not whatever
    // holds that number later. An orphan built without a start gets the default date.
    EXPECT_EQ(targets, (QList<ProcessControl::Target>{{10, start}, {11, Core::Date{}}}));
}

TEST(MemorySummaryCard, ShowsTheSnapshotAndRedrawsOncePerTurn)
{
    AppModel &model = freshSharedModel();
    const Core::MemoryStats used = memory(6 * GiB, 16 * GiB);
    MemorySummaryCard card(model.workspace());
    card.setPass(used, groups(7), orphans(3));

    // No event loop turn has run yet: the first pass is on the card as soon as setPass returns,
    // unlike the ones after it.
    EXPECT_EQ(card.verdictLabel()->text(), "Plenty of headroom");
    EXPECT_EQ(card.detailsLabel()->text(), "6.0 GB of 16.0 GB used \u00B7 0.0 GB swap");
    EXPECT_EQ(card.memoryRing()->stats(), used);
    EXPECT_FALSE(card.quitAppButton()->isHidden());
    EXPECT_EQ(card.quitAppButton()->text(), "Quit app0 (" + byteString(2'100'000'000ull) + ")");
    EXPECT_EQ(card.quitOrphansButton()->text(), "Quit 3 orphans");

    // A new pass is drawn on the next turn of the event loop, once.
    card.setPass(used, groups(2), orphans(1));
    // Still the old title, although the card has already been given one orphan. What the user
    // reads and what a click acts on must change together.
    EXPECT_EQ(card.quitOrphansButton()->text(), "Quit 3 orphans");
    QCoreApplication::processEvents();
    EXPECT_EQ(card.quitOrphansButton()->text(), "Quit 1 orphan");

    card.setPass(used, {}, {});
    QCoreApplication::processEvents();
    // isHidden() asks about the button's own flag. The card is never shown in this test, so
    // isVisible() would be false whatever the pass held.
    EXPECT_TRUE(card.quitAppButton()->isHidden());
    EXPECT_TRUE(card.quitOrphansButton()->isHidden());
}

TEST(MemorySummaryCard, SecondaryTextFollowsAnAppearanceChange)
{
    AppModel &model = freshSharedModel();
    auto &app = *qobject_cast<QApplication *>(QCoreApplication::instance());
    // The palette belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QPalette before = app.palette();
    MemorySummaryCard card(model.workspace());
    // Dark, light, dark makes the card follow a change in both directions, whichever appearance
    // was set before the test.
    for (bool dark : {true, false, true}) {
        Theme::applyPalette(app, dark);
        QCoreApplication::processEvents(); // the new palette reaches widgets through events
        const QPalette now = card.detailsLabel()->palette();
        EXPECT_EQ(Theme::isDark(now), dark);
        // Compared with the secondary colour of the label's present palette, so a colour worked
        // out once when the card was made would fail after the switch.
        EXPECT_EQ(now.color(QPalette::WindowText), Theme::secondary(now));
    }
    app.setPalette(before);
}

TEST(HeaviestAppsCard, FiveRowsAtMostHeaviestFirst)
{
    AppModel &model = freshSharedModel();
    HeaviestAppsCard card(model.workspace(), [] {});
    card.setGroups(groups(7));
    const QStringList apps = card.lines();
    // Seven groups went in, so the two lightest, app5 and app6, are left out.
    ASSERT_EQ(apps.size(), 5);
    EXPECT_EQ(apps.first(), "app0 " + byteString(2'100'000'000ull));
    EXPECT_EQ(apps.last(), "app4 " + byteString(900'000'000ull));

    card.setGroups(groups(2));
    // refresh() draws the pending pass now, without waiting for a turn of the event loop.
    card.refresh();
    EXPECT_EQ(card.lines().size(), 2);
    card.setGroups({});
    card.refresh();
    EXPECT_TRUE(card.lines().isEmpty());
}

TEST(HeaviestAppsCard, ANewPassIsShownOnTheRowsAlreadyThere)
{
    AppModel &model = freshSharedModel();
    QList<Core::AppGroup> apps = groups(3);
    HeaviestAppsCard card(model.workspace(), [] {});
    card.setGroups(apps);
    // Collects the row widgets through their "name" labels. A QPointer turns null when its widget
    // is destroyed, so a row that was made again is noticed even if the new one lands at the old
    // address.
    const auto rows = [&] {
        QList<QPointer<QWidget>> out;
        for (QLabel *name : card.findChildren<QLabel *>(QStringLiteral("name")))
            out << name->parentWidget();
        return out;
    };
    const QList<QPointer<QWidget>> first = rows();
    ASSERT_EQ(first.size(), 3);

    // A few bytes more: the same text, the same rows.
    apps[0].footprint += 100;
    // The pid list changes the group but nothing that the row shows, so it must not cause a
    // rebuild either.
    apps[0].pids << 9999;
    card.setGroups(apps);
    card.refresh();
    EXPECT_EQ(rows(), first);

    // A new figure is shown on the row that had the old one: no row is made
    // again, so the card does not shrink and grow back, moving what is below.
    apps[0].footprint += 50'000'000ull;
    // Makes sure that the added 50,000,000 bytes change the text alone. A change of weight, and so
    // of colour, is tried separately below.
    ASSERT_EQ(apps[0].weight(), groups(3)[0].weight());
    card.setGroups(apps);
    card.refresh();
    EXPECT_EQ(rows(), first);
    EXPECT_TRUE(std::ranges::none_of(first, [](const QPointer<QWidget> &row) { return row.isNull(); }));
    EXPECT_EQ(card.lines().first(), "app0 " + byteString(apps[0].footprint));

    // Other apps in two rows (the order changed), one of them heavier in
    // another colour: the rows show them in place.
    std::swap(apps[1], apps[2]);
    // After the swap, index 1 holds app2. At 4 GiB it gets another weight than app1 at index 2,
    // which the next check confirms; with equal weights a stale colour could go unnoticed.
    apps[1].footprint = 4 * GiB;
    ASSERT_NE(apps[1].weight(), apps[2].weight());
    card.setGroups(apps);
    card.refresh();
    EXPECT_EQ(rows(), first);
    EXPECT_EQ(card.lines(), (QStringList{"app0 " + byteString(apps[0].footprint), "app2 " + byteString(4 * GiB),
                                         "app1 " + byteString(apps[2].footprint)}));
    const QList<QLabel *> figures = card.findChildren<QLabel *>(QStringLiteral("figure"));
    ASSERT_EQ(figures.size(), 3);
    // Rows 1 and 2 are the ones that now show another app, so their colour and icon must have
    // moved along with the text. Row 0 kept its app.
    for (int i : {1, 2}) {
        const QPalette p = figures[i]->palette();
        EXPECT_EQ(p.color(QPalette::WindowText), weightColor(apps[i].weight(), p)) << i;
        EXPECT_EQ(figures[i]->parentWidget()->findChild<AppIcon *>()->path(), apps[i].bundlePath.value_or(apps[i].key))
            << i;
    }
}

TEST(HeaviestAppsCard, ShowOpensTheMemoryPage)
{
    AppModel &model = freshSharedModel();
    // As the overview makes it.
    const std::unique_ptr<QWidget> made(memoryFeatureUi().cards.value(1).make(model, sharedWindowState()));
    // Entry 1 of the feature's cards has to be the heaviest-apps card: the cast result is
    // dereferenced without a check. The unique_ptr above keeps ownership.
    auto &card = *qobject_cast<HeaviestAppsCard *>(made.get());
    card.showButton()->click();
    EXPECT_EQ(sharedWindowState().selection(), Section::memory);
}

namespace {

// The card's quick actions on processes the test starts: each goes only to
// the process the card showed.
class MemorySummaryQuitTest : public ::testing::Test {
protected:
};

// On TERM the shell writes "got" and exits with 0. "ready" is written after the trap is set, so
// once that file exists a TERM cannot hit the shell unprepared. The short sleeps let the trap run
// soon after the signal.
const QString answersTerm = QStringLiteral("trap 'echo > got; exit 0' TERM; echo > ready; while :; do sleep 0.1; done");

// Both signs are needed: a process killed outright would count as a crash exit and leave no "got",
// and a shell that ended for another reason would leave no "got" either.
bool endedByTerm(ChildProcesses::Shell &shell, const QTemporaryDir &dir)
{
    return shell.process.waitForFinished(10000) && shell.process.exitStatus() == QProcess::NormalExit &&
           QFile::exists(dir.path() + "/got");
}

} // namespace

TEST_F(MemorySummaryQuitTest, QuickActionsEndWhatTheCardShowed)
{
    // Declared before the shells, so the folders are removed after the shell objects are gone.
    QTemporaryDir appDir, orphanDir;
    ChildProcesses::Shell app(answersTerm, appDir.path());
    ChildProcesses::Shell stray(answersTerm, orphanDir.path());
    ASSERT_TRUE(app.started && stray.started);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(appDir.path() + "/ready"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(orphanDir.path() + "/ready"); }, 10000));
    // Reads the start time from the process table, as the target must match the live process. The
    // result is dereferenced, so the process has to be running, which the waits above have made
    // sure of.
    const auto startOf = [](qint32 pid) { return Platform::ProcTable::readProcess(pid)->startTime; };

    AppModel &model = freshSharedModel();
    MemorySummaryCard card(model.workspace());
    card.setPass(Core::MemoryStats::zero, {group(QStringLiteral("sh"), GiB, app.pid(), startOf(app.pid()))},
                 {orphan(stray.pid(), startOf(stray.pid()))});
    // A newer pass without them does not change what the buttons act on
    // until the card redraws.
    card.setPass(Core::MemoryStats::zero, {}, {});

    // No events are processed between the second setPass and the clicks, so the card still shows
    // the app and the orphan from the first pass. With processEvents() here both buttons would be
    // hidden.
    card.quitAppButton()->click();
    card.quitOrphansButton()->click();
    EXPECT_TRUE(endedByTerm(app, appDir));
    EXPECT_TRUE(endedByTerm(stray, orphanDir));
}
