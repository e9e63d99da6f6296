/*
 * Runs the memory page against made-up passes and checks what it shows, what it repaints and what
 * it asks other programs to do. The fixture builds the page on the first show() and hands it later
 * passes as updates, so card reuse, frozen order and partial repaints can be seen across passes.
 * Page actions go to a recorder in place of real processes, and the force-quit alert becomes a
 * stored callback that the test answers. Leak marks come from the shared GuardStore, which is
 * cleared before and after each test.
 */
#include "Ferrowick/features/memory/ui/MemoryView.h"
#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/features/memory/ui/AppGroupGrid.h"
#include "Ferrowick/features/memory/ui/OrphanList.h"
#include "Ferrowick/model/MemoryHistory.h"
#include "Ferrowick/ui/AppIcon.h"
#include "Ferrowick/ui/CannotOpen.h"
#include "Ferrowick/ui/CardShadow.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/MemoryRing.h"
#include "Ferrowick/ui/SegmentedControl.h"
#include "ModelBuilders.h"
#include "PaintCounter.h"
#include "SharedModel.h"
#include "common/Table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace ModelBuilders;
using Filter = MemoryRules::Filter;

namespace {

constexpr quint64 GiB = 1024ull * 1024 * 1024;

// What the page did to other programs, and the alert it would have shown.
struct Recorder {
    QList<QPair<QString, bool>> quits; // group name, force
    // One entry for each call, holding all the targets of that call, so a single kill of two
    // processes differs from two kills.
    QList<QList<ProcessControl::Target>> kills;
    QList<QString> asked;
    // The page's callback from the latest force-quit question. The test calls it with true or
    // false when it wants the alert answered; a new question replaces it.
    std::function<void(bool)> answer;
    QStringList revealed;

    // The callbacks hold a pointer to this recorder, so it has to outlive the view that gets them.
    MemoryView::Actions actions()
    {
        MemoryView::Actions a;
        a.quit = [this](const Core::AppGroup &g, bool force) { quits.append({g.name, force}); };
        a.killOrphans = [this](const QList<ProcessControl::Target> &t) { kills << t; };
        a.confirmForceQuit = [this](QWidget *, const Core::AppGroup &g, std::function<void(bool)> done) {
            asked << g.name;
            answer = std::move(done);
        };
        a.reveal = [this](const QString &path) { revealed << path; };
        return a;
    }
};

class MemoryPage : public SharedModelTest {
protected:
    void SetUp() override
    {
        SharedModelTest::SetUp();
        // The store belongs to the shared model, so a leak left by another test would put
        // "Leaking" on cards here.
        model().get<GuardStore>().setLeaking({});
    }
    void TearDown() override
    {
        // The view still exists at this point, since fixture members are destroyed after TearDown,
        // so it sees this change.
        model().get<GuardStore>().setLeaking({});
        SharedModelTest::TearDown();
    }

    // The first call builds the page at a fixed size and lets it lay out. Later calls only pass
    // the data on, without running the event loop, so checks right after them see what setPass did
    // by itself.
    void show(const MemoryView::Shown &pass)
    {
        if (view) {
            view->setPass(pass);
            return;
        }
        view = std::make_unique<MemoryView>(model().workspace(), model().get<MemoryHistory>(), recorder.actions());
        view->setPass(pass);
        view->resize(1000, 800);
        view->show();
        QApplication::processEvents();
    }
    // Memory is fixed at 8 of 16 GiB in use, and pressure keeps its default unless a test changes
    // the returned value.
    static MemoryView::Shown with(QList<Core::AppGroup> groups, quint64 unknown = 0, QList<Core::Orphan> orphans = {})
    {
        MemoryView::Shown s;
        s.memory.total = 16 * GiB;
        s.memory.used = 8 * GiB;
        s.groups = groups;
        s.unknownFootprint = unknown;
        s.orphans = orphans;
        return s;
    }
    // Sent straight to the grid, so the result does not depend on where the real pointer is.
    void enterGrid()
    {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(view->grid(), &enter);
    }
    void leaveGrid()
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view->grid(), &leave);
    }
    // Asks whether the widget would be visible if the page were, which takes in hidden parents
    // between the two but not the state of the window.
    bool shows(QWidget *w) const { return w->isVisibleTo(view.get()); }

    // Declared before the view so that it is destroyed after it, because the view's actions point
    // here.
    Recorder recorder;
    std::unique_ptr<MemoryView> view;
};

} // namespace

// --- The page ---

TEST_F(MemoryPage, EmptyStatesSayWhatIsMissing)
{
    show(with({}));
    EXPECT_TRUE(shows(view->emptyView()));
    EXPECT_FALSE(shows(view->grid()));
    EXPECT_EQ(view->emptyView()->title(), "No apps");
    EXPECT_EQ(view->emptyView()->symbol(), "memorychip");
    EXPECT_TRUE(view->emptyView()->description().isEmpty());

    show(with({group("Small", 1000)}));
    // 1000 bytes is far from high, so the filter leaves nothing although the pass has an app. The
    // title must name the filter and not claim that there are no apps.
    view->setFilter(Filter::high);
    EXPECT_EQ(view->emptyView()->title(), "No high-memory apps");

    view->searchField()->setText("zzz"); // typing into the field filters
    EXPECT_EQ(view->search(), "zzz");
    // The High filter is still on: with both a filter and a search, the title speaks of the
    // search.
    EXPECT_EQ(view->emptyView()->title(), ContentUnavailableView::searchTitle("zzz"));
    EXPECT_EQ(view->emptyView()->symbol(), "magnifyingglass");

    view->setSearch("");
    // Clicks the fifth segment instead of calling setFilter, to check that the picker's order
    // matches the filters.
    view->filterPicker()->segmentAt(4)->click();
    EXPECT_EQ(view->filter(), Filter::orphans);
    EXPECT_TRUE(shows(view->orphanList()));
    // The orphans tab brings its own empty view inside the list, so the page's view has to go or
    // two messages would show.
    EXPECT_FALSE(shows(view->emptyView()));
    EXPECT_TRUE(shows(view->orphanList()->emptyView()));
    EXPECT_EQ(view->orphanList()->emptyView()->title(), "No orphans");
    EXPECT_EQ(view->orphanList()->emptyView()->description(),
              "Dev processes whose terminal or editor has closed will appear here.");
}

TEST_F(MemoryPage, HeaderBadgeAndSystemLine)
{
    MemoryView::Shown s = with({group("Editor", 2 * GiB)}, 0);
    s.memory.pressure = Core::PressureLevel::critical;
    s.memory.wired = GiB;
    show(s);
    EXPECT_EQ(view->usageLabel()->text(), "8.0 GB of 16.0 GB in use");
    EXPECT_EQ(view->pressureLabel()->text(), "Memory pressure: Critical");
    EXPECT_EQ(view->figureLabel(1)->text(), "1 GB");
    EXPECT_EQ(view->ring()->stats(), s.memory);
    EXPECT_FALSE(shows(view->orphanBadge()));
    // An unknown footprint of zero hides the line instead of showing 0 GB.
    EXPECT_FALSE(shows(view->systemLabel()));

    show(with({group("Editor", 2 * GiB)}, 3 * GiB / 2, {orphan(4242)}));
    EXPECT_TRUE(shows(view->orphanBadge()));
    EXPECT_EQ(view->orphanBadge()->text(), "1");
    EXPECT_EQ(view->orphanBadge()->toolTip(), "1 orphan process");
    EXPECT_TRUE(shows(view->systemLabel()));
    EXPECT_EQ(view->systemLabel()->text(), "System & other users: 1.5 GB");

    view->setFilter(Filter::orphans); // the orphans tab shows no system line and ignores the search
    view->setSearch("nothing like it");
    EXPECT_FALSE(shows(view->systemLabel()));
    // The orphan is still listed although the search text matches nothing in it.
    EXPECT_EQ(view->orphanList()->rows().size(), 1);
}

TEST_F(MemoryPage, CardsSurviveANewPassAndFollowIt)
{
    show(with({group("Editor", 2 * GiB, 10), group("Browser", GiB, 11)}));
    AppGroupCard *editor = view->grid()->card("/opt/Editor");
    // Stops here on null, since the card is dereferenced further down.
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(view->grid()->keys(), (QStringList{"/opt/Editor", "/opt/Browser"}));

    show(with({group("Editor", 3 * GiB, 10), group("Browser", GiB, 11), group("Shell", 500'000'000, 12)}));
    // The pointer is compared, not the content: a card made again would lose its hover state and
    // any running fade.
    EXPECT_EQ(view->grid()->card("/opt/Editor"), editor); // the same widget, refreshed
    EXPECT_EQ(editor->group().footprint, 3 * GiB);
    EXPECT_EQ(editor->captionParts().first(), "3 GB");

    show(with({group("Browser", GiB, 11)}));
    // From here on the editor pointer must not be used, as its group has left the grid.
    EXPECT_EQ(view->grid()->card("/opt/Editor"), nullptr);
    EXPECT_EQ(view->grid()->keys(), QStringList{"/opt/Browser"});
}

// A pass that changes one card's figure and the page's memory figures
// repaints that card's caption line alone; a card showing what it showed
// before is not painted again, nor is its icon. The window then shows what
// the page drawn afresh shows.
TEST_F(MemoryPage, ACardThatShowsNothingNewIsNotRepainted)
{
    show(with({group("Editor", 2 * GiB, 10), group("Browser", GiB, 11)}));
    QApplication::processEvents();
    AppGroupCard *editor = view->grid()->card("/opt/Editor");
    AppGroupCard *browser = view->grid()->card("/opt/Browser");
    ASSERT_TRUE(editor && browser);
    // The counters start after the first pass has been painted, so they count what the second one
    // causes.
    PaintCounter changed(editor), unchanged(browser);
    PaintCounter unchangedIcon(browser->findChild<AppIcon *>()), changedCardsIcon(editor->findChild<AppIcon *>());
    // The editor goes from 2 to 3 GiB and the used memory from 8 to 9, so the header has to be
    // repainted as well. The browser is given the same values as before.
    MemoryView::Shown next = with({group("Editor", 3 * GiB, 10), group("Browser", GiB, 11)});
    next.memory.used = 9 * GiB;
    show(next);
    QApplication::processEvents();
    ASSERT_GT(changed.count, 0); // the pass was painted
    EXPECT_EQ(unchanged.count, 0);
    EXPECT_EQ(unchangedIcon.count, 0);
    EXPECT_EQ(changedCardsIcon.count, 0); // beside the caption, not in it
    QWidget *window = view->window();
    // Reads the pixels that are on the screen. QWidget::grab() would render the page anew and so
    // hide a part that the partial update had missed.
    auto shot = [&] { return window->screen()->grabWindow(window->winId()).toImage(); };
    const QImage partly = shot();
    window->repaint();
    EXPECT_EQ(partly, shot());
}

TEST_F(MemoryPage, OrderFreezesWhileThePointerIsOverTheGrid)
{
    show(with({group("Editor", 2 * GiB), group("Browser", GiB)}));
    enterGrid();
    ASSERT_TRUE(view->frozenOrder());
    // The order is taken when the pointer enters, heaviest first at that moment.
    EXPECT_EQ(*view->frozenOrder(), (QStringList{"/opt/Editor", "/opt/Browser"}));

    // The browser outgrows the editor and a newcomer arrives: nothing moves.
    show(with({group("Editor", 2 * GiB), group("Browser", 4 * GiB), group("Zoo", 8 * GiB)}));
    // By footprint this would be Zoo, Browser, Editor. Known keys keep their places and the
    // newcomer goes to the end, even as the heaviest, so no card slides away under a click.
    EXPECT_EQ(view->grid()->keys(), (QStringList{"/opt/Editor", "/opt/Browser", "/opt/Zoo"}));
    // All three names contain an "o", so the search removes none and any change would be one of
    // order.
    view->setSearch("o"); // a search keeps the frozen places too
    EXPECT_EQ(view->grid()->keys(), (QStringList{"/opt/Editor", "/opt/Browser", "/opt/Zoo"}));

    leaveGrid();
    EXPECT_FALSE(view->frozenOrder());
    // Leaving sorts again without waiting for the next pass: 8, 4 and 2 GiB.
    EXPECT_EQ(view->grid()->keys(), (QStringList{"/opt/Zoo", "/opt/Browser", "/opt/Editor"}));
}

TEST_F(MemoryPage, QuitAtOnceForceQuitOnlyThroughTheAlert)
{
    Core::AppGroup editor = group("Editor", 2 * GiB, 10);
    show(with({editor}));
    AppGroupCard *card = view->grid()->card(editor.key);
    ASSERT_NE(card, nullptr);

    card->quitButton()->click();
    EXPECT_EQ(recorder.quits, (QList<QPair<QString, bool>>{{"Editor", false}}));

    card->forceQuitButton()->click();
    EXPECT_EQ(recorder.asked, QList<QString>{"Editor"});
    // confirmForce() holds the group while the question is open and is empty again after either
    // answer.
    ASSERT_TRUE(view->confirmForce());
    EXPECT_EQ(view->confirmForce()->key, editor.key);
    EXPECT_EQ(recorder.quits.size(), 1); // nothing before the answer
    recorder.answer(false);              // cancelled
    EXPECT_FALSE(view->confirmForce());
    EXPECT_EQ(recorder.quits.size(), 1);

    card->forceQuitButton()->click();
    // The second click stored a new callback, so this answers the new question and not the
    // cancelled one.
    recorder.answer(true); // "Force Quit"
    EXPECT_FALSE(view->confirmForce());
    EXPECT_EQ(recorder.quits, (QList<QPair<QString, bool>>{{"Editor", false}, {"Editor", true}}));
}

// With no file manager and no folder opener, "Show in File Manager" says so
// over the page with the path to copy, instead of doing nothing.
TEST_F(MemoryPage, AFolderNothingOpensIsShownToCopy)
{
    Core::AppGroup editor = group("Editor", 2 * GiB, 10);
    editor.bundlePath = "/opt/Editor";
    MemoryView::Actions actions = recorder.actions();
    actions.reveal = nullptr; // the page's own
    QStringList tried;
    // Answers at once that nothing could open the folder, which is what leads to the message box.
    actions.openFolder = [&](const QUrl &url, Platform::DesktopOpen::Done done) {
        tried << url.toLocalFile();
        done(false);
    };
    // A page of its own, because the fixture's view is built with the recorder's reveal action.
    // The locals its actions refer to are declared earlier and so outlive it.
    MemoryView page(model().workspace(), model().get<MemoryHistory>(), actions);
    page.setPass(with({editor}));
    page.resize(1000, 800);
    page.show();
    AppGroupCard *card = page.grid()->card(editor.key);
    ASSERT_NE(card, nullptr);
    std::unique_ptr<QMenu> menu(card->makeContextMenu());
    menu->actions()[3]->trigger(); // "Show in File Manager"

    QMessageBox *box = nullptr;
    // The single "=" is meant: each try stores the result of the search and the wait ends when it
    // is not null. The box is found by its object name among the page's children.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = page.findChild<QMessageBox *>("cannotOpen")); }));
    EXPECT_EQ(box->text(), noFileManagerSentence);
    // Qt gives the label for a message box's informative text this object name.
    auto *target = box->findChild<QLabel *>("qt_msgbox_informativelabel");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->text(), "/opt/Editor");
    // The folder to open is the one that holds the app, /opt, while the box shows the full path.
    EXPECT_EQ(tried, QStringList{"/opt"});
}

TEST_F(MemoryPage, LeakStateMarksTheCard)
{
    Core::AppGroup editor = group("Editor", 2 * GiB, 10);
    // The leak entry below is matched with the card through this id, not through the group's key.
    editor.bundleID = "dev.example.Editor";
    show(with({editor, group("Browser", GiB, 11)}));
    EXPECT_FALSE(view->grid()->card(editor.key)->leaking());
    model().get<GuardStore>().setLeaking({{"dev.example.Editor", 2e9}});
    // No new pass and no event loop turn came in between: the page follows the store by itself.
    EXPECT_TRUE(view->grid()->card(editor.key)->leaking());
    EXPECT_TRUE(view->grid()->card(editor.key)->captionParts().contains("Leaking"));
    EXPECT_FALSE(view->grid()->card("/opt/Browser")->leaking());
}

// Rounded column edges give the cards of a row widths a point apart: their
// shadows are cut from one picture, not blurred for each size nor again at
// every repaint.
TEST_F(MemoryPage, CardShadowsAreBlurredOnceForEverySize)
{
    QList<Core::AppGroup> some;
    for (int i = 0; i < 6; ++i)
        some << group(QStringLiteral("app%1").arg(i), quint64(60 - i) << 22, 1000 + i);
    show(with(some));
    AppGroupGrid *grid = view->grid();
    // Room for three columns at their least width plus the two gaps, and one more point. That
    // point cannot be split evenly, so rounding gives the columns different widths.
    grid->resize(3 * AppGroupGrid::minColumnWidth + 2 * AppGroupGrid::spacing + 1, grid->height());
    QSet<int> widths;
    for (const Core::AppGroup &g : some)
        if (grid->card(g.key))
            widths.insert(grid->card(g.key)->width());
    // Without at least two different widths the test would prove nothing about sharing one
    // picture.
    ASSERT_GT(widths.size(), 1);
    // blurs() is a running count that earlier painting has already raised, so differences are
    // compared.
    const int before = CardShadow::blurs();
    grid->repaint();
    const int first = CardShadow::blurs();
    // One blur is allowed for the first paint at this size; none is fine if the picture was there
    // already. The three repaints after it must add nothing.
    EXPECT_LE(first - before, 1);
    for (int i = 0; i < 3; ++i)
        grid->repaint();
    EXPECT_EQ(CardShadow::blurs(), first);
}

TEST_F(MemoryPage, OnlyCardsInViewAreBuilt)
{
    QList<Core::AppGroup> many;
    // Footprints fall from 1200 MiB to 4 MiB in steps of 4, so the order by weight is the order of
    // the list and many.last() is the bottom card.
    for (int i = 0; i < 300; ++i)
        many << group(QStringLiteral("app%1").arg(i, 3, 10, QLatin1Char('0')), quint64(300 - i) << 22, 1000 + i);
    show(with(many));
    const qsizetype built = view->grid()->builtCount();
    EXPECT_GT(built, 0);
    // A loose limit: it tells building what is in view from building all 300, without tying the
    // test to an exact number of columns or rows.
    EXPECT_LT(built, 100);
    // Scrolling to the end builds the last cards.
    view->scrollArea()->verticalScrollBar()->setValue(view->scrollArea()->verticalScrollBar()->maximum());
    // Checked without running the event loop, so moving the scroll bar has to build the cards
    // directly.
    EXPECT_NE(view->grid()->card(many.last().key), nullptr);
}
