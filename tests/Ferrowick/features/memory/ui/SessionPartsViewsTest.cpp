/*
 * Checks that groups holding a process of the desktop session are displayed with a mark but cannot
 * be quit, while ordinary applications can. Each test sets the session's pids on the workspace's
 * session watch, then gives groups to the views, either through the model's passes or straight to
 * a card. The pids live in the shared model, so the fixture empties them after each test. Beyond
 * the first display, the tests follow a group that enters and leaves the session under the
 * pointer, and one that moves to another row.
 */
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/memory/ui/AppGroupGrid.h"
#include "Ferrowick/features/memory/ui/HeaviestAppsCard.h"
#include "Ferrowick/features/memory/ui/MemoryFeature.h"
#include "Ferrowick/features/memory/ui/MemorySummaryCard.h"
#include "Ferrowick/features/memory/ui/MemoryView.h"
#include "Ferrowick/model/MemoryHistory.h"
#include "Format/Format.h"
#include "ModelBuilders.h"
#include "PassBuilders.h"
#include "SharedModel.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ModelBuilders;

namespace {

constexpr quint64 GiB = 1024ull * 1024 * 1024;
// Compared word for word with the tray titles, the lock's tooltip and the card's caption.
const QString mark = QStringLiteral("Part of the desktop session");

class SessionPartsViews : public SharedModelTest {
protected:
    // The pids are cleared before the base class tears down; left in the shared workspace, they
    // could mark groups of a later test.
    void TearDown() override
    {
        model().workspace().sessionWatch().setParts({});
        SharedModelTest::TearDown();
    }
};

// Separators are left out, so the list holds just the texts of real entries.
QStringList actionTexts(QMenu &menu)
{
    QStringList out;
    for (QAction *a : menu.actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

} // namespace

// The window manager and the X server, heavier than any application, are
// listed everywhere with their mark; only the application is offered to quit.
TEST_F(SessionPartsViews, TheSessionIsShownMarkedAndNeverOfferedToQuit)
{
    Machine s;
    s.memory.total = 16 * GiB;
    s.memory.used = 8 * GiB;
    Core::AppGroup wm = group("my-wm", 3 * GiB, 901);
    wm.pids = {901, 905}; // a helper of it is what the session found
    s.groups = {wm, group("Xvfb", 2 * GiB, 902), group("Firefox", GiB, 903)};
    // Pid 905 is the second of wm's pids and 901 is not listed, so wm is marked only if all pids
    // of a group are looked at, not just its first.
    model().workspace().sessionWatch().setParts({905, 902});
    setMachine(model().passes(), s);

    // The palette.
    QStringList commands;
    for (const PaletteCommand &c : MemoryFeature::heavyAppCommands(model()))
        commands << c.title;
    EXPECT_EQ(commands, QStringList({"Quit Firefox", "Force Quit Firefox"}));

    // The tray menu.
    QStringList tray;
    // Joining kind and title lets one comparison prove both the wording and that the session's
    // rows are plain text, not actions.
    for (const TrayEntry &e : MemoryFeature::heaviestTraySection(model()))
        tray << QString::number(int(e.kind)) + u':' + e.title;
    const auto text = QString::number(int(TrayEntry::Kind::text));
    const auto action = QString::number(int(TrayEntry::Kind::action));
    EXPECT_EQ(tray, QStringList({QString::number(int(TrayEntry::Kind::header)) + ":Heaviest",
                                 text + ":my-wm (3 GB) \u00B7 " + mark, text + ":Xvfb (2 GB) \u00B7 " + mark,
                                 action + ":Quit Firefox (1 GB)"}));

    // The overview: its quick quit is the heaviest application, and the
    // heaviest apps card marks the session's.
    MemorySummaryCard summary(model().workspace());
    summary.setPass(s.memory, s.groups, s.orphans);
    // The two heavier groups, 3 and 2 GiB, are passed over, which leaves Firefox at 1 GiB.
    EXPECT_EQ(summary.quitAppButton()->text(), "Quit Firefox (1 GB)");
    HeaviestAppsCard heaviest(model().workspace(), [] {});
    heaviest.setGroups(s.groups);
    QList<QLabel *> marks = heaviest.findChildren<QLabel *>("session");
    // A row outside the session may still own a lock label that is merely hidden, so hidden ones
    // are dropped before counting.
    marks.removeIf([](const QLabel *lock) { return lock->isHidden(); });
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0]->toolTip(), mark);

    // The memory page.
    MemoryView::Actions actions;
    QStringList quits;
    // Records which groups a quit reaches; quits is captured by reference and declared before the
    // page, so it outlives it.
    actions.quit = [&](const Core::AppGroup &g, bool) { quits << g.name; };
    MemoryView page(model().workspace(), model().get<MemoryHistory>(), actions);
    MemoryFeature::showPasses(page, model().passes());
    page.resize(1000, 800);
    page.show();
    QApplication::processEvents();
    for (const Core::AppGroup &g : s.groups) {
        SCOPED_TRACE(g.name.toStdString());
        AppGroupCard *card = page.grid()->card(g.key);
        ASSERT_NE(card, nullptr);
        const bool session = g.name != "Firefox";
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // The quit button depends on the pointer being over the card, so an enter event is sent by
        // hand rather than moving a real pointer.
        QApplication::sendEvent(card, &enter);
        EXPECT_EQ(card->quitButton()->isVisibleTo(card), !session);
        EXPECT_EQ(card->captionParts().contains(mark), session);
        // The caller owns the returned menu, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(card->makeContextMenu());
        EXPECT_EQ(actionTexts(*menu).contains("Quit"), !session);
        EXPECT_EQ(actionTexts(*menu).contains("Force Quit"), !session);
        // click() works on a hidden button as long as it is enabled, so clicking on every card
        // also tests that the session's cards pass no quit on; the final list must hold Firefox
        // alone.
        card->quitButton()->click();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(card, &leave);
    }
    EXPECT_EQ(quits, QStringList{"Firefox"});
}

// A card under the pointer whose group becomes the session's loses its
// buttons at once, and gets them back when it stops being it.
TEST_F(SessionPartsViews, ACardFollowsItsGroupInAndOutOfTheSession)
{
    Machine s;
    s.groups = {group("Editor", GiB, 910)};
    setMachine(model().passes(), s);
    MemoryView page(model().workspace(), model().get<MemoryHistory>(), MemoryView::Actions{});
    MemoryFeature::showPasses(page, model().passes());
    page.resize(1000, 800);
    page.show();
    QApplication::processEvents();
    AppGroupCard *card = page.grid()->card(s.groups[0].key);
    ASSERT_NE(card, nullptr);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(card, &enter);
    // Starting point: without a visible button here, its disappearance below would prove nothing.
    ASSERT_TRUE(card->quitButton()->isVisibleTo(card));

    model().workspace().sessionWatch().setParts({910});
    // The same groups are set again after the pids change. No new enter event is sent and the card
    // pointer is kept, so the existing card must update itself while still hovered.
    setMachine(model().passes(), s);
    EXPECT_FALSE(card->quitButton()->isVisibleTo(card));
    model().workspace().sessionWatch().setParts({});
    setMachine(model().passes(), s);
    EXPECT_TRUE(card->quitButton()->isVisibleTo(card));
}

// The heaviest apps card shows a reordered list on the rows it has: the lock
// goes with the group of the session, to whichever row it now stands on.
TEST_F(SessionPartsViews, TheHeaviestAppsLockFollowsItsGroupToAnotherRow)
{
    Machine s;
    s.memory.total = 16 * GiB;
    s.memory.used = 8 * GiB;
    s.groups = {group("Xvfb", 3 * GiB, 902), group("Firefox", 2 * GiB, 903)};
    model().workspace().sessionWatch().setParts({902});
    HeaviestAppsCard card(model().workspace(), [] {});
    card.setGroups(s.groups);
    // Returns the indexes of rows with a visible lock. The lock is searched for under the name
    // label's parent, so both must share that row widget; a row without a lock counts as unlocked.
    const auto lockedRows = [&] {
        QList<int> rows;
        const QList<QLabel *> names = card.findChildren<QLabel *>(QStringLiteral("name"));
        for (int i = 0; i < names.size(); ++i) {
            const auto *lock = names[i]->parentWidget()->findChild<QLabel *>(QStringLiteral("session"));
            if (lock && !lock->isHidden())
                rows << i;
        }
        return rows;
    };
    EXPECT_EQ(lockedRows(), QList<int>{0});

    // Firefox with 2 GiB now stands before Xvfb with 3 GiB: the card must keep the order it is
    // given, not sort by size, and the lock must move from row 0 to row 1.
    std::swap(s.groups[0], s.groups[1]);
    card.setGroups(s.groups);
    card.refresh();
    EXPECT_EQ(card.lines(), (QStringList{"Firefox " + byteString(2 * GiB), "Xvfb " + byteString(3 * GiB)}));
    EXPECT_EQ(lockedRows(), QList<int>{1});
}
