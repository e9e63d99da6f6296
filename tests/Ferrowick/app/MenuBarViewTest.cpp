/*
 * Follows what the tray shows from a snapshot to the finished icon and menu. A test fills in a
 * Machine and publishes it with setMachine or setLatest; MenuBarView::entries then turns the
 * model's latest state into a list of entries, fill turns that list into a QMenu, and MenuBarExtra
 * keeps icon, tooltip and open menu up to date by itself. Each stage is checked on its own, the
 * entries mostly as plain text through describe. Entries are a picture of the moment they were
 * made, so they have to be asked for again after each new snapshot. The label and health mark
 * tests use no model.
 */
#include "Ferrowick/app/MenuBarView.h"
#include "Ferrowick/model/PassFeed.h"

#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/features/localhost/ui/LocalhostFeature.h"
#include "Ferrowick/ui/HealthDot.h"
#include "ModelBuilders.h"
#include "PassBuilders.h"
#include "SharedModel.h"
#include "SharedWindow.h"
#include "StoppedShell.h"
#include "common/Table.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using namespace ModelBuilders;

namespace {

using Entry = MenuBarView::Entry;
using Kind = MenuBarView::Entry::Kind;
// Sizes are counted in binary units though the menu writes "GB": 8589934592 bytes are 8 × 2^30 and
// read "8.0 GB". The 64-bit type keeps products such as 128 GiB from overflowing.
constexpr quint64 kGiB = 1ull << 30;

// An entry as text: "text:…", "header:…", "action:…", or "---".
QStringList describe(const QList<Entry> &entries)
{
    QStringList out;
    for (const Entry &e : entries) {
        // Only kind and title go into the text; whether an entry is enabled, its shortcut and its
        // icon have to be checked separately.
        switch (e.kind) {
        case Kind::separator: out << "---"; break;
        case Kind::text: out << "text:" + e.title; break;
        case Kind::header: out << "header:" + e.title; break;
        case Kind::action: out << "action:" + e.title; break;
        }
    }
    return out;
}

// Gives the first entry with exactly this title, or null. The pointer leads into the list passed
// in, so it must not be used after that list is replaced or gone.
const Entry *find(const QList<Entry> &entries, const QString &title)
{
    for (const Entry &e : entries) {
        if (e.title == title)
            return &e;
    }
    return nullptr;
}

// The tail of the menu whatever the snapshot holds. Its four rows are the "+ 4" in the action
// counts further down.
const QStringList footer{"---", "action:Open Ferrowick", QString::fromUtf8("action:Check for Updates…"),
                         "action:Quit Ferrowick"};

class MenuBarViewTest : public SharedModelTest {};

} // namespace

TEST(MenuBarLabel, MemoryFigure)
{
    EXPECT_EQ(MenuBarLabel::memoryFigure(8589934592), "8.0 GB");
    EXPECT_EQ(MenuBarLabel::memoryFigure(0), "0.0 GB");
    // Multiplied before dividing, since 123 / 10 alone is 12 in integers and would give "12.0 GB".
    EXPECT_EQ(MenuBarLabel::memoryFigure(kGiB * 123 / 10), "12.3 GB");
}

TEST(MenuBarLabel, CompactFigureKeepsToThreeCharacters)
{
    struct Row {
        double gib;
        const char *text;
    };
    // One decimal below ten, whole numbers from there, and "T" once rounding would need a fourth
    // digit. The form is chosen by the rounded value: 9.96 would read "10.0" with a decimal, so it
    // becomes "10", and 999.5 rounds to 1000, so it becomes "1T". 1536 GiB are 1.5 TiB, a tie that
    // goes to the even 2.
    TestTable::forEach<Row>({{0, "0.0"},
                             {2.7, "2.7"},
                             {9.94, "9.9"},
                             {9.96, "10"},
                             {12.3, "12"},
                             {127.6, "128"},
                             {999.4, "999"},
                             {999.6, "1T"},
                             {1536, "2T"},
                             {0.25, "0.2"}, // ties go to the even digit
                             {12.5, "12"},
                             {13.5, "14"},
                             {998.5, "998"},
                             {999.5, "1T"}},
                            [](const Row &r) {
                                // The cast drops fractions of a byte, but quarters and halves of a
                                // GiB are whole bytes, so the tie rows stay exact ties.
                                const QString figure = MenuBarLabel::compactFigure(quint64(r.gib * double(kGiB)));
                                EXPECT_EQ(figure, r.text);
                                EXPECT_LE(figure.size(), 3);
                            });
}

// The icon is square at every tray size; the figure stands in its own colour
// on the pressure's fill and keeps clear of the edges.
TEST(MenuBarLabel, IconIsASquareChipWithTheFigureInside)
{
    struct Row {
        const char *name;
        Core::PressureLevel pressure;
        double gib;
        // The size is in logical pixels; times dpr it gives the pixels drawn, 24 at 2 being 48 by
        // 48.
        qreal size, dpr;
    };
    TestTable::forEach<Row>(
        {{"normal at 22", Core::PressureLevel::normal, 2.7, 22, 1},
         {"three digits at 16", Core::PressureLevel::normal, 128, 16, 1},
         {"warning at 24, high density", Core::PressureLevel::warning, 12.3, 24, 2},
         {"critical at 22", Core::PressureLevel::critical, 31.9, 22, 1}},
        [](const Row &r) {
            Core::MemoryStats memory = Core::MemoryStats::zero;
            memory.used = quint64(r.gib * double(kGiB));
            memory.pressure = r.pressure;
            const QImage icon =
                MenuBarLabel::render(memory, r.size, r.dpr).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(icon.size(), QSize(int(r.size * r.dpr), int(r.size * r.dpr)));
            EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0); // rounded corners

            const QColor fill = MenuBarLabel::fillColour(r.pressure);
            // The middle of the top edge, two pixels down: inside the chip, away from its rounded
            // corners and above the figure, so it should be plain fill. Each channel may be off by
            // 8.
            const QColor centreOfEdge = icon.pixelColor(icon.width() / 2, 2);
            EXPECT_LE(std::abs(centreOfEdge.red() - fill.red()), 8);
            EXPECT_LE(std::abs(centreOfEdge.green() - fill.green()), 8);
            EXPECT_LE(std::abs(centreOfEdge.blue() - fill.blue()), 8);

            // Figure pixels: far from the fill. There are enough of them to
            // read, and none touch the outer two columns.
            int ink = 0, left = icon.width(), right = -1;
            for (int y = 0; y < icon.height(); ++y) {
                for (int x = 0; x < icon.width(); ++x) {
                    const QColor c = icon.pixelColor(x, y);
                    // Summed over three channels, so 765 at most. The limit of 300 leaves out the
                    // fill and the softened edges of the digits that are still close to it.
                    const int distance = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                                         std::abs(c.blue() - fill.blue());
                    if (c.alpha() == 255 && distance > 300) {
                        ++ink;
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            }
            // A blank icon is caught only here: with no ink, left stays at the width and right at
            // -1, and both edge checks below would pass. At 22 pixels more than 484 / 12 = 40 are
            // wanted.
            EXPECT_GT(ink, icon.width() * icon.height() / 12);
            // The margin grows with the density: at 48 pixels and dpr 2 the figure must lie within
            // columns 4 to 43.
            EXPECT_GE(left, int(2 * r.dpr));
            EXPECT_LE(right, icon.width() - 1 - int(2 * r.dpr));
        });
}

TEST(MenuBarView, MemoryLineAndHealthMarks)
{
    Core::MemoryStats memory = Core::MemoryStats::zero;
    memory.used = 8589934592;
    memory.pressure = Core::PressureLevel::warning;
    EXPECT_EQ(MenuBarView::memoryLine(memory), QString::fromUtf8("8.0 GB used · pressure warning"));
    memory.pressure = Core::PressureLevel::critical;
    EXPECT_TRUE(MenuBarView::memoryLine(memory).endsWith("critical"));
}

// The health marks are drawn dots in the page's colours, not characters that
// need a font with coloured symbols.
TEST(MenuBarView, HealthMarksAreDrawnDots)
{
    for (const Core::PortHealth &health : {Core::PortHealth::healthy(200), Core::PortHealth::unhealthy("refused"),
                                           Core::PortHealth::service("Postgres"), Core::PortHealth::unknown()}) {
        // Names the health in a failure message, as all four share the same checks.
        SCOPED_TRACE(health.summary().toStdString());
        const QIcon icon = LocalhostFeature::healthIcon(health);
        ASSERT_FALSE(icon.isNull());
        // An icon may return a pixmap smaller than asked for, so the centre below is taken from
        // the image's real size.
        const QImage dot = icon.pixmap(QSize(16, 16), 1.0).toImage();
        ASSERT_FALSE(dot.isNull());
        EXPECT_EQ(dot.pixelColor(dot.width() / 2, dot.height() / 2).rgb(),
                  HealthDot::colour(health, QGuiApplication::palette()).rgb());
        // A clear corner tells a round dot from a filled square of the same colour.
        EXPECT_EQ(dot.pixelColor(0, 0).alpha(), 0);
    }
}

TEST_F(MenuBarViewTest, BeforeTheFirstSample)
{
    // The heading stays even with no group to list, while the Localhost and orphan parts are left
    // out altogether.
    const QList<Entry> entries = MenuBarView::entries(model(), sharedWindowState());
    EXPECT_EQ(describe(entries),
              QStringList({"text:0.0 GB used · pressure normal", "---", "header:Heaviest"}) + footer);
    // The memory line and the heading are there to be read, not clicked.
    EXPECT_FALSE(entries[0].enabled);
    EXPECT_FALSE(entries[2].enabled);
    // Looked up by title, because the footer moves down as rows are added above it.
    EXPECT_EQ(find(entries, "Open Ferrowick")->shortcut, QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(find(entries, "Quit Ferrowick")->shortcut, QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(find(entries, "Quit Ferrowick")->enabled);
}

TEST_F(MenuBarViewTest, HeaviestServersAndOrphansForASnapshot)
{
    Machine s;
    s.memory.used = 8589934592;
    s.memory.pressure = Core::PressureLevel::critical;
    // Four groups for three places: Terminal, the lightest, must not appear.
    s.groups = {group("Firefox", 3 * kGiB), group("Slack", 2 * kGiB), group("node", kGiB), group("Terminal", kGiB / 2)};
    // Ten servers, listed out of order; eight show, lowest ports first.
    Core::ProcessSample server;
    // All ten ports belong to this pid, which is how each row comes by the name "python3".
    server.pid = 700;
    server.name = "python3";
    s.processes = {server};
    // Sorted, the first eight end at 8000, so 8080 and 9000 are dropped.
    const QList<quint16> ports{9000, 3000, 8080, 5173, 4000, 8000, 3001, 6006, 5000, 7000};
    QList<Core::ListeningPort> listening;
    for (quint16 port : ports)
        listening << Core::ListeningPort{port, 700, false, false};
    // Only two ports have a result; the others must show as unknown, which is checked on 8000
    // below.
    const QHash<quint16, Core::PortHealth> health{{3000, Core::PortHealth::healthy(200)},
                                                  {5000, Core::PortHealth::unhealthy("refused")}};
    s.orphans = {orphan(801)};
    setLatest(model().passes(), s, listening, health);

    QStringList expected{"text:8.0 GB used · pressure critical",
                         "---",
                         "header:Heaviest",
                         "action:Quit Firefox (3 GB)",
                         "action:Quit Slack (2 GB)",
                         "action:Quit node (1 GB)",
                         "---",
                         "header:Localhost",
                         "action::3000  python3",
                         "action::3001  python3",
                         "action::4000  python3",
                         "action::5000  python3",
                         "action::5173  python3",
                         "action::6006  python3",
                         "action::7000  python3",
                         "action::8000  python3",
                         "---",
                         "action:Quit 1 orphan process"};
    const QList<Entry> entries = MenuBarView::entries(model(), sharedWindowState());
    EXPECT_EQ(describe(entries), expected + footer);
    // Each server's health goes before it as a drawn dot.
    auto centre = [&](const QString &title) {
        // A missing entry or icon gives an invalid colour, so the comparison fails instead of the
        // test crashing on a null pointer.
        const Entry *e = find(entries, title);
        if (!e || e->icon.isNull())
            return QColor();
        const QImage image = e->icon.pixmap(QSize(16, 16), 1.0).toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    const QPalette palette = QGuiApplication::palette();
    EXPECT_EQ(centre(":3000  python3").rgb(), HealthDot::colour(Core::PortHealth::healthy(200), palette).rgb());
    // The reason differs from the one in the snapshot on purpose: the colour depends on the kind
    // of health, not on its text.
    EXPECT_EQ(centre(":5000  python3").rgb(), HealthDot::colour(Core::PortHealth::unhealthy("x"), palette).rgb());
    EXPECT_EQ(centre(":8000  python3").rgb(), HealthDot::colour(Core::PortHealth::unknown(), palette).rgb());
    EXPECT_TRUE(find(entries, "Quit Firefox (3 GB)")->icon.isNull());

    s.orphans = {orphan(801), orphan(802)};
    // No ports are passed this time. The python3 process is still in the snapshot, so it is the
    // listening ports that bring up the Localhost part. A second orphan switches the wording to
    // the plural.
    setLatest(model().passes(), s);
    const QStringList two = describe(MenuBarView::entries(model(), sharedWindowState()));
    EXPECT_FALSE(two.contains("header:Localhost"));
    EXPECT_TRUE(two.contains("action:Quit 2 orphan processes"));
}

TEST_F(MenuBarViewTest, AnAmpersandInANameIsShownNotAMnemonic)
{
    Machine s;
    s.groups = {group("R&D Tool", 3 * kGiB)};
    setMachine(model().passes(), s);
    QMenu menu;
    MenuBarView::fill(menu, MenuBarView::entries(model(), sharedWindowState()));
    QStringList texts;
    for (const QAction *a : menu.actions())
        texts << a->text();
    // Qt takes a single "&" in an action's text as the mark of a mnemonic and would show "RD
    // Tool"; doubled, it is drawn as one "&".
    EXPECT_TRUE(texts.contains("Quit R&&D Tool (3 GB)")) << texts.join(" | ").toStdString();
}

TEST_F(MenuBarViewTest, FillBuildsTheMenuFromTheEntries)
{
    Machine s;
    s.groups = {group("Firefox", 3 * kGiB)};
    setMachine(model().passes(), s);
    QMenu menu;
    MenuBarView::fill(menu, MenuBarView::entries(model(), sharedWindowState()));
    MenuBarView::fill(menu, MenuBarView::entries(model(), sharedWindowState())); // rebuilt, not appended
    const QList<QAction *> actions = menu.actions();
    // Memory line, separator, heading and one group, then the four footer rows. Index 4 is thus
    // the footer's separator and index 5 "Open Ferrowick". Appending instead of rebuilding would
    // give 16.
    ASSERT_EQ(actions.size(), 8);
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Heaviest");
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_EQ(actions[3]->text(), "Quit Firefox (3 GB)");
    EXPECT_TRUE(actions[3]->isEnabled());
    EXPECT_EQ(actions[5]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
}

// The quit items act on what the snapshot saw: a pid whose start time has
// changed since is not signalled.
TEST_F(MenuBarViewTest, QuitItemsSpareAPidTakenOverSince)
{
    // A stopped process does not act on SIGTERM but keeps it pending, so the test can see whether
    // the signal was sent while the process stays around for the second half.
    StoppedShell shell;
    ASSERT_TRUE(shell.ready);
    // Same pid, but a start five seconds before the real one, as if the snapshot had seen an
    // earlier process under that number.
    const Core::Date stale = shell.startTime().addingTimeInterval(-5);

    Machine s;
    // The stale process is listed both as a group and as an orphan, so both kinds of quit item are
    // tried.
    s.groups = {group("sh", kGiB, shell.pid(), stale)};
    s.orphans = {orphan(shell.pid(), stale)};
    setMachine(model().passes(), s);
    QList<Entry> entries = MenuBarView::entries(model(), sharedWindowState());
    find(entries, "Quit sh (1 GB)")->action();
    find(entries, "Quit 1 orphan process")->action();
    EXPECT_FALSE(shell.termPending());

    // The counterpart: with the true start time the same item does send the signal, which shows
    // that the silence above came from the start time check.
    s.orphans = {orphan(shell.pid(), shell.startTime())};
    setMachine(model().passes(), s);
    // The older entries still act on the stale start time, so new ones are needed.
    entries = MenuBarView::entries(model(), sharedWindowState());
    find(entries, "Quit 1 orphan process")->action();
    EXPECT_TRUE(shell.termPending());
}

TEST_F(MenuBarViewTest, TheStatusItemFollowsEachSnapshot)
{
    MenuBarExtra extra(model(), sharedWindowState());
    EXPECT_EQ(extra.trayIcon()->toolTip(), QString::fromUtf8("0.0 GB used · pressure normal"));
    // The menu's rows are made as it opens, not with every snapshot.
    EXPECT_TRUE(extra.menu()->actions().isEmpty());
    // Stands in for opening the menu, which is when its rows are made.
    emit extra.menu()->aboutToShow();
    // Memory line, separator and heading, plus the footer.
    EXPECT_EQ(extra.menu()->actions().size(), 3 + 4);

    Machine s;
    s.memory.used = 8589934592;
    s.groups = {group("Firefox", 3 * kGiB)};
    setMachine(model().passes(), s);
    // The tooltip changes with the snapshot itself; the closed menu is brought up to date only at
    // the next aboutToShow.
    EXPECT_EQ(extra.trayIcon()->toolTip(), QString::fromUtf8("8.0 GB used · pressure normal"));
    EXPECT_FALSE(extra.trayIcon()->icon().isNull());
    emit extra.menu()->aboutToShow();
    EXPECT_EQ(extra.menu()->actions().first()->text(), QString::fromUtf8("8.0 GB used · pressure normal"));
    EXPECT_EQ(extra.menu()->actions().size(), 4 + 4);
}

TEST_F(MenuBarViewTest, AFigureFlippingBetweenTwoValuesIsDrawnOnceEach)
{
    // Memory used hovering at the edge of a tenth flips the figure on every
    // pass; each of the two labels is drawn once and shown again after.
    MenuBarExtra extra(model(), sharedWindowState());
    // Building the extra may already have drawn a label, so only the difference is counted.
    const int before = extra.labelsDrawn();
    Machine s;
    QList<qint64> shown;
    for (int pass = 0; pass < 6; ++pass) {
        // Even passes come first and use the smaller value: 690,000,000 bytes are about 0.643 GiB,
        // shown as "0.6", and 700,000,000 about 0.652, shown as "0.7".
        s.memory.used = pass % 2 ? 700'000'000 : 690'000'000; // "0.7", then "0.6"
        setMachine(model().passes(), s);
        // Equal keys mean the very same icon, not merely one that looks alike, so a label drawn
        // again would be noticed.
        shown << extra.trayIcon()->icon().cacheKey();
    }
    EXPECT_EQ(extra.labelsDrawn() - before, 2);
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_EQ(shown[0], shown[2]);
    EXPECT_EQ(shown[1], shown[3]);
}

// While the menu is open its rows follow each snapshot.
TEST_F(MenuBarViewTest, AnOpenMenuFollowsEachSnapshot)
{
    MenuBarExtra extra(model(), sharedWindowState());
    // Unlike exec(), popup() returns at once, so a snapshot can arrive while the menu is open.
    extra.menu()->popup(QPoint(0, 0));
    ASSERT_TRUE(extra.menu()->isVisible());
    Machine s;
    s.memory.used = 8589934592;
    // aboutToShow is not emitted again after this, so the new first row can only come from the
    // snapshot.
    setMachine(model().passes(), s);
    ASSERT_FALSE(extra.menu()->actions().isEmpty());
    EXPECT_EQ(extra.menu()->actions().first()->text(), QString::fromUtf8("8.0 GB used · pressure normal"));
    extra.menu()->hide();
}
